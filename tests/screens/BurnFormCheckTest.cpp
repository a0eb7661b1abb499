// The burn form's acceptance rules and burningTextCheck's messages and focus, without a link.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "commissioning/BurnFormValidation.h"
#include "link/Singleton.h"
#include "protocol/GlobalVariable.h"
#include "screens/AMBurningViewController.h"
#include "tests/support/RecordingUserInterface.h"
#include "transport/AsioMainQueue.h"

namespace amfield {
namespace {

TEST(BurnFormValidation, IPv4TextAndAddress) {
    struct Row {
        const char* text;
        bool matches;
        std::optional<std::uint32_t> address;
    };
    const Row rows[] = {
        {"192.168.1.1", true, 0xC0A80101},
        {"0.0.0.0", true, 0},
        {"255.255.255.255", true, 0xFFFFFFFF},
        {"256.1.1.1", false, std::nullopt},
        {"1.2.3", false, std::nullopt},
        {"1.2.3.4.5", false, std::nullopt},
        {"a.b.c.d", false, std::nullopt},
        {" 1.2.3.4", false, std::nullopt},
        {"1.2.3.4 ", false, std::nullopt},
        {"1.2.3.4\n", false, std::nullopt},
        {"1..3.4", false, std::nullopt},
        {"١.٢.٣.٤", false, std::nullopt},  // Arabic-Indic digits are no digits here
        // Admitted by the expression, refused by inet_pton (leading zero).
        {"192.168.01.1", true, std::nullopt},
        {"001.2.3.4", true, std::nullopt},
    };
    // SCOPED_TRACE puts the row's text into any failure message, since one test covers every row.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(isValidatIP(row.text), row.matches);
        EXPECT_EQ(ipv4AddressOf(row.text), row.address);
    }
}

// Pure means optional surrounding whitespace, at most one sign, then decimal digits only. Values
// out of range clamp instead of wrapping: "4294967296" keeps its value in 64 bits but becomes
// 2147483647 in 32 bits, and 23 digits clamp to INT64_MAX and then to INT32_MAX. The minimum is
// written as -2147483647 - 1 because the literal 2147483648 does not fit in int.
TEST(BurnFormValidation, PureIntegersAndSaturation) {
    struct Row {
        const char* text;
        bool pure;
        std::int64_t value64;
        std::int32_t value32;
    };
    const Row rows[] = {
        {"0", true, 0, 0},
        {"65535", true, 65535, 65535},
        {"  42  ", true, 42, 42},
        {"\t+7\n", true, 7, 7},
        {"-1", true, -1, -1},
        {"-0", true, 0, 0},
        {"4294967296", true, 4294967296, 2147483647},
        {"-4294967296", true, -4294967296, -2147483647 - 1},
        {"99999999999999999999999", true, INT64_MAX, 2147483647},
        {"-99999999999999999999999", true, INT64_MIN, -2147483647 - 1},
        {"-9223372036854775808", true, INT64_MIN, -2147483647 - 1},
        {"9223372036854775807", true, INT64_MAX, 2147483647},
        {"", false, 0, 0},
        {"   ", false, 0, 0},
        {"+", false, 0, 0},
        {"0x1", false, 0, 0},
        {"12a", false, 0, 0},
        {"1 2", false, 0, 0},
        {"--1", false, 0, 0},
        {"1.0", false, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(isPureInt(row.text), row.pure);
        // Values are compared only for pure rows; for other text the saturating functions' result
        // is not checked.
        if (row.pure) {
            EXPECT_EQ(saturatingInt64(row.text), row.value64);
            EXPECT_EQ(saturatingInt32(row.text), row.value32);
        }
    }
}

// A burn screen on its own: no transport, only the recording interface.
class BurnFormCheck : public ::testing::Test {
protected:
    void SetUp() override { makeScreen(); }
    // Clearing the recorded alerts before building a fresh screen makes each row's alert count and
    // focus its own.
    void makeScreen() {
        ui.clear();
        screen = AMBurningViewController::create(env);
        screen->setAMNumber(1);
        screen->loadViewIfNeeded();
    }
    // The operator's typing (the screen is not on a navigation stack here).
    void type(const std::string& id, const std::string& text) {
        // Sets the field as an operator's edit would, directly on the view, because no navigation
        // stack is there to route it.
        screen->view().userEditedText(id, text);
    }

    // Members are built in declaration order, so the queue, the interface and the clock must come
    // before env, which takes all three, and the queue before ui.
    AsioMainQueue queue;
    RecordingUserInterface ui{queue};
    SystemClock clock;
    AppEnvironment env{queue, ui, clock};
    std::shared_ptr<AMBurningViewController> screen;
};

// 63 characters is the longest device name the length rule accepts; the 64-character row is
// refused.
const std::string kName63(63, 'n');

TEST_F(BurnFormCheck, AcceptsOrRejectsWithMessageAndFocus) {
    struct Row {
        const char* name;
        std::map<std::string, std::string> fields;
        const char* message;  // nullptr: accepted
        const char* focus;
    };
    // Each row names one case, the fields it types, the expected alert message and the field that
    // must get focus. A device name of 62 letters plus one emoji is refused as too long, so that
    // emoji counts as two characters, while 63 three-byte CJK characters pass the length rule.
    const Row rows[] = {
        {"empty form", {}, nullptr, ""},
        {"full valid form",
         {{"ipAddrTextField", "192.168.1.1"},
          {"tpid1TextField", "65535"},
          {"tpid2TextField", " 33024 "},
          {"pevlanTextField", "4094"},
          {"cevlanTextField", "0"},
          {"devNameTextView", kName63},
          {"portNameTextView", std::string(31, 'p')}},
         nullptr,
         ""},
        {"63 CJK characters: within the length, but the AM stores 8-bit text",
         {{"devNameTextView",
           [] {
               // 63 CJK characters pass the length rule but fail the ASCII rule, so length is
               // counted in characters, not bytes (189 bytes here).
               std::string s;
               for (int i = 0; i < 63; ++i)
                   s += "设";
               return s;
           }()}},
         "宿主设备名称只能包含可打印的ASCII字符",
         "devNameTextView"},
        {"device name 机房A",
         {{"devNameTextView", "机房A"}},
         "宿主设备名称只能包含可打印的ASCII字符",
         "devNameTextView"},
        {"device name with a line break",
         {{"devNameTextView", "Hall\n3"}},
         "宿主设备名称只能包含可打印的ASCII字符",
         "devNameTextView"},
        {"64 CJK characters: the length rule comes first",
         {{"devNameTextView",
           [] {
               // At 64 CJK characters the length message appears instead of the ASCII one, so the
               // length rule is checked first.
               std::string s;
               for (int i = 0; i < 64; ++i)
                   s += "设";
               return s;
           }()}},
         "宿主设备名称不能超过63个字符",
         "devNameTextView"},
        {"port name with a tab",
         {{"portNameTextView", "GE0\t1"}},
         "端口名称只能包含可打印的ASCII字符",
         "portNameTextView"},
        {"port name é",
         {{"portNameTextView", "Port-é"}},
         "端口名称只能包含可打印的ASCII字符",
         "portNameTextView"},
        {"printable ASCII from space to tilde",
         {{"devNameTextView", " !~AZaz09"}, {"portNameTextView", "GE0/0/1 ~"}},
         nullptr,
         ""},
        {"bad IP", {{"ipAddrTextField", "256.1.1.1"}}, "IP地址校验失败", "ipAddrTextField"},
        {"IP with leading space",
         {{"ipAddrTextField", " 1.2.3.4"}},
         "IP地址校验失败",
         "ipAddrTextField"},
        {"IP refused by inet_pton",
         {{"ipAddrTextField", "192.168.01.1"}},
         "IP地址校验失败",
         "ipAddrTextField"},
        {"bad IP before bad TPID1",
         {{"ipAddrTextField", "1.2.3"}, {"tpid1TextField", "12a"}},
         "IP地址校验失败",
         "ipAddrTextField"},
        {"TPID1 65536", {{"tpid1TextField", "65536"}}, "VLANTYPE1长度为2bytes", "tpid1TextField"},
        {"TPID1 -1", {{"tpid1TextField", "-1"}}, "VLANTYPE1长度为2bytes", "tpid1TextField"},
        {"TPID1 hexadecimal",
         {{"tpid1TextField", "0x1"}},
         "VLANTYPE1含非法字符，请输入纯数字！",
         "tpid1TextField"},
        {"TPID1 12a",
         {{"tpid1TextField", "12a"}},
         "VLANTYPE1含非法字符，请输入纯数字！",
         "tpid1TextField"},
        {"TPID1 saturates",
         {{"tpid1TextField", "99999999999"}},
         "VLANTYPE1长度为2bytes",
         "tpid1TextField"},
        {"TPID2 out of range",
         {{"tpid2TextField", "70000"}},
         "VLANTYPE2长度为2bytes",
         "tpid2TextField"},
        {"TPID2 characters",
         {{"tpid2TextField", "8100h"}},
         "VLANTYPE2含非法字符，请输入纯数字！",
         "tpid2TextField"},
        {"Pevlan 4095", {{"pevlanTextField", "4095"}}, "Pevlan的范围是1~4094", "pevlanTextField"},
        {"Pevlan -5", {{"pevlanTextField", "-5"}}, "Pevlan的范围是1~4094", "pevlanTextField"},
        {"Pevlan eleven digits",
         {{"pevlanTextField", "12345678901"}},
         "Pevlan的范围是1~4094",
         "pevlanTextField"},
        {"Pevlan characters",
         {{"pevlanTextField", "1,0"}},
         "Pevlan含非法字符，请输入纯数字！",
         "pevlanTextField"},
        {"Cevlan 4095", {{"cevlanTextField", "4095"}}, "Cevlan的范围是1~4094", "cevlanTextField"},
        {"Cevlan characters",
         {{"cevlanTextField", "abc"}},
         "Cevlan含非法字符，请输入纯数字！",
         "cevlanTextField"},
        {"device name 64",
         {{"devNameTextView", std::string(64, 'n')}},
         "宿主设备名称不能超过63个字符",
         "devNameTextView"},
        {"device name 62 and a surrogate pair",
         {{"devNameTextView", std::string(62, 'n') + "😀"}},
         "宿主设备名称不能超过63个字符",
         "devNameTextView"},
        {"port name 32",
         {{"portNameTextView", std::string(32, 'p')}},
         "端口名称不能超过31个字符",
         "portNameTextView"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh screen per row keeps fields typed by an earlier row from reaching this one.
        makeScreen();
        for (const auto& [id, text] : row.fields)
            type(id, text);
        // burningTextCheck returns false and shows exactly one alert for the first rule broken; an
        // accepted form shows none.
        const bool accepted = screen->burningTextCheck();
        EXPECT_EQ(accepted, row.message == nullptr);
        if (row.message) {
            ASSERT_EQ(ui.alerts().size(), 1u);
            EXPECT_EQ(ui.alerts()[0]->title(), "错误!");
            EXPECT_EQ(ui.alerts()[0]->message(), row.message);
            EXPECT_EQ(ui.alerts()[0]->buttonTitles(), std::vector<std::string>{"OK"});
        } else {
            EXPECT_TRUE(ui.alerts().empty());
        }
        // On rejection focus moves to the failing field; on acceptance it stays empty.
        EXPECT_EQ(screen->view().firstResponder(), row.focus);
        // The check never changes what the operator typed.
        for (const auto& [id, text] : row.fields)
            EXPECT_EQ(screen->view().text(id), text);
    }
}

TEST_F(BurnFormCheck, ValuesOfAnAcceptedForm) {
    type("ipAddrTextField", "10.1.2.3");
    type("tpid1TextField", " 100 ");
    type("tpid2TextField", "+33024");
    type("pevlanTextField", "0");
    type("cevlanTextField", "4094");
    ASSERT_TRUE(screen->burningTextCheck());
    EXPECT_EQ(screen->sent.ipAdd, 0x0A010203u);
    EXPECT_EQ(screen->sent.tpid1, 100u);
    EXPECT_EQ(screen->sent.tpid2, 33024u);
    EXPECT_EQ(screen->sent.pevlan, 0u);
    EXPECT_EQ(screen->sent.cevlan, 4094u);
    EXPECT_EQ(screen->formText.tpid1, " 100 ");
    EXPECT_TRUE(screen->formText.deviceName.empty());
}

TEST_F(BurnFormCheck, StopsAtTheFirstBadFieldLeavingLaterPropertiesAlone) {
    // Setting cevlan to 77 before the check shows whether the check writes fields after the one
    // that fails.
    screen->sent.cevlan = 77;
    screen->formText.cevlan = "77";
    type("tpid1TextField", "5");
    type("pevlanTextField", "5000");
    type("cevlanTextField", "1");
    EXPECT_FALSE(screen->burningTextCheck());
    EXPECT_EQ(screen->sent.tpid1, 5u);  // checked before the failing field
    // The failing field's text is stored even though its value is refused.
    EXPECT_EQ(screen->formText.pevlan, "5000");
    EXPECT_EQ(screen->sent.cevlan, 77u);  // after it: untouched
    EXPECT_EQ(screen->formText.cevlan, "77");
}

}  // namespace
}  // namespace amfield
