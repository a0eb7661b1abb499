// Site plans on arbitrary bytes: whole files with or without a byte-order mark, quotes, every
// kind of line end, every separator and every form rule. Whatever loads must be what the burn form
// would accept, with unique ESNs; every rejected row names its problems; the CSV reader's rows must
// survive being written and read again with the separator found in the header.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <set>
#include <string>
#include <string_view>

#include "commissioning/Csv.h"
#include "commissioning/SitePlan.h"

using namespace amfield;

namespace {

void check(bool condition) {
    if (!condition)
        __builtin_trap();
}

void checkPlan(std::string_view text) {
    const auto plan = readPlanText(text, "fuzz.csv");
    if (!plan)
        return;
    check(!plan->rows.empty());
    std::set<std::string> esns;
    for (const PlanRow& row : plan->rows) {
        check(row.line >= 2);
        check(!row.esn.empty() && row.esn.size() <= kMaxEsnBytes);
        check(row.esn.front() != ' ' && row.esn.back() != ' ');  // cells are trimmed
        check(esns.insert(row.esn).second);
        check(plan->find(row.esn) == &row);
        const auto again = checkBurnForm(row.texts);
        check(again.ok() && again.value() == row.values);
    }
    for (const PlanRejection& r : plan->rejected) {
        check(r.line >= 2 && !r.problems.empty());
        for (const PlanProblem& problem : r.problems)
            check(!problem.message.msgid.empty() && !describeProblem(problem, {}).empty());
    }
}

void checkCsvRoundTrip(std::string_view text) {
    const char separator = csv::detectSeparator(text);
    check(std::find(std::begin(csv::kSeparators), std::end(csv::kSeparators), separator) !=
          std::end(csv::kSeparators));
    const csv::Table table = csv::parse(text, separator);
    std::string written;
    std::size_t kept = 0;
    for (const csv::Row& row : table.rows) {
        // A lone empty cell would be written as a blank line, which reads as no row.
        if (row.strayTextInCell || (row.cells.size() == 1 && row.cells[0].empty()))
            continue;
        for (std::size_t i = 0; i < row.cells.size(); ++i) {
            if (i > 0)
                written += separator;
            csv::appendCell(written, row.cells[i], separator);
        }
        written += "\r\n";
        ++kept;
    }
    const csv::Table again = csv::parse(written, separator);
    check(!again.unclosedQuoteLine && again.rows.size() == kept);
    std::size_t k = 0;
    for (const csv::Row& row : table.rows) {
        if (row.strayTextInCell || (row.cells.size() == 1 && row.cells[0].empty()))
            continue;
        check(again.rows[k++].cells == row.cells);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    checkPlan(text);
    checkCsvRoundTrip(text);
    return 0;
}
