// Comma-separated values as spreadsheets write them (RFC 4180): cells separated by commas, rows by
// CRLF, LF or a lone CR; a cell that starts with a double quote runs to the matching closing quote
// and may hold commas, line breaks and doubled quotes. A spreadsheet set to a European locale
// separates cells with semicolons and some write tabs: the separator is a parameter, and
// detectSeparator finds it in the header row. Written by hand rather than with libcsv:
// the plan reader needs the line where each row starts and where a fault lies, and libcsv's
// callbacks report neither.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace amfield::csv {

struct Row {
    int line = 0;  // line of the text (from 1) on which the row starts
    std::vector<std::string> cells;
    // Set when a quoted cell has text between its closing quote and the next comma or line end;
    // the stray text is kept in the cell and the row's other cells are read as usual.
    std::optional<std::size_t> strayTextInCell;
};

struct Table {
    std::vector<Row> rows;  // blank lines give no row
    // Set when a quoted cell is never closed: the line on which that cell's row starts. Everything
    // from that row on is unreadable and `rows` holds only the rows before it.
    std::optional<int> unclosedQuoteLine;
};

// The separators a spreadsheet writes between cells.
inline constexpr char kSeparators[] = {',', ';', '\t'};

// The separator of the first row that holds more than separators and spaces (the header): the
// one of kSeparators that it holds most often outside quotes, the earlier of kSeparators on a tie,
// a comma when it holds none (a table of one column).
char detectSeparator(std::string_view text);

// Splits `text` into rows and cells at `separator` (a comma, a semicolon or a tab). Cells are not
// trimmed. Reads no byte outside `text`.
Table parse(std::string_view text, char separator = ',');

// Appends `cell` to `out`, quoted (and its quotes doubled) when it holds the separator, a quote, a
// line break, or space at either end, so that parse() and spreadsheets read the same text back.
void appendCell(std::string& out, std::string_view cell, char separator = ',');

}  // namespace amfield::csv
