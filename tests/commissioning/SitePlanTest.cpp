// Site plans: plan files as spreadsheets write them (separators, header spellings, spaces around
// cells, empty cells), what loads, every problem a row is rejected for (line, column, message),
// and what refuses the whole file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "commissioning/SitePlan.h"

namespace amfield {
namespace {

namespace fs = std::filesystem;

const std::string kHeader = "esn,ip,tpid1,tpid2,pevlan,cevlan,device_name,port_name,note\n";

// For plans expected to load: a refused file fails the test without stopping it and yields an
// empty SitePlan, so the callers' size assertions stop it instead.
SitePlan loaded(const std::string& text) {
    auto plan = readPlanText(text, "plan.csv");
    EXPECT_TRUE(plan.ok()) << (plan.ok() ? "" : plan.failure());
    return plan.ok() ? plan.value() : SitePlan{};
}

// A problem as the original language words it: "COLUMN: MESSAGE".
std::vector<std::string> problemTexts(const PlanRejection& r) {
    std::vector<std::string> texts;
    for (const PlanProblem& p : r.problems)
        texts.push_back(describeProblem(p, Translator::original()));
    return texts;
}

// ---- plan files as spreadsheets write them ----

struct ExpectedRow {
    // A row expected to load, compared field by field; its note defaults to empty.
    std::string esn;
    BurnValues values;
    std::string note = {};
};

struct ExpectedRejection {
    // The line in the file, counting the header as 1.
    int line;
    std::string esn;
    std::vector<std::string> problems;  // "COLUMN: MESSAGE", in the original language
};

struct PlanFileCase {
    const char* name;
    std::string text;
    char separator;
    std::vector<ExpectedRow> rows;
    std::vector<ExpectedRejection> rejected = {};
    // Loaded rows with at least one empty value cell: in EmptyCellsBurnZeroAndAreCounted, B (no
    // tpid1) and C (no port_name) give 2 and A adds none; rejected rows are never counted.
    std::size_t rowsLeavingValuesEmpty = 0;
};

class SitePlanFiles : public ::testing::TestWithParam<PlanFileCase> {};

// Loaded rows and rejections are each compared in file order, and then the count of rows with
// empty values.
TEST_P(SitePlanFiles, LoadWhatTheSpreadsheetMeant) {
    const PlanFileCase& c = GetParam();
    const SitePlan plan = loaded(c.text);
    EXPECT_EQ(plan.separator, c.separator);
    ASSERT_EQ(plan.rows.size(), c.rows.size());
    for (std::size_t i = 0; i < c.rows.size(); ++i) {
        SCOPED_TRACE(c.rows[i].esn);
        EXPECT_EQ(plan.rows[i].esn, c.rows[i].esn);
        EXPECT_EQ(plan.rows[i].values, c.rows[i].values);
        EXPECT_EQ(plan.rows[i].note, c.rows[i].note);
    }
    ASSERT_EQ(plan.rejected.size(), c.rejected.size());
    for (std::size_t i = 0; i < c.rejected.size(); ++i) {
        EXPECT_EQ(plan.rejected[i].line, c.rejected[i].line);
        EXPECT_EQ(plan.rejected[i].esn, c.rejected[i].esn);
        EXPECT_EQ(problemTexts(plan.rejected[i]), c.rejected[i].problems);
    }
    EXPECT_EQ(plan.rowsLeavingValuesEmpty(), c.rowsLeavingValuesEmpty);
}

const BurnValues kFull{0x0A000001, 33024, 34984, 101, 201, "AM-1", "GE0/0/1"};

INSTANTIATE_TEST_SUITE_P(
    Spreadsheets, SitePlanFiles,
    ::testing::Values(
        PlanFileCase{"Commas",
                     "esn,ip,tpid1,tpid2,pevlan,cevlan,device_name,port_name\n"
                     "A,10.0.0.1,33024,34984,101,201,AM-1,GE0/0/1\n",
                     ',',
                     {{"A", kFull}}},
        PlanFileCase{
            "SemicolonsOfAEuropeanLocaleWithCommasInANote",
            "esn;ip;tpid1;tpid2;pevlan;cevlan;device_name;port_name;note\r\n"
            "A;10.0.0.1;33024;34984;101;201;AM-1;GE0/0/1;rack 1, shelf 2\r\n"
            "B;\"10.0.0.2\";;;;;;;\"a; b\"\r\n",
            ';',
            {{"A", kFull, "rack 1, shelf 2"}, {"B", {0x0A000002, 0, 0, 0, 0, "", ""}, "a; b"}},
            {},
            1},
        PlanFileCase{"Tabs",
                     "esn\tip\tdevice name\tnote\n"
                     "A\t10.0.0.1\tAM 1\tx, y; z\n",
                     '\t',
                     {{"A", {0x0A000001, 0, 0, 0, 0, "AM 1", ""}, "x, y; z"}},
                     {},
                     1},
        PlanFileCase{"HeaderNamesIgnoreCaseSpacesUnderscoresAndHyphens",
                     "E S N,IP,Tpid-1,TPID_2,P-Evlan,cevlan ,Device Name,port-name,NOTE\n"
                     "A,10.0.0.1,33024,34984,101,201,AM-1,GE0/0/1,n\n",
                     ',',
                     {{"A", kFull, "n"}}},
        PlanFileCase{"CellsTrimmedOfSpacesAndTabs",
                     " esn ; ip ; device_name \n"
                     "  A ;  10.0.0.1\t; AM 1  \n"
                     "\" B \"; ; \n",
                     ';',
                     {{"A", {0x0A000001, 0, 0, 0, 0, "AM 1", ""}}, {"B", {0, 0, 0, 0, 0, "", ""}}},
                     {},
                     2},
        PlanFileCase{"EmptyCellsBurnZeroAndAreCounted",
                     "esn,ip,tpid1,tpid2,pevlan,cevlan,device_name,port_name\n"
                     "A,10.0.0.1,33024,34984,101,201,AM-1,GE0/0/1\n"
                     "B,10.0.0.1,,34984,101,201,AM-1,GE0/0/1\n"
                     "C,10.0.0.1,33024,34984,101,201,AM-1,\n",
                     ',',
                     {{"A", kFull},
                      {"B", {0x0A000001, 0, 34984, 101, 201, "AM-1", "GE0/0/1"}},
                      {"C", {0x0A000001, 33024, 34984, 101, 201, "AM-1", ""}}},
                     {},
                     2},
        PlanFileCase{
            "EveryProblemOfARow",
            "esn;ip;tpid1;pevlan;device_name\n"
            "GOOD;;;;\n"
            ";1.2.3;0x1;4095;机房A\n"
            "GOOD;;;;\n"
            "OK;;;;\n",
            ';',
            {{"OK", {}}},
            {{2, "GOOD", {"esn: the ESN GOOD is on more than one row (lines 2, 4)"}},
             {3,
              "",
              {"esn: the ESN is empty", "ip: IP地址校验失败",
               "tpid1: VLANTYPE1含非法字符，请输入纯数字！", "pevlan: Pevlan的范围是1~4094",
               "device_name: 宿主设备名称只能包含可打印的ASCII字符"}},
             {4, "GOOD", {"esn: the ESN GOOD is on more than one row (lines 2, 4)"}}},
            1},
        PlanFileCase{"ACellBeyondTheHeaderAndAStrayQuoteBesideAFieldProblem",
                     "esn\tip\tcevlan\n"
                     "OK\t\t\n"
                     "A\t\"1.2.3.4\"x\t9999\textra\n",
                     '\t',
                     {{"OK", {}}},
                     {{3,
                       "A",
                       {"the row has a value in column 4 but the header names only 3 columns",
                        "ip: text follows the closing quote of the cell", "ip: IP地址校验失败",
                        "cevlan: Cevlan的范围是1~4094"}}},
                     1}),
    [](const auto& info) { return std::string(info.param.name); });

// AMFIELD_SOURCE_DIR is a compile-time path, so this reads the sample plan kept with the sources.
TEST(SitePlanExample, TheSampleInDocsLoadsTheThreeDemoAms) {
    auto plan = readPlanFile(AMFIELD_SOURCE_DIR "/docs/site-plan-example.csv");
    ASSERT_TRUE(plan.ok()) << plan.failure();
    EXPECT_TRUE(plan->rejected.empty());
    ASSERT_EQ(plan->rows.size(), 3u);
    for (const char* esn : {"ESN-AM1-0001", "ESN-AM2-0001", "ESN-AM3-0001"})
        EXPECT_NE(plan->find(esn), nullptr) << esn;
    // The sample must carry a note with a comma, showing that a separator inside a quoted note
    // survives loading.
    const bool someNoteHasAComma =
        std::any_of(plan->rows.begin(), plan->rows.end(),
                    [](const PlanRow& r) { return r.note.find(',') != std::string::npos; });
    EXPECT_TRUE(someNoteHasAComma);
}

// A loaded row keeps its raw cell texts, the values parsed from them, and its line.
TEST(SitePlanLoad, ValuesTextsNoteAndLineOfARow) {
    const SitePlan plan = loaded(kHeader +
                                 "ESN-1,192.168.1.11,33024,34984,101,201,AM-1,GE0/0/1,\"rack 1, "
                                 "shelf 2\"\n");
    ASSERT_EQ(plan.rows.size(), 1u);
    const PlanRow& row = plan.rows[0];
    EXPECT_EQ(plan.source, "plan.csv");
    EXPECT_EQ(row.line, 2);
    EXPECT_EQ(row.esn, "ESN-1");
    EXPECT_EQ(row.texts,
              (BurnFormTexts{"192.168.1.11", "33024", "34984", "101", "201", "AM-1", "GE0/0/1"}));
    EXPECT_EQ(row.values, (BurnValues{0xC0A8010B, 33024, 34984, 101, 201, "AM-1", "GE0/0/1"}));
    EXPECT_EQ(row.note, "rack 1, shelf 2");
    EXPECT_EQ(plan.find("ESN-1"), &plan.rows[0]);
    EXPECT_EQ(plan.find("ESN-2"), nullptr);
    // find compares ESNs exactly, so case matters.
    EXPECT_EQ(plan.find("esn-1"), nullptr);
}

TEST(SitePlanLoad, ColumnsInAnyOrderAndCaseWithBomCrLfAndMissingOptionalColumns) {
    // The first three bytes are the UTF-8 byte order mark; they must not become part of the first
    // column's name.
    const SitePlan plan = loaded(
        "\xEF\xBB\xBF"
        " Port_Name ,PEVLAN,Esn\r\n"
        "GE1,7,A\r\n"
        "\r\n"
        ",,\r\n"
        ",,B\r\n");
    ASSERT_EQ(plan.rows.size(), 2u);
    // Only pevlan and port_name were given, so the other values stay zero or empty.
    EXPECT_EQ(plan.rows[0].values, (BurnValues{0, 0, 0, 7, 0, "", "GE1"}));
    EXPECT_EQ(plan.rows[1].line, 5);  // the blank line and the empty row are skipped, not counted
    EXPECT_EQ(plan.rows[1].esn, "B");
    // B has an ESN and no values at all, yet it still loads.
    EXPECT_TRUE(isAllEmpty(plan.rows[1].texts));
    EXPECT_TRUE(plan.rejected.empty());
}

TEST(SitePlanLoad, FewerCellsThanColumnsAreEmptyAndPaddingCellsAreIgnored) {
    // The header ends in two empty cells, taken as padding rather than unnamed columns (unlike
    // UnnamedColumn, where the empty name sits between named ones); A's short row leaves
    // device_name empty.
    const SitePlan plan = loaded("esn,ip,device_name,,\nA,1.2.3.4\nB,,dev,,\n");
    ASSERT_EQ(plan.rows.size(), 2u);
    EXPECT_EQ(plan.rows[0].values.ipAdd, 0x01020304u);
    EXPECT_EQ(plan.rows[1].values.deviceName, "dev");
}

struct RejectedCase {
    const char* name;
    std::string rows;  // below kHeader, which is line 1
    int line;
    const char* column;  // of the row's one problem; empty for a cell beyond the header
    const char* message;
    const char* esn;
    // Rows expected to load: GOOD-1, plus any row that a case puts after the rejected one.
    std::size_t goodRows = 1;
};

class SitePlanRowRejected : public ::testing::TestWithParam<RejectedCase> {};

// Every case rejects exactly one row for exactly one problem, and the good rows still load.
TEST_P(SitePlanRowRejected, IsReportedAndLeftOutWhileGoodRowsLoad) {
    const RejectedCase& c = GetParam();
    const SitePlan plan = loaded(kHeader + "GOOD-1,,,,,,,,\n" + c.rows);
    ASSERT_EQ(plan.rows.size(), c.goodRows);
    EXPECT_EQ(plan.rows[0].esn, "GOOD-1");
    ASSERT_EQ(plan.rejected.size(), 1u);
    const PlanRejection& r = plan.rejected[0];
    EXPECT_EQ(r.line, c.line);
    ASSERT_EQ(r.problems.size(), 1u);
    EXPECT_EQ(r.problems[0].column, c.column);
    // The message is a key, compared after translation into the original language.
    EXPECT_EQ(Translator::original().tr(r.problems[0].message), c.message);
    EXPECT_EQ(r.esn, c.esn);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, SitePlanRowRejected,
    ::testing::Values(
        RejectedCase{"Ip", "A,1.2.3,,,,,,,\n", 3, "ip", "IP地址校验失败", "A"},
        RejectedCase{"IpWithInnerSpace", "A,1.2. 3.4,,,,,,,\n", 3, "ip", "IP地址校验失败", "A"},
        RejectedCase{"Tpid1Hex", "A,,0x1,,,,,,\n", 3, "tpid1",
                     "VLANTYPE1含非法字符，请输入纯数字！", "A"},
        RejectedCase{"Tpid1Negative", "A,,-1,,,,,,\n", 3, "tpid1", "VLANTYPE1长度为2bytes", "A"},
        RejectedCase{"Tpid2Range", "A,,,65536,,,,,\n", 3, "tpid2", "VLANTYPE2长度为2bytes", "A"},
        RejectedCase{"Tpid2Characters", "A,,,x,,,,,\n", 3, "tpid2",
                     "VLANTYPE2含非法字符，请输入纯数字！", "A"},
        RejectedCase{"Pevlan", "A,,,,4095,,,,\n", 3, "pevlan", "Pevlan的范围是1~4094", "A"},
        RejectedCase{"PevlanCharacters", "A,,,,1.5,,,,\n", 3, "pevlan",
                     "Pevlan含非法字符，请输入纯数字！", "A"},
        RejectedCase{"CevlanElevenDigits", "A,,,,,12345678901,,,\n", 3, "cevlan",
                     "Cevlan的范围是1~4094", "A"},
        RejectedCase{"CevlanCharacters", "A,,,,,c,,,\n", 3, "cevlan",
                     "Cevlan含非法字符，请输入纯数字！", "A"},
        RejectedCase{"DeviceNameLength", "A,,,,,," + std::string(64, 'd') + ",,\n", 3,
                     "device_name", "宿主设备名称不能超过63个字符", "A"},
        RejectedCase{"DeviceNameChinese", "A,,,,,,机房A,,\n", 3, "device_name",
                     "宿主设备名称只能包含可打印的ASCII字符", "A"},
        RejectedCase{"DeviceNameQuotedLineBreak", "A,,,,,,\"two\nlines\",,\nB-late,,,,,,,,\n", 3,
                     "device_name", "宿主设备名称只能包含可打印的ASCII字符", "A", 2},
        RejectedCase{"PortNameLength", "A,,,,,,," + std::string(32, 'p') + ",\n", 3, "port_name",
                     "端口名称不能超过31个字符", "A"},
        RejectedCase{"PortNameChinese", "A,,,,,,,端口1,\n", 3, "port_name",
                     "端口名称只能包含可打印的ASCII字符", "A"},
        RejectedCase{"EmptyEsn", ",1.2.3.4,,,,,,,\n", 3, "esn", "the ESN is empty", ""},
        RejectedCase{"BlankEsn", "  ,1.2.3.4,,,,,,,\n", 3, "esn", "the ESN is empty", ""},
        RejectedCase{"EsnOf33Bytes", std::string(33, 'E') + ",,,,,,,,\n", 3, "esn",
                     "the ESN is longer than 32 bytes", "EEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEE"},
        RejectedCase{"MoreCellsThanColumns", "A,,,,,,,,note,extra\n", 3, "",
                     "the row has a value in column 10 but the header names only 9 columns", "A"},
        RejectedCase{"TextAfterClosingQuote", "A,,,,,,,,\"rack\" 1\n", 3, "note",
                     "text follows the closing quote of the cell", "A"},
        RejectedCase{"RowAfterQuotedLineBreakStartsLower",
                     "B,,,,,,,,\"note\r\non two lines\"\n\nC,,,,x,,,,\n", 6, "pevlan",
                     "Pevlan含非法字符，请输入纯数字！", "C", 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SitePlanRows, AnEsnOnSeveralRowsRejectsEveryOneOfThem) {
    const SitePlan plan =
        loaded("ESN,note\nDUP,first\nOK,\nDUP,second\n\"DUP\",third\nBAD-AND-DUP,\n");
    ASSERT_EQ(plan.rows.size(), 2u);
    EXPECT_EQ(plan.rows[0].esn, "OK");
    EXPECT_EQ(plan.rows[1].esn, "BAD-AND-DUP");
    ASSERT_EQ(plan.rejected.size(), 3u);
    for (const PlanRejection& r : plan.rejected) {
        EXPECT_EQ(r.esn, "DUP");
        EXPECT_EQ(problemTexts(r), std::vector<std::string>{
                                       "ESN: the ESN DUP is on more than one row (lines 2, 4, 5)"});
    }
    EXPECT_EQ(plan.rejected[0].line, 2);
    EXPECT_EQ(plan.rejected[2].line, 5);
    EXPECT_EQ(plan.find("DUP"), nullptr);
}

// 32 bytes is the longest ESN accepted; EsnOf33Bytes shows that one byte more is rejected.
TEST(SitePlanRows, AnEsnOf32BytesIsAccepted) {
    const SitePlan plan = loaded("esn\n" + std::string(32, 'E') + "\n");
    ASSERT_EQ(plan.rows.size(), 1u);
}

struct RefusedCase {
    const char* name;
    std::string text;
    // Pieces that must each appear somewhere in the failure text.
    std::vector<std::string> messageHolds;
};

class SitePlanRefused : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(SitePlanRefused, WithOneMessageNamingTheFile) {
    const auto plan = readPlanText(GetParam().text, "site-7.csv");
    ASSERT_FALSE(plan.ok());
    // rfind at position 0 checks that the failure starts with the file name followed by ": ".
    EXPECT_EQ(plan.failure().rfind("site-7.csv: ", 0), 0u) << plan.failure();
    for (const std::string& part : GetParam().messageHolds)
        EXPECT_NE(plan.failure().find(part), std::string::npos) << plan.failure();
}

// These cases refuse the whole file rather than a row. Binary is built with an explicit length of
// 8 so that the NUL stays in the string; in NoGoodRow every row is rejected, so the file is
// refused with the count and the first problem and its line; "Device Name" and "device-name" name
// one column; kMaxPlanBytes of 'A' plus the header lies beyond the limit.
INSTANTIATE_TEST_SUITE_P(
    Files, SitePlanRefused,
    ::testing::Values(
        RefusedCase{"EmptyFile", "", {"no header row"}},
        RefusedCase{
            "OnlyByteOrderMarkAndBlankLines", "\xEF\xBB\xBF\r\n\r\n,,\n", {"no header row"}},
        RefusedCase{"Binary", std::string("esn\nA\0B\n", 8), {"binary", "0x00", "line 2"}},
        RefusedCase{"NotUtf8", "esn,note\nA,caf\xE9\n", {"not UTF-8", "line 2"}},
        RefusedCase{"UnknownColumn", "esn,ip,vlan_id\nA,,\n", {"unknown column \"vlan_id\""}},
        RefusedCase{"ColumnTwice", "esn,IP,ip\nA,,\n", {"\"ip\" appears twice"}},
        RefusedCase{"NoEsnColumn", "ip,note\n1.2.3.4,x\n", {"no esn column"}},
        RefusedCase{"UnnamedColumn", "esn,,ip\nA,,\n", {"column 2", "no name"}},
        RefusedCase{
            "UnclosedQuote", "esn,note\nA,ok\nB,\"never closed\nC,x\n", {"line 3", "never closed"}},
        RefusedCase{"HeaderOnly", "esn,ip\r\n", {"no rows"}},
        RefusedCase{"NoGoodRow",
                    "esn,ip\nA,1.2.3\n,1.2.3.4\n",
                    {"no row can be loaded", "2 rejected", "line 2, ip: IP地址校验失败"}},
        RefusedCase{"SemicolonHeaderWithAnUnknownColumn",
                    "esn;ip;vlan\nA;;\n",
                    {"line 1", "unknown column \"vlan\""}},
        RefusedCase{"OneColumnSpelledTwoWays",
                    "esn,Device Name,device-name\nA,,\n",
                    {"\"device_name\" appears twice"}},
        RefusedCase{
            "LargerThanThePlanLimit", "esn\n" + std::string(kMaxPlanBytes, 'A'), {"8 MiB"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Each test gets its own folder, named from the process id and the test name; these tests are not
// parameterized, so no name holds a '/'.
class SitePlanFile : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("amfield-plan-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
};

TEST_F(SitePlanFile, AMissingFileOrAFolderCannotBeRead) {
    // A missing file and a folder both fail with the path, "cannot be read" and an opening bracket
    // ahead of the reason.
    for (const fs::path& path : {dir_ / "missing.csv", dir_}) {
        const auto plan = readPlanFile(path.string());
        ASSERT_FALSE(plan.ok());
        EXPECT_EQ(plan.failure().rfind(path.string() + ": cannot be read (", 0), 0u)
            << plan.failure();
    }
}

TEST_F(SitePlanFile, AFileOf50MegabytesIsRefusedWithoutReadingItWhole) {
    const fs::path path = dir_ / "huge.csv";
    {
        std::ofstream out(path);
        out << kHeader << "A,,,,,,,,\n";
    }
    fs::resize_file(path, 50u * 1024 * 1024);  // sparse: the rest reads as zero bytes
    // The size has to be checked before the contents are read, so the 50 MiB are never read.
    const auto plan = readPlanFile(path.string());
    ASSERT_FALSE(plan.ok());
    EXPECT_NE(plan.failure().find("larger than a site plan may be (8 MiB)"), std::string::npos)
        << plan.failure();
}

TEST_F(SitePlanFile, AFileWithTheSameBytesLoadsAsTheText) {
    const std::string text = kHeader + "A,10.0.0.1,,,,,,,\"a, b\"\r\n";
    const fs::path path = dir_ / "plan.csv";
    // Binary mode writes the CRLF as it stands, so the file holds exactly the bytes of the text.
    std::ofstream(path, std::ios::binary) << text;
    const auto plan = readPlanFile(path.string());
    ASSERT_TRUE(plan.ok()) << plan.failure();
    // The plan's source is the path as it was given.
    EXPECT_EQ(plan->source, path.string());
    ASSERT_EQ(plan->rows.size(), 1u);
    EXPECT_EQ(plan->rows[0].values.ipAdd, 0x0A000001u);
    EXPECT_EQ(plan->rows[0].note, "a, b");
}

}  // namespace
}  // namespace amfield
