// Comma-separated values as spreadsheets write them (RFC 4180): cells separated by commas, rows by
// CRLF, LF or a lone CR; a cell that starts with a double quote runs to the matching closing quote
// and may hold commas, line breaks and doubled quotes. Written by hand rather than with libcsv:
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

// Splits `text` into rows and cells. Cells are not trimmed. Reads no byte outside `text`.
Table parse(std::string_view text);

// Appends `cell` to `out`, quoted (and its quotes doubled) when it holds a comma, a quote, a line
// break, or space at either end, so that parse() and spreadsheets read the same text back.
void appendCell(std::string& out, std::string_view cell);

}  // namespace amfield::csv
