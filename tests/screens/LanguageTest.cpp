// The three languages on the screens, against a scripted box: the AM state screen, a discovery
// failure, a refused form field and the link-failure alert read as the chosen language says, and
// the frames a burn sends are the same in every language.
#include <gtest/gtest.h>

#include "apps/common/LanguageCatalogues.h"
#include "screens/AMBurningViewController.h"
#include "tests/protocol/ReplyBodies.h"
#include "tests/support/HandsetOnScriptedBox.h"

namespace amfield::testing {
namespace {

// One row per language holding the exact texts each test compares against; name labels the test
// instance and language selects the catalogue.
struct LanguageTexts {
    const char* name;
    Language language;
    const char* amStateTitle;
    const char* settingButton;
    const char* port1Title;
    const char* port2Title;
    const char* onlineCaption;
    const char* formErrorTitle;
    const char* tpidRangeMessage;
    const char* okButton;
    const char* errorTitle;
    const char* linkLost;
    const char* reconnectButton;
    const char* esnCrcMessage;
};

// Original shows the English screen titles but keeps Chinese alert texts, so it shares the
// link-lost and ESN CRC messages with Chinese.
const LanguageTexts kLanguages[] = {
    {"Original", Language::Original, "AM State", "Setting", "PORT1 ESN: ESN-AM1", "PORT2 Offline",
     "AM ONLINE", "错误!", "VLANTYPE1长度为2bytes", "OK", "错误",
     "无法连接烧录器，请检查您的网络设置！", "重新连接烧录器",
     "查询ESN的应答报文的CRC校验失败, 请重新查询ESN!"},
    {"English", Language::English, "AM State", "Settings", "PORT1 ESN: ESN-AM1", "PORT2 Offline",
     "AM ONLINE", "Error!", "VLANTYPE1 is 2 bytes long (0 to 65535)", "OK", "Error",
     "Cannot connect to the burner box. Please check your network settings!",
     "Reconnect to the burner box",
     "The reply to the ESN query failed its CRC check. Please query the ESN again!"},
    {"Chinese", Language::Chinese, "AM状态", "设置", "端口1 ESN: ESN-AM1", "端口2 离线", "AM在线",
     "错误!", "VLANTYPE1长度为2字节（0~65535）", "确定", "错误",
     "无法连接烧录器，请检查您的网络设置！", "重新连接烧录器",
     "查询ESN的应答报文的CRC校验失败, 请重新查询ESN!"},
};

// gtest finds this overload and prints a failing parameter by its name rather than as raw struct
// bytes.
void PrintTo(const LanguageTexts& texts, std::ostream* os) {
    *os << texts.name;
}

// The handset in one language against a scripted box.
class InLanguage : public HandsetOnScriptedBox {
public:
    // gtest's TestBody is pure virtual; an empty body makes InLanguage concrete, so framesOfABurn
    // can build one directly. The using declarations below make the fixture's protected members
    // public for that caller.
    void TestBody() override {}

    void useLanguage(Language language) {
        // A fatal failure here returns only from useLanguage, so callers check it with
        // ASSERT_NO_FATAL_FAILURE; in SetUp it makes gtest skip the test body.
        auto load = loadTranslator(language, {AMFIELD_BUILD_LOCALEDIR});
        ASSERT_TRUE(load.translator) << load.error;
        handset.setLanguage(language, *load.translator);
    }
    using HandsetOnScriptedBox::discoverPort1;
    using HandsetOnScriptedBox::openPort1BurnScreen;
    using HandsetOnScriptedBox::peer;
    using HandsetOnScriptedBox::SetUp;
    using HandsetOnScriptedBox::start;
    using HandsetOnScriptedBox::TearDown;
    using HandsetOnScriptedBox::ui;
    using HandsetOnScriptedBox::waitForKind;
};

class Languages : public InLanguage, public ::testing::WithParamInterface<LanguageTexts> {
protected:
    void SetUp() override {
        InLanguage::SetUp();
        // The language is set in SetUp, before start(), so the first screen already appears in it.
        useLanguage(GetParam().language);
    }
};

TEST_P(Languages, AMStateScreen) {
    const LanguageTexts& t = GetParam();
    start();
    EXPECT_EQ(rootView().title, t.amStateTitle);
    EXPECT_EQ(rootView().rightBarButtonTitle, t.settingButton);
    discoverPort1();
    EXPECT_EQ(rootView().text("am1Button"), t.port1Title);
    EXPECT_EQ(rootView().find("am1Button")->caption, t.onlineCaption);
    EXPECT_EQ(rootView().text("am2Button"), t.port2Title);
    EXPECT_TRUE(ui.alerts().empty());
}

TEST_P(Languages, DiscoveryFailure) {
    const LanguageTexts& t = GetParam();
    start();
    deliver(amStateReply(0, 0, 1, 1));
    ASSERT_TRUE(waitForKind("box:23@1"));
    Bytes reply = esnReply(1, "ESN-AM1");
    reply[18] ^= 0xFF;  // the box message header's CRC
    deliver(reply);
    // Corrupting the CRC leads to exactly one alert, in the chosen language, with a single OK
    // button.
    ASSERT_EQ(ui.alerts().size(), 1u);
    EXPECT_EQ(ui.alerts()[0]->title(), t.errorTitle);
    EXPECT_EQ(ui.alerts()[0]->message(), t.esnCrcMessage);
    EXPECT_EQ(ui.alerts()[0]->buttonTitles(), std::vector<std::string>{t.okButton});
}

TEST_P(Languages, RefusedFormField) {
    const LanguageTexts& t = GetParam();
    start();
    ASSERT_NO_FATAL_FAILURE(openPort1BurnScreen());
    // The count is taken before the press, so the check at the end sees only frames caused by this
    // press.
    const int burnsBefore = count("box:88@1");
    // 65536 is one past the two-byte range 0 to 65535, so the field is refused and no burn starts.
    ASSERT_TRUE(ui.type("tpid1TextField", "65536"));
    ASSERT_TRUE(ui.press("burningButton"));
    ASSERT_EQ(ui.openAlerts().size(), 1u);
    const auto alert = ui.openAlerts().front();
    EXPECT_EQ(alert->title(), t.formErrorTitle);
    EXPECT_EQ(alert->message(), t.tpidRangeMessage);
    EXPECT_EQ(alert->buttonTitles(), std::vector<std::string>{t.okButton});
    // The refused field takes focus again.
    EXPECT_EQ(ui.top()->view().firstResponder(), "tpid1TextField");
    EXPECT_EQ(count("box:88@1"), burnsBefore) << "no IP burn request, the first of a burn";
}

TEST_P(Languages, LinkFailureAlert) {
    const LanguageTexts& t = GetParam();
    start();
    // Closing the peer's connection is what raises the link-failure alert.
    peer.closeConnection();
    ASSERT_TRUE(waitFor([&] { return !ui.openAlerts().empty(); }));
    const auto alert = ui.openAlerts().front();
    EXPECT_EQ(alert->title(), t.errorTitle);
    EXPECT_EQ(alert->message(), t.linkLost);
    EXPECT_EQ(alert->buttonTitles(), std::vector<std::string>{t.reconnectButton});
    ASSERT_TRUE(ui.answerAlert(0));
    // A second connection to the peer shows that the reconnect button worked.
    EXPECT_TRUE(waitFor([&] { return peer.connections() == 2; })) << "its button reconnects";
}

// Instances are named after the row's name, for example Screens/Languages.AMStateScreen/English.
INSTANTIATE_TEST_SUITE_P(Screens, Languages, ::testing::ValuesIn(kLanguages),
                         [](const auto& info) { return std::string(info.param.name); });

// Everything the handset wrote, from the connection to the end of a burn, with the same input in
// each language.
std::vector<Bytes> framesOfABurn(Language language) {
    // gtest does not run this fixture, so SetUp and TearDown are called by hand around the run.
    InLanguage run;
    run.SetUp();
    std::vector<Bytes> frames;
    // A fatal ASSERT returns only from this lambda, so TearDown still runs and frames stays empty
    // on failure.
    [&] {
        ASSERT_NO_FATAL_FAILURE(run.useLanguage(language));
        ASSERT_NO_FATAL_FAILURE(run.start());
        ASSERT_NO_FATAL_FAILURE(run.openPort1BurnScreen());
        const std::pair<const char*, const char*> typed[] = {
            {"ipAddrTextField", "192.168.1.20"}, {"tpid1TextField", "100"},
            {"pevlanTextField", "300"},          {"cevlanTextField", "4094"},
            {"devNameTextView", "AM-ONE"},       {"portNameTextView", "GE0/0/9"}};
        for (const auto& [field, text] : typed)
            ASSERT_TRUE(run.ui.type(field, text));
        ASSERT_TRUE(run.ui.press("burningButton"));
        ASSERT_TRUE(run.waitForKind("box:84@1")) << "the port name is the last item burned";
        // Every frame the peer received from connecting through the last burn item, in order.
        frames = run.peer.frames();
    }();
    run.TearDown();
    return frames;
}

TEST(LanguagesOnTheWire, ABurnSendsTheSameFramesInEveryLanguage) {
    const std::vector<Bytes> original = framesOfABurn(Language::Original);
    // Without this check, two empty runs would compare equal and pass.
    ASSERT_FALSE(original.empty());
    EXPECT_EQ(framesOfABurn(Language::English), original);
    EXPECT_EQ(framesOfABurn(Language::Chinese), original);
}

}  // namespace
}  // namespace amfield::testing
