// The CSV reader: cells, the line where each row starts, and the faults it reports.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "commissioning/Csv.h"

namespace amfield {
namespace {

// One row expected from the parser: its starting line, its cells, and the index of the cell that
// had text after a closing quote, if any.
struct ExpectedRow {
    int line;
    std::vector<std::string> cells;
    std::optional<std::size_t> strayTextInCell = std::nullopt;
};

struct CsvCase {
    const char* name;
    std::string text;
    std::vector<ExpectedRow> rows;
    // The line where a quote that never closed was opened; nullopt means every quote closed.
    std::optional<int> unclosedQuoteLine = std::nullopt;
};

class CsvParse : public ::testing::TestWithParam<CsvCase> {};

TEST_P(CsvParse, RowsCellsAndLines) {
    const CsvCase& c = GetParam();
    const csv::Table table = csv::parse(c.text);
    // Rows are counted first, so the indexed loop below cannot run past the parsed rows.
    ASSERT_EQ(table.rows.size(), c.rows.size());
    for (std::size_t i = 0; i < c.rows.size(); ++i) {
        SCOPED_TRACE("row " + std::to_string(i));
        EXPECT_EQ(table.rows[i].line, c.rows[i].line);
        EXPECT_EQ(table.rows[i].cells, c.rows[i].cells);
        EXPECT_EQ(table.rows[i].strayTextInCell, c.rows[i].strayTextInCell);
    }
    EXPECT_EQ(table.unclosedQuoteLine, c.unclosedQuoteLine);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CsvParse,
    ::testing::Values(
        CsvCase{"Empty", "", {}},
        CsvCase{"LineFeeds", "a,b\nc,d\n", {{1, {"a", "b"}}, {2, {"c", "d"}}}},
        CsvCase{"CrLfWithoutFinalLineEnd", "a,b\r\nc,d", {{1, {"a", "b"}}, {2, {"c", "d"}}}},
        CsvCase{"LoneCarriageReturns", "a\rb\r", {{1, {"a"}}, {2, {"b"}}}},
        CsvCase{"BlankLinesGiveNoRowButCount", "\r\na\n\n\nb\n", {{2, {"a"}}, {5, {"b"}}}},
        CsvCase{"EmptyCellsKept", ",x,\n", {{1, {"", "x", ""}}}},
        CsvCase{"SpacesKept", " 12 , a\n", {{1, {" 12 ", " a"}}}},
        CsvCase{"QuotedComma", "\"rack 1, shelf 2\",x\n", {{1, {"rack 1, shelf 2", "x"}}}},
        CsvCase{"DoubledQuotes", "\"say \"\"hi\"\"\",\"\"\n", {{1, {"say \"hi\"", ""}}}},
        CsvCase{"QuotedLineBreaksRowStartsOnItsFirstLine",
                "h\n\"one\r\ntwo\nthree\",x\nlast\n",
                {{1, {"h"}}, {2, {"one\r\ntwo\nthree", "x"}}, {5, {"last"}}}},
        CsvCase{"QuoteInsideUnquotedCellIsText", "12\" rack,x\n", {{1, {"12\" rack", "x"}}}},
        CsvCase{"TextAfterClosingQuote", "a,\"b\"c,d\n", {{1, {"a", "bc", "d"}, 1}}},
        CsvCase{"UnclosedQuoteEndsTheTable", "a\nb,\"open\nc\n", {{1, {"a"}}}, 2},
        CsvCase{"UnclosedQuoteAtTheVeryEnd", "a,\"", {}, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// With ';' or a tab as the separator, commas are ordinary text. In the tab row, "\"d\te\"x" gives
// "d\tex" with stray text in cell 2, and the trailing tab adds an empty fourth cell.
TEST(CsvParse, SemicolonsAndTabsSeparateWhenAskedAndCommasAreThenText) {
    const csv::Table semicolons = csv::parse("a;b,c;\"d;e\"\n", ';');
    ASSERT_EQ(semicolons.rows.size(), 1u);
    EXPECT_EQ(semicolons.rows[0].cells, (std::vector<std::string>{"a", "b,c", "d;e"}));
    const csv::Table tabs = csv::parse("a\tb c\t\"d\te\"x\t\n", '\t');
    ASSERT_EQ(tabs.rows.size(), 1u);
    EXPECT_EQ(tabs.rows[0].cells, (std::vector<std::string>{"a", "b c", "d\tex", ""}));
    EXPECT_EQ(tabs.rows[0].strayTextInCell, 2u);
}

struct SeparatorCase {
    const char* name;
    std::string text;
    char separator;
};

class CsvSeparator : public ::testing::TestWithParam<SeparatorCase> {};

// The separator is judged from the first row that is neither blank nor made only of empty cells,
// counting only separators outside quotes; the header then decides even when later rows disagree.
TEST_P(CsvSeparator, IsTheOneTheHeaderRowHoldsMost) {
    EXPECT_EQ(csv::detectSeparator(GetParam().text), GetParam().separator);
}

INSTANTIATE_TEST_SUITE_P(
    Headers, CsvSeparator,
    ::testing::Values(
        SeparatorCase{"Commas", "esn,ip,note\nA;B,C\n", ','},
        SeparatorCase{"Semicolons", "esn;ip;note\nA,B;C\n", ';'},
        SeparatorCase{"Tabs", "esn\tdevice name\tip\n", '\t'},
        SeparatorCase{"OneColumnIsCommas", "esn\nA;B\n", ','},
        SeparatorCase{"EmptyTextIsCommas", "", ','},
        SeparatorCase{"QuotedSeparatorsDoNotCount", "\"a,b,c\";x;y\n", ';'},
        SeparatorCase{"AQuotedLineBreakStaysInTheHeader", "\"a\nb\";c;d\ne,f,g,h\n", ';'},
        SeparatorCase{"BlankAndEmptyRowsBeforeTheHeaderAreSkipped", "\r\n,,,,\n  \nesn;ip\n", ';'},
        SeparatorCase{"ATieGoesToTheComma", "esn;ip,note\n", ','}),
    [](const auto& info) { return std::string(info.param.name); });

// The cells cover an empty cell, the separator, quotes, CR and LF, padding, non-ASCII text and a
// lone LF. Each must come back unchanged after writing.
TEST(CsvWrite, QuotesOnlyWhatNeedsItAndReadsBack) {
    const std::vector<std::string> cells = {
        "plain", "", "with,comma", "with \"quotes\"", "two\r\nlines", " padded ", "机房A", "lf\n"};
    std::string line;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (i > 0)
            line += ',';
        csv::appendCell(line, cells[i]);
    }
    // The first eight characters show that "plain" and the empty cell were written bare, while the
    // cell with a comma opens a quote.
    EXPECT_EQ(line.substr(0, 8), "plain,,\"");
    // A final "\r\n" is added so that the written line is read back as one ended row.
    const csv::Table table = csv::parse(line + "\r\n");
    ASSERT_EQ(table.rows.size(), 1u);
    EXPECT_EQ(table.rows[0].cells, cells);
}

// appendCell quotes the separator it is given, ';' here, and leaves commas bare, so the line reads
// back only with the same separator.
TEST(CsvWrite, QuotesTheSeparatorItWritesWith) {
    std::string line;
    csv::appendCell(line, "a;b", ';');
    line += ';';
    csv::appendCell(line, "c,d", ';');
    EXPECT_EQ(line, "\"a;b\";c,d");
    const csv::Table table = csv::parse(line, ';');
    ASSERT_EQ(table.rows.size(), 1u);
    EXPECT_EQ(table.rows[0].cells, (std::vector<std::string>{"a;b", "c,d"}));
}

}  // namespace
}  // namespace amfield
