/*
 * Turns the bytes of a site plan into checked rows. readPlanFile reads the file, stopping one byte
 * past the size cap, and hands the bytes to readPlanText. readPlanText screens them for control
 * bytes and invalid UTF-8, parses them with the csv module, trims every cell and drops rows whose
 * cells are all empty. readHeader maps the first remaining row to a Header, whose index array lets
 * each data row be read by column whatever the file's column order. Each data row collects its
 * problems (stray cells, ESN, burn-form fields) into one list, and any problem moves the row to
 * rejected instead of rows.
 */
#include "commissioning/SitePlan.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <unordered_map>

#include "commissioning/Csv.h"
#include "i18n/Utf8.h"

namespace amfield {
namespace {

// The order of these enumerators is the order of both name arrays below, and kColumns is their
// count and the size of Header::index, so a new column needs an entry at the same place in both
// arrays.
enum Column {
    kEsn,
    kIp,
    kTpid1,
    kTpid2,
    kPevlan,
    kCevlan,
    kDeviceName,
    kPortName,
    kNote,
    kColumns
};

// The columns as the documentation spells them, and as the header is compared: letter case,
// spaces, '_' and '-' left out.
constexpr std::array<const char*, kColumns> kColumnNames = {
    "esn", "ip", "tpid1", "tpid2", "pevlan", "cevlan", "device_name", "port_name", "note"};
// kColumnNames passed through columnKey; a header cell's own key is searched for here, so "Device
// Name" matches devicename.
constexpr std::array<const char*, kColumns> kColumnKeys = {
    "esn", "ip", "tpid1", "tpid2", "pevlan", "cevlan", "devicename", "portname", "note"};

// Removed before the checks and the parse so that it does not end up inside the first header name,
// where "esn" would then be an unknown column.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The plan's column of a burn item: the column names are the items' keys.
Column columnOfField(BurnItem item) {
    // The item's key is looked up among kColumnNames, and its position there is its Column value.
    const auto name = std::find(kColumnNames.begin(), kColumnNames.end(),
                                std::string_view(burnItemEntry(item).key));
    return static_cast<Column>(name - kColumnNames.begin());
}

// Line (from 1) of the byte at `offset`; CRLF, LF and a lone CR each end a line.
int lineOf(std::string_view text, std::size_t offset) {
    int line = 1;
    for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
        if (text[i] == '\n' || (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n')))
            ++line;
    }
    return line;
}

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// Only spaces and tabs are removed. Trimming the end first keeps begin within the text, so an
// all-blank cell becomes empty.
void trim(std::string& text) {
    std::size_t end = text.size();
    while (end > 0 && isBlank(text[end - 1]))
        --end;
    std::size_t begin = 0;
    while (begin < end && isBlank(text[begin]))
        ++begin;
    text = text.substr(begin, end - begin);
}

// A header name as it is compared.
std::string columnKey(std::string_view name) {
    // Only ASCII capitals are lowered; other bytes are kept as they are.
    std::string key;
    for (char c : name) {
        if (c == ' ' || c == '\t' || c == '_' || c == '-')
            continue;
        key.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    }
    return key;
}

bool allCellsEmpty(const csv::Row& row) {
    return std::all_of(row.cells.begin(), row.cells.end(),
                       [](const std::string& c) { return c.empty(); });
}

// Where each known column sits in the rows, and the header's own spelling of it.
struct Header {
    // Unset for a column the header does not name.
    std::array<std::optional<std::size_t>, kColumns> index;
    std::vector<std::string> names;  // as written, one per named column
    std::size_t width = 0;           // named columns; cells beyond are outside the plan

    // A column the header lacks and a row shorter than the header both read as an empty cell; this
    // is what lets optional columns be left out.
    std::string cell(const csv::Row& row, Column column) const {
        const auto& i = index[column];
        return i && *i < row.cells.size() ? row.cells[*i] : std::string();
    }
    std::string nameOf(Column column) const {
        // names can be indexed by header position because readHeader pushes exactly one name for
        // each position below width, in order. An absent column falls back to its documented
        // spelling.
        return index[column] ? names[*index[column]] : kColumnNames[column];
    }
};

std::string knownColumnList() {
    std::string list;
    for (const char* name : kColumnNames)
        list += (list.empty() ? "" : ", ") + std::string(name);
    return list;
}

// The header, or why it cannot be one (naming the file, `source`).
Result<Header, DeferredText> readHeader(const csv::Row& row, const std::string& source) {
    Header header;
    // Once the trailing empty cells are dropped, any empty cell left before width is an unnamed
    // column and fails below.
    std::size_t width = row.cells.size();
    while (width > 0 && row.cells[width - 1].empty())
        --width;  // spreadsheets pad the header with empty cells
    header.width = width;
    for (std::size_t i = 0; i < width; ++i) {
        const std::string& name = row.cells[i];
        if (name.empty())
            return DeferredText::of(N_("%1: line %2: column %3 of the header has no name"), source,
                                    row.line, i + 1);
        const auto known = std::find(kColumnKeys.begin(), kColumnKeys.end(), columnKey(name));
        if (known == kColumnKeys.end()) {
            return DeferredText::of(
                N_("%1: line %2: unknown column \"%3\" in the header (known columns: %4)"), source,
                row.line, name, knownColumnList());
        }
        const auto column = static_cast<Column>(known - kColumnKeys.begin());
        // Two spellings with the same key, such as "Port Name" and port_name, are one column, so
        // the second is reported as a repeat.
        if (header.index[column]) {
            return DeferredText::of(N_("%1: line %2: column \"%3\" appears twice in the header"),
                                    source, row.line, kColumnNames[column]);
        }
        header.index[column] = i;
        header.names.push_back(name);
    }
    if (!header.index[kEsn])
        return DeferredText::of(N_("%1: line %2: the header has no esn column"), source, row.line);
    return header;
}

// The problems of a data row that lie in its cells rather than in its values.
void addCellProblems(const Header& header, const csv::Row& row, std::vector<PlanProblem>& out) {
    // Only the first non-empty cell beyond the header is reported, and its problem has no column
    // name because the header gives it none.
    for (std::size_t i = header.width; i < row.cells.size(); ++i) {
        if (!row.cells[i].empty()) {
            out.push_back(PlanProblem{
                {},
                DeferredText::of(
                    N_("the row has a value in column %1 but the header names only %2 columns"),
                    i + 1, header.width)});
            break;
        }
    }
    // Stray text in a cell beyond the header is already covered by the loop above, so only a cell
    // within width is reported, under its header name.
    if (row.strayTextInCell && *row.strayTextInCell < header.width) {
        out.push_back(
            PlanProblem{header.names[*row.strayTextInCell],
                        DeferredText::of(N_("text follows the closing quote of the cell"))});
    }
}

std::string linesList(const std::vector<int>& lines) {
    std::string list;
    for (int line : lines)
        list += (list.empty() ? "" : ", ") + std::to_string(line);
    return list;
}

}  // namespace

bool PlanRow::leavesValuesEmpty() const {
    // The note is not one of the seven values, so an empty note does not count.
    for (const std::string* text : {&texts.ip, &texts.tpid1, &texts.tpid2, &texts.pevlan,
                                    &texts.cevlan, &texts.deviceName, &texts.portName}) {
        if (text->empty())
            return true;
    }
    return false;
}

const PlanRow* SitePlan::find(std::string_view esn) const {
    for (const PlanRow& row : rows) {
        if (row.esn == esn)
            return &row;
    }
    return nullptr;
}

std::size_t SitePlan::rowsLeavingValuesEmpty() const {
    return static_cast<std::size_t>(std::count_if(
        rows.begin(), rows.end(), [](const PlanRow& r) { return r.leavesValuesEmpty(); }));
}

std::string describeProblem(const PlanProblem& problem, const Translator& language) {
    const std::string message = language.tr(problem.message);
    return problem.column.empty() ? message : language.tr("%1: %2", problem.column, message);
}

Result<SitePlan, std::string> readPlanText(std::string_view bytes, std::string sourceName,
                                           const Translator& language) {
    // The cap is checked first, so nothing larger is scanned or parsed.
    if (bytes.size() > kMaxPlanBytes) {
        return language.tr("%1: is %2 bytes, more than a site plan may be (8 MiB)", sourceName,
                           bytes.size());
    }
    if (bytes.substr(0, kByteOrderMark.size()) == kByteOrderMark)
        bytes.remove_prefix(kByteOrderMark.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        // This runs before the UTF-8 check because a NUL or another control byte is valid UTF-8
        // and would pass it; snprintf shows the byte in hex, so a NUL reads 0x00.
        if (c < 0x20 && c != '\t' && c != '\r' && c != '\n') {
            char code[8];
            std::snprintf(code, sizeof code, "0x%02X", c);
            return language.tr(
                "%1: holds binary data (byte %2 on line %3); a site plan is CSV text", sourceName,
                code, lineOf(bytes, i));
        }
    }
    if (const auto bad = firstInvalidUtf8(bytes)) {
        return language.tr("%1: is not UTF-8 text (line %2); save the spreadsheet as CSV UTF-8",
                           sourceName, lineOf(bytes, *bad));
    }

    // The separator is chosen from the bytes before the parse and kept in the plan.
    const char separator = csv::detectSeparator(bytes);
    csv::Table table = csv::parse(bytes, separator);
    if (table.unclosedQuoteLine) {
        return language.tr("%1: line %2: a quoted cell is never closed", sourceName,
                           *table.unclosedQuoteLine);
    }
    auto& rows = table.rows;
    for (csv::Row& row : rows) {
        for (std::string& cell : row.cells)
            trim(cell);
    }
    // Because rows that are empty after trimming are removed, the header is the first row with any
    // text, and the line numbers the rows carry are unchanged.
    rows.erase(std::remove_if(rows.begin(), rows.end(), allCellsEmpty), rows.end());
    if (rows.empty())
        return language.tr("%1: is empty: it has no header row", sourceName);
    auto header = readHeader(rows.front(), sourceName);
    if (!header)
        return language.tr(header.failure());
    const Header& h = header.value();

    // Every data row's ESN is counted before any row is judged, so every row with a repeated ESN
    // is rejected, the first one included, and each message lists all of its lines.
    std::unordered_map<std::string, std::vector<int>> linesOfEsn;
    for (std::size_t r = 1; r < rows.size(); ++r)
        linesOfEsn[h.cell(rows[r], kEsn)].push_back(rows[r].line);

    SitePlan plan;
    plan.source = sourceName;
    plan.separator = separator;
    for (std::size_t r = 1; r < rows.size(); ++r) {
        const csv::Row& row = rows[r];
        PlanRow planRow;
        planRow.line = row.line;
        planRow.esn = h.cell(row, kEsn);
        std::vector<PlanProblem> problems;
        addCellProblems(h, row, problems);
        // ESN problems are labelled with the header's own spelling of the esn column.
        const auto esnProblem = [&](DeferredText message) {
            problems.push_back(PlanProblem{h.nameOf(kEsn), std::move(message)});
        };
        if (planRow.esn.empty()) {
            esnProblem(DeferredText::of(N_("the ESN is empty")));
        } else {
            if (planRow.esn.size() > kMaxEsnBytes)
                esnProblem(DeferredText::of(N_("the ESN is longer than 32 bytes")));
            // An empty ESN never reaches this check, so rows with empty ESNs, which all share one
            // key in the map, are not also reported as duplicates.
            if (const auto& lines = linesOfEsn[planRow.esn]; lines.size() > 1) {
                esnProblem(DeferredText::of(N_("the ESN %1 is on more than one row (lines %2)"),
                                            planRow.esn, linesList(lines)));
            }
        }
        planRow.texts =
            BurnFormTexts{h.cell(row, kIp),      h.cell(row, kTpid1),  h.cell(row, kTpid2),
                          h.cell(row, kPevlan),  h.cell(row, kCevlan), h.cell(row, kDeviceName),
                          h.cell(row, kPortName)};
        // Each field problem is labelled with the plan column of its burn item.
        for (BurnFieldProblem& p : burnFormProblems(planRow.texts))
            problems.push_back(PlanProblem{h.nameOf(columnOfField(p.field)), std::move(p.message)});
        // A row with any problem is skipped whole, so values and note are filled only for rows
        // that load.
        if (!problems.empty()) {
            plan.rejected.push_back(PlanRejection{row.line, planRow.esn, std::move(problems)});
            continue;
        }
        // Reached only when burnFormProblems reported nothing for these texts, and value() is then
        // taken without a further check.
        planRow.values = checkBurnForm(planRow.texts).value();
        planRow.note = h.cell(row, kNote);
        plan.rows.push_back(std::move(planRow));
    }

    // A plan whose rows were all rejected fails as a whole, quoting the first problem of the first
    // rejected row. A rejection always carries at least one problem, so front() has an element.
    if (plan.rows.empty()) {
        if (plan.rejected.empty())
            return language.tr("%1: has a header but no rows", sourceName);
        const PlanRejection& first = plan.rejected.front();
        return language.tr("%1: no row can be loaded: %2 rejected, the first on line %3, %4",
                           sourceName, plan.rejected.size(), first.line,
                           describeProblem(first.problems.front(), language));
    }
    return plan;
}

Result<SitePlan, std::string> readPlanFile(const std::string& path, const Translator& language) {
    const auto unreadable = [&](int error) {
        return language.tr("%1: cannot be read (%2)", path, std::strerror(error));
    };
    // O_CLOEXEC keeps the descriptor from passing to any program this process starts.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return unreadable(errno);
    // One byte more than the cap is enough to know that the file is too large, whatever it is
    // (a device that never ends included).
    std::string bytes;
    std::size_t filled = 0;
    int readError = 0;
    bytes.resize(64 * 1024);
    // The buffer grows from 64 KiB by doubling but never beyond kMaxPlanBytes + 1: 64 KiB, 128 KiB
    // and so on up to 8 MiB, then 8 MiB + 1. Filling that last byte ends the loop.
    while (filled <= kMaxPlanBytes) {
        if (filled == bytes.size())
            bytes.resize(std::min(bytes.size() * 2, kMaxPlanBytes + 1));
        const ssize_t n = ::read(fd, bytes.data() + filled, bytes.size() - filled);
        // A read interrupted by a signal is retried rather than taken as a failure.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            readError = errno;
            break;
        }
        if (n == 0)
            break;
        filled += static_cast<std::size_t>(n);
    }
    ::close(fd);
    // The descriptor is closed before either failure is returned, so no path leaves it open.
    if (readError != 0)
        return unreadable(readError);
    if (filled > kMaxPlanBytes)
        return language.tr("%1: is larger than a site plan may be (8 MiB)", path);
    bytes.resize(filled);
    return readPlanText(bytes, path, language);
}

}  // namespace amfield
