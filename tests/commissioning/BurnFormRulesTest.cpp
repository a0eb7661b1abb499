// checkBurnForm as a table: every message, the order in which fields are checked, and the
// boundaries of each rule.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "commissioning/BurnFormCheck.h"

namespace amfield {
namespace {

// A form that passes, so that each case changes only what it is about.
BurnFormTexts goodForm() {
    // Field order is ip, tpid1, tpid2, pevlan, cevlan, deviceName, portName, the same order as the
    // member pointers in the last test.
    return BurnFormTexts{"192.168.1.11", "33024", "34984", "101", "201", "AM-2", "GE0/0/2"};
}

// change is applied to a copy of the good form. field and message describe the first failure that
// checkBurnForm must report.
struct RefusedCase {
    const char* name;
    std::function<void(BurnFormTexts&)> change;
    BurnItem field;
    const char* message;
};

class BurnFormRefused : public ::testing::TestWithParam<RefusedCase> {};

// Both entry points must agree on the first problem. The message in the problem list goes through
// Translator::original().tr before it is compared, while failure().message is compared as it is.
TEST_P(BurnFormRefused, NamesTheFirstBadFieldWithItsMessage) {
    BurnFormTexts texts = goodForm();
    GetParam().change(texts);
    const auto result = checkBurnForm(texts);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.failure().field, GetParam().field);
    EXPECT_EQ(result.failure().message, GetParam().message);
    // The list of every problem starts with the same one.
    const auto problems = burnFormProblems(texts);
    ASSERT_FALSE(problems.empty());
    EXPECT_EQ(problems.front().field, GetParam().field);
    EXPECT_EQ(Translator::original().tr(problems.front().message), GetParam().message);
}

// Each of these is one unit over its field's limit: 64 against 63 for the device name, and 32
// against 31 for the port name.
const std::string k64Units(64, 'd');
const std::string k32Units(32, 'p');

// Returns piece concatenated times times; zero or a negative count gives an empty string. For
// example, repeated("😀", 16) is 16 four-byte UTF-8 sequences, 64 bytes in all, which is 32 UTF-16
// units.
std::string repeated(const std::string& piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

// Rows are grouped by field in the order of the check. Each row named XBeforeY breaks two fields
// and expects only the earlier one, which pins the order IP, TPID1, TPID2, Pevlan, Cevlan,
// Devicename, Ifname.
INSTANTIATE_TEST_SUITE_P(
    Messages, BurnFormRefused,
    ::testing::Values(
        RefusedCase{"IpThreeGroups", [](auto& t) { t.ip = "1.2.3"; }, BurnItem::IP,
                    "IP地址校验失败"},
        RefusedCase{"IpLeadingSpace", [](auto& t) { t.ip = " 1.2.3.4"; }, BurnItem::IP,
                    "IP地址校验失败"},
        RefusedCase{"IpGroupAbove255", [](auto& t) { t.ip = "256.1.1.1"; }, BurnItem::IP,
                    "IP地址校验失败"},
        // The expression admits leading zeros; the standard conversion does not.
        RefusedCase{"IpLeadingZerosRefusedByTheConversion",
                    [](auto& t) { t.ip = "010.000.001.255"; }, BurnItem::IP, "IP地址校验失败"},
        RefusedCase{"IpBeforeTpid1",
                    [](auto& t) {
                        // Both IP and TPID1 are bad here, and only IP is reported.
                        t.ip = "a.b.c.d";
                        t.tpid1 = "0x1";
                    },
                    BurnItem::IP, "IP地址校验失败"},
        RefusedCase{"Tpid1Hex", [](auto& t) { t.tpid1 = "0x1"; }, BurnItem::TPID1,
                    "VLANTYPE1含非法字符，请输入纯数字！"},
        RefusedCase{"Tpid1Letters", [](auto& t) { t.tpid1 = "12a"; }, BurnItem::TPID1,
                    "VLANTYPE1含非法字符，请输入纯数字！"},
        RefusedCase{"Tpid1Negative", [](auto& t) { t.tpid1 = "-1"; }, BurnItem::TPID1,
                    "VLANTYPE1长度为2bytes"},
        RefusedCase{"Tpid1Above16Bits", [](auto& t) { t.tpid1 = "65536"; }, BurnItem::TPID1,
                    "VLANTYPE1长度为2bytes"},
        RefusedCase{"Tpid1ElevenDigitsSaturates", [](auto& t) { t.tpid1 = "99999999999"; },
                    BurnItem::TPID1, "VLANTYPE1长度为2bytes"},
        RefusedCase{"Tpid1HugeNegativeSaturates", [](auto& t) { t.tpid1 = "-99999999999"; },
                    BurnItem::TPID1, "VLANTYPE1长度为2bytes"},
        RefusedCase{"Tpid2Hex", [](auto& t) { t.tpid2 = "0x8100"; }, BurnItem::TPID2,
                    "VLANTYPE2含非法字符，请输入纯数字！"},
        RefusedCase{"Tpid2Above16Bits", [](auto& t) { t.tpid2 = "65536"; }, BurnItem::TPID2,
                    "VLANTYPE2长度为2bytes"},
        RefusedCase{"Tpid1BeforeTpid2",
                    [](auto& t) {
                        // "-1" passes the character check and fails on range, while "x" in TPID2
                        // would fail on characters. Only the TPID1 range message is expected.
                        t.tpid1 = "-1";
                        t.tpid2 = "x";
                    },
                    BurnItem::TPID1, "VLANTYPE1长度为2bytes"},
        RefusedCase{"PevlanLetters", [](auto& t) { t.pevlan = "1o1"; }, BurnItem::Pevlan,
                    "Pevlan含非法字符，请输入纯数字！"},
        RefusedCase{"Pevlan4095", [](auto& t) { t.pevlan = "4095"; }, BurnItem::Pevlan,
                    "Pevlan的范围是1~4094"},
        RefusedCase{"PevlanNegative", [](auto& t) { t.pevlan = "-5"; }, BurnItem::Pevlan,
                    "Pevlan的范围是1~4094"},
        RefusedCase{"PevlanElevenDigitsIsRangeNotCharacters",
                    [](auto& t) { t.pevlan = "12345678901"; }, BurnItem::Pevlan,
                    "Pevlan的范围是1~4094"},
        RefusedCase{"CevlanLetters", [](auto& t) { t.cevlan = "two"; }, BurnItem::Cevlan,
                    "Cevlan含非法字符，请输入纯数字！"},
        RefusedCase{"Cevlan4095", [](auto& t) { t.cevlan = "4095"; }, BurnItem::Cevlan,
                    "Cevlan的范围是1~4094"},
        RefusedCase{"CevlanBeforeDeviceName",
                    [](auto& t) {
                        // The Cevlan range failure must come before the device name length
                        // failure.
                        t.cevlan = "4095";
                        t.deviceName = k64Units;
                    },
                    BurnItem::Cevlan, "Cevlan的范围是1~4094"},
        RefusedCase{"DeviceName64", [](auto& t) { t.deviceName = k64Units; },
                    BurnItem::Devicename, "宿主设备名称不能超过63个字符"},
        RefusedCase{"DeviceNameLengthBeforeCharacters",
                    [](auto& t) { t.deviceName = repeated("机", 64); }, BurnItem::Devicename,
                    "宿主设备名称不能超过63个字符"},
        RefusedCase{"DeviceNameChinese", [](auto& t) { t.deviceName = "机房A"; },
                    BurnItem::Devicename, "宿主设备名称只能包含可打印的ASCII字符"},
        RefusedCase{"DeviceNameLineBreak", [](auto& t) { t.deviceName = "rack 1\nshelf 2"; },
                    BurnItem::Devicename, "宿主设备名称只能包含可打印的ASCII字符"},
        RefusedCase{"DeviceNameTab", [](auto& t) { t.deviceName = "a\tb"; }, BurnItem::Devicename,
                    "宿主设备名称只能包含可打印的ASCII字符"},
        RefusedCase{"DeviceNameDelete", [](auto& t) { t.deviceName = "a\x7F"; },
                    BurnItem::Devicename, "宿主设备名称只能包含可打印的ASCII字符"},
        RefusedCase{"DeviceNameBeforePortName",
                    [](auto& t) {
                        // The non-ASCII device name is reported even though the port name is also
                        // one unit too long.
                        t.deviceName = "机房A";
                        t.portName = k32Units;
                    },
                    BurnItem::Devicename, "宿主设备名称只能包含可打印的ASCII字符"},
        RefusedCase{"PortName32", [](auto& t) { t.portName = k32Units; }, BurnItem::Ifname,
                    "端口名称不能超过31个字符"},
        // Sixteen characters outside the basic plane are 32 UTF-16 code units.
        RefusedCase{"PortNameCountsUtf16Units", [](auto& t) { t.portName = repeated("😀", 16); },
                    BurnItem::Ifname, "端口名称不能超过31个字符"},
        RefusedCase{"PortNameFifteenWideCharactersFitButAreNotAscii",
                    [](auto& t) { t.portName = repeated("😀", 15); }, BurnItem::Ifname,
                    "端口名称只能包含可打印的ASCII字符"},
        RefusedCase{"PortNameChinese", [](auto& t) { t.portName = "机房A"; }, BurnItem::Ifname,
                    "端口名称只能包含可打印的ASCII字符"},
        RefusedCase{"PortNameLineBreak", [](auto& t) { t.portName = "GE0/0/1\r\n"; },
                    BurnItem::Ifname, "端口名称只能包含可打印的ASCII字符"}),
    [](const auto& info) { return std::string(info.param.name); });

// expect edits a copy of goodValues into exactly the values checkBurnForm must return for the
// changed form.
struct AcceptedCase {
    const char* name;
    std::function<void(BurnFormTexts&)> change;
    std::function<void(BurnValues&)> expect;  // applied to the good form's values
};

class BurnFormAccepted : public ::testing::TestWithParam<AcceptedCase> {};

BurnValues goodValues() {
    return BurnValues{0xC0A8010B, 33024, 34984, 101, 201, "AM-2", "GE0/0/2"};
}

// An accepted form must produce exactly the expected values and an empty problem list. The
// streamed message is only evaluated when the assertion fails.
TEST_P(BurnFormAccepted, GivesTheValuesSent) {
    BurnFormTexts texts = goodForm();
    GetParam().change(texts);
    BurnValues expected = goodValues();
    GetParam().expect(expected);
    const auto result = checkBurnForm(texts);
    ASSERT_TRUE(result.ok()) << result.failure().message;
    EXPECT_EQ(result.value(), expected);
    EXPECT_TRUE(burnFormProblems(texts).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Values, BurnFormAccepted,
    ::testing::Values(
        AcceptedCase{"GoodForm", [](auto&) {}, [](auto&) {}},
        AcceptedCase{"EmptyFieldsAreZeroAndEmpty",
                     [](auto& t) { t.ip = t.tpid1 = t.pevlan = t.portName = ""; },
                     [](auto& v) {
                         // Empty texts become zero or an empty string. The fields left unchanged
                         // keep their good values.
                         v.ipAdd = v.tpid1 = v.pevlan = 0;
                         v.portName = "";
                     }},
        AcceptedCase{"IpBoundaries", [](auto& t) { t.ip = "0.9.199.255"; },
                     [](auto& v) { v.ipAdd = 0x0009C7FF; }},
        AcceptedCase{"Tpid1SurroundedBySpaces", [](auto& t) { t.tpid1 = " 12 "; },
                     [](auto& v) { v.tpid1 = 12; }},
        AcceptedCase{"Tpid1PlusSign", [](auto& t) { t.tpid1 = "+7"; },
                     [](auto& v) { v.tpid1 = 7; }},
        AcceptedCase{"Tpid2Max", [](auto& t) { t.tpid2 = "65535"; },
                     [](auto& v) { v.tpid2 = 65535; }},
        AcceptedCase{"PevlanZero", [](auto& t) { t.pevlan = "0"; }, [](auto& v) { v.pevlan = 0; }},
        AcceptedCase{"Pevlan4094", [](auto& t) { t.pevlan = "4094"; },
                     [](auto& v) { v.pevlan = 4094; }},
        AcceptedCase{"Cevlan4094", [](auto& t) { t.cevlan = "4094"; },
                     [](auto& v) { v.cevlan = 4094; }},
        AcceptedCase{"DeviceName63", [](auto& t) { t.deviceName = std::string(63, 'd'); },
                     [](auto& v) { v.deviceName = std::string(63, 'd'); }},
        AcceptedCase{"PortName31", [](auto& t) { t.portName = std::string(31, 'p'); },
                     [](auto& v) { v.portName = std::string(31, 'p'); }},
        AcceptedCase{"NamesOfEveryPrintableCharacter",
                     [](auto& t) {
                         // This covers the printable ASCII range from space through tilde,
                         // including the digit and letter boundaries. The port name ends in a
                         // space, which must be kept as it is.
                         t.deviceName = " !\"#$%&'()*+,-./09:;<=>?@AZ[\\]^_`az{|}~";
                         t.portName = "~ ";
                     },
                     [](auto& v) {
                         v.deviceName = " !\"#$%&'()*+,-./09:;<=>?@AZ[\\]^_`az{|}~";
                         v.portName = "~ ";
                     }}),
    [](const auto& info) { return std::string(info.param.name); });

// One bad value per field gives one problem per field, in check order. A lone "-" for Cevlan gets
// the characters message, while "-5" for Pevlan got the range message. The two Chinese characters
// fit the port name's length but are not ASCII.
TEST(BurnFormProblems, EveryRefusedFieldInTheOrderOfTheCheckWithItsMessage) {
    const BurnFormTexts texts{"1.2.3", "x", "65536", "4095", "-", std::string(64, 'd'), "端口"};
    const auto problems = burnFormProblems(texts);
    std::vector<std::pair<BurnItem, std::string>> seen;
    for (const BurnFieldProblem& p : problems)
        seen.emplace_back(p.field, Translator::original().tr(p.message));
    EXPECT_EQ(seen, (std::vector<std::pair<BurnItem, std::string>>{
                        {BurnItem::IP, "IP地址校验失败"},
                        {BurnItem::TPID1, "VLANTYPE1含非法字符，请输入纯数字！"},
                        {BurnItem::TPID2, "VLANTYPE2长度为2bytes"},
                        {BurnItem::Pevlan, "Pevlan的范围是1~4094"},
                        {BurnItem::Cevlan, "Cevlan含非法字符，请输入纯数字！"},
                        {BurnItem::Devicename, "宿主设备名称不能超过63个字符"},
                        {BurnItem::Ifname, "端口名称只能包含可打印的ASCII字符"}}));
}

// A default form is all empty, passes the check, and gives default values. Setting any single
// field to "0" makes the form not all empty, even though "0" gives the same value as an empty
// field, so emptiness is judged on the texts and not on the values.
TEST(BurnFormEmptiness, OnlyAFormWithEverySevenTextsEmptyIsAllEmpty) {
    const BurnFormTexts empty;
    EXPECT_TRUE(isAllEmpty(empty));
    const auto empty_check = checkBurnForm(empty);
    ASSERT_TRUE(empty_check.ok());
    EXPECT_EQ(empty_check.value(), BurnValues{});

    // Pointers to members let one loop set each of the seven fields in turn on an otherwise empty
    // form.
    std::string BurnFormTexts::*const fields[] = {
        &BurnFormTexts::ip,      &BurnFormTexts::tpid1,  &BurnFormTexts::tpid2,
        &BurnFormTexts::pevlan,  &BurnFormTexts::cevlan, &BurnFormTexts::deviceName,
        &BurnFormTexts::portName};
    for (auto field : fields) {
        BurnFormTexts one;
        one.*field = "0";
        EXPECT_FALSE(isAllEmpty(one));
    }
}

}  // namespace
}  // namespace amfield
