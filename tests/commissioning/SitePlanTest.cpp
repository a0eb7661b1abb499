// Site plans: what loads, what a row is rejected for (line, column, message), and what refuses the
// whole file.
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

SitePlan loaded(const std::string& text) {
    auto plan = readPlanText(text, "plan.csv");
    EXPECT_TRUE(plan.ok()) << (plan.ok() ? "" : plan.failure());
    return plan.ok() ? plan.value() : SitePlan{};
}

TEST(SitePlanExample, TheSampleInDocsLoadsTheThreeDemoAms) {
    auto plan = readPlanFile(AMFIELD_SOURCE_DIR "/docs/site-plan-example.csv");
    ASSERT_TRUE(plan.ok()) << plan.failure();
    EXPECT_TRUE(plan->rejected.empty());
    ASSERT_EQ(plan->rows.size(), 3u);
    for (const char* esn : {"ESN-AM1-0001", "ESN-AM2-0001", "ESN-AM3-0001"})
        EXPECT_NE(plan->find(esn), nullptr) << esn;
    const bool someNoteHasAComma =
        std::any_of(plan->rows.begin(), plan->rows.end(),
                    [](const PlanRow& r) { return r.note.find(',') != std::string::npos; });
    EXPECT_TRUE(someNoteHasAComma);
}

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
    EXPECT_EQ(plan.find("esn-1"), nullptr);
}

TEST(SitePlanLoad, ColumnsInAnyOrderAndCaseWithBomCrLfAndMissingOptionalColumns) {
    const SitePlan plan = loaded(
        "\xEF\xBB\xBF"
        " Port_Name ,PEVLAN,Esn\r\n"
        "GE1,7,A\r\n"
        "\r\n"
        ",,\r\n"
        ",,B\r\n");
    ASSERT_EQ(plan.rows.size(), 2u);
    EXPECT_EQ(plan.rows[0].values, (BurnValues{0, 0, 0, 7, 0, "", "GE1"}));
    EXPECT_EQ(plan.rows[1].line, 5);  // the blank line and the empty row are skipped, not counted
    EXPECT_EQ(plan.rows[1].esn, "B");
    EXPECT_TRUE(isAllEmpty(plan.rows[1].texts));
    EXPECT_TRUE(plan.rejected.empty());
}

TEST(SitePlanLoad, FewerCellsThanColumnsAreEmptyAndPaddingCellsAreIgnored) {
    const SitePlan plan = loaded("esn,ip,device_name,,\nA,1.2.3.4\nB,,dev,,\n");
    ASSERT_EQ(plan.rows.size(), 2u);
    EXPECT_EQ(plan.rows[0].values.ipAdd, 0x01020304u);
    EXPECT_EQ(plan.rows[1].values.deviceName, "dev");
}

struct RejectedCase {
    const char* name;
    std::string rows;  // below kHeader, which is line 1
    int line;
    const char* column;
    const char* message;
    const char* esn;
    std::size_t goodRows = 1;
};

class SitePlanRowRejected : public ::testing::TestWithParam<RejectedCase> {};

TEST_P(SitePlanRowRejected, IsReportedAndLeftOutWhileGoodRowsLoad) {
    const RejectedCase& c = GetParam();
    const SitePlan plan = loaded(kHeader + "GOOD-1,,,,,,,,\n" + c.rows);
    ASSERT_EQ(plan.rows.size(), c.goodRows);
    EXPECT_EQ(plan.rows[0].esn, "GOOD-1");
    ASSERT_EQ(plan.rejected.size(), 1u);
    const PlanRejection& r = plan.rejected[0];
    EXPECT_EQ(r.line, c.line);
    EXPECT_EQ(r.column, c.column);
    EXPECT_EQ(r.message, c.message);
    EXPECT_EQ(r.esn, c.esn);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, SitePlanRowRejected,
    ::testing::Values(
        RejectedCase{"Ip", "A,1.2.3,,,,,,,\n", 3, "ip", "IP地址校验失败", "A"},
        RejectedCase{"IpLeadingSpace", "A, 1.2.3.4,,,,,,,\n", 3, "ip", "IP地址校验失败", "A"},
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
        RejectedCase{"FirstBadFieldOnly", "A,,,,4095,,机房A,,\n", 3, "pevlan",
                     "Pevlan的范围是1~4094", "A"},
        RejectedCase{"EmptyEsn", ",1.2.3.4,,,,,,,\n", 3, "esn", "the ESN is empty", ""},
        RejectedCase{"BlankEsn", "  ,1.2.3.4,,,,,,,\n", 3, "esn", "the ESN is empty", "  "},
        RejectedCase{"EsnOf33Bytes", std::string(33, 'E') + ",,,,,,,,\n", 3, "esn",
                     "the ESN is longer than 32 bytes", "EEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEE"},
        RejectedCase{"MoreCellsThanColumns", "A,,,,,,,,note,extra\n", 3, "column 10",
                     "the row has a value in column 10 but the header names only 9 columns", "A"},
        RejectedCase{"TextAfterClosingQuote", "A,\"1.2.3.4\"x,,,,,,,\n", 3, "ip",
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
        EXPECT_EQ(r.column, "ESN");
        EXPECT_EQ(r.message, "the ESN DUP is on more than one row (lines 2, 4, 5)");
    }
    EXPECT_EQ(plan.rejected[0].line, 2);
    EXPECT_EQ(plan.rejected[2].line, 5);
    EXPECT_EQ(plan.find("DUP"), nullptr);
}

TEST(SitePlanRows, AnEsnOf32BytesIsAccepted) {
    const SitePlan plan = loaded("esn\n" + std::string(32, 'E') + "\n");
    ASSERT_EQ(plan.rows.size(), 1u);
}

struct RefusedCase {
    const char* name;
    std::string text;
    std::vector<std::string> messageHolds;
};

class SitePlanRefused : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(SitePlanRefused, WithOneMessageNamingTheFile) {
    const auto plan = readPlanText(GetParam().text, "site-7.csv");
    ASSERT_FALSE(plan.ok());
    EXPECT_EQ(plan.failure().rfind("site-7.csv: ", 0), 0u) << plan.failure();
    for (const std::string& part : GetParam().messageHolds)
        EXPECT_NE(plan.failure().find(part), std::string::npos) << plan.failure();
}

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
                    {"no row can be loaded", "2 rejected", "line 2 (ip): IP地址校验失败"}},
        RefusedCase{
            "LargerThanThePlanLimit", "esn\n" + std::string(kMaxPlanBytes, 'A'), {"8 MiB"}}),
    [](const auto& info) { return std::string(info.param.name); });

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
    const auto plan = readPlanFile(path.string());
    ASSERT_FALSE(plan.ok());
    EXPECT_NE(plan.failure().find("larger than a site plan may be (8 MiB)"), std::string::npos)
        << plan.failure();
}

TEST_F(SitePlanFile, AFileWithTheSameBytesLoadsAsTheText) {
    const std::string text = kHeader + "A,10.0.0.1,,,,,,,\"a, b\"\r\n";
    const fs::path path = dir_ / "plan.csv";
    std::ofstream(path, std::ios::binary) << text;
    const auto plan = readPlanFile(path.string());
    ASSERT_TRUE(plan.ok()) << plan.failure();
    EXPECT_EQ(plan->source, path.string());
    ASSERT_EQ(plan->rows.size(), 1u);
    EXPECT_EQ(plan->rows[0].values.ipAdd, 0x0A000001u);
    EXPECT_EQ(plan->rows[0].note, "a, b");
}

}  // namespace
}  // namespace amfield
