/*
 * Hand-written CSV reader and writer. Parser walks the text once with a single cursor and a line
 * counter. run skips blank lines and hands each row to readRow, which reads each cell quoted or
 * unquoted and consumes the row's line end. readQuoted also counts line breaks inside quotes, so
 * each row's start line stays right. detectSeparator stops at the end of the first row with
 * content.
 */
#include "commissioning/Csv.h"

#include <algorithm>
#include <iterator>

namespace amfield::csv {
namespace {

bool isLineEnd(char c) {
    return c == '\r' || c == '\n';
}

// Steps over the line end at `pos` (CRLF counts as one) and returns the position after it.
std::size_t skipLineEnd(std::string_view text, std::size_t pos) {
    // The caller must ensure that pos < text.size(). "\r\n" counts as one line end, while "\n\r"
    // counts as two.
    if (text[pos] == '\r' && pos + 1 < text.size() && text[pos + 1] == '\n')
        return pos + 2;
    return pos + 1;
}

class Parser {
public:
    Parser(std::string_view text, char separator)
        : text_(text), separator_(separator), cellEnds_{separator, '\r', '\n'} {}

    Table run() {
        Table table;
        while (pos_ < text_.size()) {
            // A line end at the start of a row is an empty line: it gives no row but still
            // advances the count. A line of only spaces is not blank: it becomes a row with one
            // cell of spaces.
            if (isLineEnd(text_[pos_])) {  // a blank line
                pos_ = skipLineEnd(text_, pos_);
                ++line_;
                continue;
            }
            Row row;
            row.line = line_;
            if (!readRow(row)) {
                // The partly read row is dropped and reading stops. The line reported is where
                // that row began, which may come before the line where the quote opened.
                table.unclosedQuoteLine = row.line;
                break;
            }
            table.rows.push_back(std::move(row));
        }
        return table;
    }

private:
    // Reads the cells of one row and its line end; false when a quoted cell is never closed.
    bool readRow(Row& row) {
        for (;;) {
            // The cell is added before it is read, so "a,b," gives a final empty cell.
            std::string& cell = row.cells.emplace_back();
            if (pos_ < text_.size() && text_[pos_] == '"') {
                if (!readQuoted(cell))
                    return false;
                // Text after a closing quote, as in "ab"cd, is appended to the cell, giving abcd.
                // Only the first such cell in the row is remembered.
                if (pos_ < text_.size() && text_[pos_] != separator_ && !isLineEnd(text_[pos_])) {
                    if (!row.strayTextInCell)
                        row.strayTextInCell = row.cells.size() - 1;
                    readUnquoted(cell);
                }
            } else {
                readUnquoted(cell);
            }
            if (pos_ >= text_.size())
                return true;
            if (text_[pos_] == separator_) {
                ++pos_;
                continue;
            }
            pos_ = skipLineEnd(text_, pos_);
            ++line_;
            return true;
        }
    }

    // Up to the next separator or line end; a quote inside is plain text.
    void readUnquoted(std::string& cell) {
        const std::size_t end =
            text_.find_first_of(std::string_view(cellEnds_, std::size(cellEnds_)), pos_);
        const std::size_t stop = end == std::string_view::npos ? text_.size() : end;
        cell.append(text_.substr(pos_, stop - pos_));
        pos_ = stop;
    }

    // From the opening quote at pos_ to just after its closing quote.
    bool readQuoted(std::string& cell) {
        ++pos_;
        for (;;) {
            // A CR or LF inside quotes is kept in the cell; the search stops there only to count
            // the line.
            const std::size_t special = text_.find_first_of("\"\r\n", pos_);
            if (special == std::string_view::npos)
                return false;
            cell.append(text_.substr(pos_, special - pos_));
            pos_ = special;
            if (text_[pos_] == '"') {
                // A doubled quote inside a quoted cell stands for one literal quote.
                if (pos_ + 1 < text_.size() && text_[pos_ + 1] == '"') {
                    cell.push_back('"');
                    pos_ += 2;
                    continue;
                }
                ++pos_;
                return true;
            }
            // A CRLF is copied whole into the cell and counted as one line.
            const std::size_t after = skipLineEnd(text_, pos_);
            cell.append(text_.substr(pos_, after - pos_));
            pos_ = after;
            ++line_;
        }
    }

    std::string_view text_;
    char separator_;
    const char cellEnds_[3];  // what ends an unquoted cell: the separator and the line ends
    std::size_t pos_ = 0;
    int line_ = 1;
};

}  // namespace

char detectSeparator(std::string_view text) {
    std::size_t counts[std::size(kSeparators)] = {};
    bool quoted = false;
    bool content = false;  // the row holds more than separators and spaces
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            // Every quote toggles the state, so a doubled quote inside a quoted cell toggles twice
            // and the cell stays quoted.
            quoted = !quoted;
            content = true;
            continue;
        }
        if (quoted)
            continue;
        if (isLineEnd(c)) {
            if (content)
                break;
            // A row of only separators and spaces is discarded, so ",,,\n;a;b" yields ';'.
            std::fill(std::begin(counts), std::end(counts), 0);  // a blank or empty row
            continue;
        }
        const char* separator = std::find(std::begin(kSeparators), std::end(kSeparators), c);
        if (separator != std::end(kSeparators))
            ++counts[separator - std::begin(kSeparators)];
        else if (c != ' ')
            content = true;
    }
    const std::size_t* most = std::max_element(std::begin(counts), std::end(counts));
    // max_element returns the first of equal maxima, so "a,b;c" gives ','.
    return *most == 0 ? ',' : kSeparators[most - std::begin(counts)];
}

Table parse(std::string_view text, char separator) {
    return Parser(text, separator).run();
}

void appendCell(std::string& out, std::string_view cell, char separator) {
    const char special[] = {separator, '"', '\r', '\n'};
    // A cell with a space at either end is quoted, so that a spreadsheet keeps the space; an empty
    // cell stays unquoted.
    const bool quote = cell.find_first_of(std::string_view(special, 4)) != std::string_view::npos ||
                       (!cell.empty() && (cell.front() == ' ' || cell.back() == ' '));
    if (!quote) {
        out.append(cell);
        return;
    }
    out.push_back('"');
    for (char c : cell) {
        // Each quote is doubled inside the quoted cell, so the parser's doubled-quote rule reads
        // back the same text.
        if (c == '"')
            out.push_back('"');
        out.push_back(c);
    }
    out.push_back('"');
}

}  // namespace amfield::csv
