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

constexpr std::array<const char*, kColumns> kColumnNames = {
    "esn", "ip", "tpid1", "tpid2", "pevlan", "cevlan", "device_name", "port_name", "note"};

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The plan's column of a burn item: the column names are the items' keys.
Column columnOfField(BurnItem item) {
    const auto name = std::find(kColumnNames.begin(), kColumnNames.end(),
                                std::string_view(burnItemSpec(item).key));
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

std::string trimmedLower(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

bool allCellsEmpty(const csv::Row& row) {
    return std::all_of(row.cells.begin(), row.cells.end(),
                       [](const std::string& c) { return c.empty(); });
}

// Where each known column sits in the rows, and the header's own spelling of it.
struct Header {
    std::array<std::optional<std::size_t>, kColumns> index;
    std::vector<std::string> names;  // as written, one per named column
    std::size_t width = 0;           // named columns; cells beyond are outside the plan

    std::string cell(const csv::Row& row, Column column) const {
        const auto& i = index[column];
        return i && *i < row.cells.size() ? row.cells[*i] : std::string();
    }
    std::string nameOf(Column column) const {
        return index[column] ? names[*index[column]] : kColumnNames[column];
    }
};

std::string knownColumnList() {
    std::string list;
    for (const char* name : kColumnNames)
        list += (list.empty() ? "" : ", ") + std::string(name);
    return list;
}

Result<Header, std::string> readHeader(const csv::Row& row) {
    Header header;
    std::size_t width = row.cells.size();
    while (width > 0 && trimmedLower(row.cells[width - 1]).empty())
        --width;  // spreadsheets pad the header with empty cells
    header.width = width;
    for (std::size_t i = 0; i < width; ++i) {
        const std::string name = trimmedLower(row.cells[i]);
        if (name.empty())
            return "column " + std::to_string(i + 1) + " of the header has no name";
        const auto known = std::find(kColumnNames.begin(), kColumnNames.end(), name);
        if (known == kColumnNames.end()) {
            return "unknown column \"" + row.cells[i] +
                   "\" in the header (known columns: " + knownColumnList() + ")";
        }
        const auto column = static_cast<Column>(known - kColumnNames.begin());
        if (header.index[column])
            return "column \"" + name + "\" appears twice in the header";
        header.index[column] = i;
        header.names.push_back(row.cells[i]);
    }
    if (!header.index[kEsn])
        return std::string("the header has no esn column");
    return header;
}

// The first structural problem of a data row, as a rejection without its ESN.
std::optional<PlanRejection> structuralProblem(const Header& header, const csv::Row& row) {
    for (std::size_t i = header.width; i < row.cells.size(); ++i) {
        if (!row.cells[i].empty()) {
            return PlanRejection{row.line,
                                 "column " + std::to_string(i + 1),
                                 "the row has a value in column " + std::to_string(i + 1) +
                                     " but the header names only " + std::to_string(header.width) +
                                     " columns",
                                 {}};
        }
    }
    if (row.strayTextInCell && *row.strayTextInCell < header.width) {
        return PlanRejection{row.line,
                             header.names[*row.strayTextInCell],
                             "text follows the closing quote of the cell",
                             {}};
    }
    return std::nullopt;
}

bool isBlankEsn(const std::string& esn) {
    return esn.find_first_not_of(' ') == std::string::npos;
}

std::string linesList(const std::vector<int>& lines) {
    std::string list;
    for (int line : lines)
        list += (list.empty() ? "" : ", ") + std::to_string(line);
    return list;
}

std::string refusal(const std::string& source, const std::string& why) {
    return source + ": " + why;
}

}  // namespace

const PlanRow* SitePlan::find(std::string_view esn) const {
    for (const PlanRow& row : rows) {
        if (row.esn == esn)
            return &row;
    }
    return nullptr;
}

Result<SitePlan, std::string> readPlanText(std::string_view bytes, std::string sourceName) {
    if (bytes.size() > kMaxPlanBytes) {
        return refusal(sourceName, "is " + std::to_string(bytes.size()) +
                                       " bytes, more than a site plan may be (8 MiB)");
    }
    if (bytes.substr(0, kByteOrderMark.size()) == kByteOrderMark)
        bytes.remove_prefix(kByteOrderMark.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c < 0x20 && c != '\t' && c != '\r' && c != '\n') {
            char code[8];
            std::snprintf(code, sizeof code, "0x%02X", c);
            return refusal(sourceName, "holds binary data (byte " + std::string(code) +
                                           " on line " + std::to_string(lineOf(bytes, i)) +
                                           "); a site plan is CSV text");
        }
    }
    if (const auto bad = firstInvalidUtf8(bytes)) {
        return refusal(sourceName, "is not UTF-8 text (line " +
                                       std::to_string(lineOf(bytes, *bad)) +
                                       "); save the spreadsheet as CSV UTF-8");
    }

    csv::Table table = csv::parse(bytes);
    if (table.unclosedQuoteLine) {
        return refusal(sourceName, "line " + std::to_string(*table.unclosedQuoteLine) +
                                       ": a quoted cell is never closed");
    }
    auto& rows = table.rows;
    rows.erase(std::remove_if(rows.begin(), rows.end(), allCellsEmpty), rows.end());
    if (rows.empty())
        return refusal(sourceName, "is empty: it has no header row");
    auto header = readHeader(rows.front());
    if (!header)
        return refusal(sourceName,
                       "line " + std::to_string(rows.front().line) + ": " + header.failure());
    const Header& h = header.value();

    std::unordered_map<std::string, std::vector<int>> linesOfEsn;
    for (std::size_t r = 1; r < rows.size(); ++r)
        linesOfEsn[h.cell(rows[r], kEsn)].push_back(rows[r].line);

    SitePlan plan;
    plan.source = sourceName;
    for (std::size_t r = 1; r < rows.size(); ++r) {
        const csv::Row& row = rows[r];
        PlanRow planRow;
        planRow.line = row.line;
        planRow.esn = h.cell(row, kEsn);
        const auto reject = [&](std::string column, std::string message) {
            plan.rejected.push_back(
                PlanRejection{row.line, std::move(column), std::move(message), planRow.esn});
        };
        if (auto problem = structuralProblem(h, row)) {
            reject(problem->column, problem->message);
            continue;
        }
        if (isBlankEsn(planRow.esn)) {
            reject(h.nameOf(kEsn), "the ESN is empty");
            continue;
        }
        if (planRow.esn.size() > kMaxEsnBytes) {
            reject(h.nameOf(kEsn), "the ESN is longer than 32 bytes");
            continue;
        }
        if (const auto& lines = linesOfEsn[planRow.esn]; lines.size() > 1) {
            reject(h.nameOf(kEsn), "the ESN " + planRow.esn + " is on more than one row (lines " +
                                       linesList(lines) + ")");
            continue;
        }
        planRow.texts =
            BurnFormTexts{h.cell(row, kIp),      h.cell(row, kTpid1),  h.cell(row, kTpid2),
                          h.cell(row, kPevlan),  h.cell(row, kCevlan), h.cell(row, kDeviceName),
                          h.cell(row, kPortName)};
        auto checked = checkBurnForm(planRow.texts);
        if (!checked) {
            reject(h.nameOf(columnOfField(checked.failure().field)), checked.failure().message);
            continue;
        }
        planRow.values = std::move(checked).value();
        planRow.note = h.cell(row, kNote);
        plan.rows.push_back(std::move(planRow));
    }

    if (plan.rows.empty()) {
        if (plan.rejected.empty())
            return refusal(sourceName, "has a header but no rows");
        const PlanRejection& first = plan.rejected.front();
        return refusal(sourceName, "no row can be loaded: " + std::to_string(plan.rejected.size()) +
                                       " rejected, the first on line " +
                                       std::to_string(first.line) + " (" + first.column +
                                       "): " + first.message);
    }
    return plan;
}

Result<SitePlan, std::string> readPlanFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return refusal(path, std::string("cannot be read (") + std::strerror(errno) + ")");
    // One byte more than the cap is enough to know that the file is too large, whatever it is
    // (a device that never ends included).
    std::string bytes;
    std::size_t filled = 0;
    int readError = 0;
    bytes.resize(64 * 1024);
    while (filled <= kMaxPlanBytes) {
        if (filled == bytes.size())
            bytes.resize(std::min(bytes.size() * 2, kMaxPlanBytes + 1));
        const ssize_t n = ::read(fd, bytes.data() + filled, bytes.size() - filled);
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
    if (readError != 0)
        return refusal(path, std::string("cannot be read (") + std::strerror(readError) + ")");
    if (filled > kMaxPlanBytes)
        return refusal(path, "is larger than a site plan may be (8 MiB)");
    bytes.resize(filled);
    return readPlanText(bytes, path);
}

}  // namespace amfield
