/*
 * Gathers the help rows of every command group and lays them out in two text columns.
 * amfieldCliCommands joins the interpreter's rows and then the plan's. formatCommandHelp pads each
 * usage out to the summary column and fills the summary in word by word through wrap, so no
 * summary line runs past the line width.
 */
#include "apps/console/CommandHelp.h"

#include "apps/console/ConsoleCommandInterpreter.h"
#include "apps/console/PlanCommands.h"

namespace amfield {
namespace {

constexpr std::size_t kIndent = 2;
// Zero-based, so a summary starts in column 29, which leaves 79 - 28 = 51 characters for each
// wrapped summary line.
constexpr std::size_t kSummaryColumn = 28;
constexpr std::size_t kLineWidth = 79;

// `text` in lines of at most `width` characters, broken at spaces (a longer word stands alone).
std::vector<std::string> wrap(std::string_view text, std::size_t width) {
    std::vector<std::string> lines;
    std::string line;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t space = text.find(' ', pos);
        const std::size_t end = space == std::string_view::npos ? text.size() : space;
        const std::string_view word = text.substr(pos, end - pos);
        pos = end + 1;
        if (word.empty())
            continue;
        // A new line starts only when the word would overflow a line that already holds something,
        // so a word longer than width stands alone rather than being split. For "press the button"
        // at width 10 this gives "press the" (9) and then "button". Repeated spaces produce empty
        // words, which are skipped.
        if (!line.empty() && line.size() + 1 + word.size() > width) {
            lines.push_back(line);
            line.clear();
        }
        line += (line.empty() ? "" : " ") + std::string(word);
    }
    if (!line.empty())
        lines.push_back(line);
    return lines;
}

}  // namespace

std::vector<CommandHelp> amfieldCliCommands() {
    std::vector<CommandHelp> rows;
    for (const auto group : {ConsoleCommandInterpreter::commandHelp(), PlanCommands::commandHelp()})
        rows.insert(rows.end(), group.begin(), group.end());
    return rows;
}

std::string formatCommandHelp(std::span<const CommandHelp> rows) {
    std::string text;
    const std::string margin(kSummaryColumn, ' ');
    for (const CommandHelp& row : rows) {
        std::string first = std::string(kIndent, ' ') + std::string(row.usage);
        // The summary goes beside the usage only when two spaces remain before the column, that
        // is, for a usage of at most 24 characters. "press N|ID|TITLE" (16) gives 18, which is
        // padded to 28.
        const bool besideUsage = first.size() + 2 <= kSummaryColumn;
        if (besideUsage)
            first.resize(kSummaryColumn, ' ');
        else
            text += first + "\n";
        bool firstLine = true;
        for (const std::string& line : wrap(row.summary, kLineWidth - kSummaryColumn)) {
            text += (firstLine && besideUsage ? first : margin) + line + "\n";
            firstLine = false;
        }
    }
    return text;
}

}  // namespace amfield
