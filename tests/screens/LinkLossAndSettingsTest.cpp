// A lost link on every screen leads through the alert back to the AM state screen, which reports
// it and reconnects; the settings, help and about pages lie on top without taking the link.
#include <gtest/gtest.h>

#include "link/Singleton.h"
#include "screens/AMBurningViewController.h"
#include "screens/AMCheckNodeViewController.h"
#include "screens/AMOtherFunctionViewController.h"
#include "screens/AbhoutViewController.h"
#include "screens/HelpViewController.h"
#include "screens/SettingTableViewController.h"
#include "tests/support/HandsetOnEmulator.h"

namespace amfield::testing {
namespace {

// Message of the alert a dropped link raises; the test waits for it by text and, away from the
// root, counts two copies of it.
constexpr const char* kLinkLost = "无法连接烧录器，请检查您的网络设置！";

// One case of the LinkLoss suite: where the handset stands when the link drops, and what the
// screen must look like there before and after the drop.
struct Place {
    const char* name;
    // Brings the handset to the place; false when it could not.
    bool (*reach)(HandsetOnEmulator& h);
    // Kind name the top controller must report, compared with ui.top()->kind() once the place is
    // reached and again once the alert is up.
    const char* topKind;
    // Whether a progress overlay must be showing at the place before the cut; after the cut no
    // case may leave one visible.
    bool overlayShown;
};

// Makes the fixture's protected helpers public, because the reach functions get only a
// HandsetOnEmulator& and reach them through a static_cast to LinkLoss.
class LinkLoss : public HandsetOnEmulator, public ::testing::WithParamInterface<Place> {
public:
    using HandsetOnEmulator::openPort;
    using HandsetOnEmulator::runUntil;
    using HandsetOnEmulator::top;
    using HandsetOnEmulator::ui;
    // The reach functions chain this with &&, so a controller that never comes to the top makes
    // reach return false and the test stops at its ASSERT.
    template <typename T>
    bool reached() {
        return waitForTop<T>();
    }
    // From now on the box drops every reply of this code, so a request that waits for one stays
    // pending with its overlay up.
    void dropReply(int code) { box.setReplyFault(code, {emulator::ReplyFault::Kind::Drop}); }
};

// The burn screen, once its form holds the AM's current values (Burn is taken from then on).
bool openBurn(HandsetOnEmulator& h) {
    // The cast holds because the object passed in is always the running LinkLoss fixture, from
    // place.reach(*this).
    auto& t = static_cast<LinkLoss&>(h);
    return t.openPort(1) && t.ui.press("burningButton") && t.reached<AMBurningViewController>() &&
           t.runUntil([&t] {
               auto burn = t.top<AMBurningViewController>();
               return burn && burn->formFilled();
           });
}

// Every place the link-loss test starts from; the instantiation names each case by its name field.
// AMStateScreen needs no step because the app starts there.
const Place kPlaces[] = {
    {"AMStateScreen", [](HandsetOnEmulator&) { return true; }, "AMStateInfoViewController", false},
    {"OtherFunctionScreen",
     [](HandsetOnEmulator& h) { return static_cast<LinkLoss&>(h).openPort(1); },
     "AMOtherFunctionViewController", false},
    {"QueryInProgress",
     [](HandsetOnEmulator& h) {
         auto& t = static_cast<LinkLoss&>(h);
         // Set before the press, so the query's overlay is still up when the link is cut, as
         // overlayShown true demands.
         t.dropReply(24);
         return t.openPort(1) && t.ui.press("AMElabelUIButton");
     },
     "AMOtherFunctionViewController", true},
    {"CheckResultOverOtherFunctions",
     [](HandsetOnEmulator& h) {
         auto& t = static_cast<LinkLoss&>(h);
         return t.openPort(1) && t.ui.press("AMCheckUIButton") &&
                t.reached<AMCheckNodeViewController>();
     },
     "AMCheckNodeViewController", false},
    {"BurnScreen", openBurn, "AMBurningViewController", false},
    {"BurnInProgress",
     [](HandsetOnEmulator& h) {
         auto& t = static_cast<LinkLoss&>(h);
         // Set before openBurn, so the burn started below is still waiting, with its overlay up,
         // at the moment of the cut.
         t.dropReply(89);
         if (!openBurn(h))
             return false;
         t.ui.type("ipAddrTextField", "10.0.0.1");  // not all empty: no confirmation
         return t.ui.press("burningButton");
     },
     "AMBurningViewController", true},
    {"HelpOverBurn",
     [](HandsetOnEmulator& h) {
         auto& t = static_cast<LinkLoss&>(h);
         // Stack here: root, other functions, burn, settings, help, so the alert's answer must
         // unwind several screens to reach the root.
         return openBurn(h) && t.ui.press("Setting") && t.ui.press("helpRow") &&
                t.reached<HelpViewController>();
     },
     "HelpViewController", false},
};

TEST_P(LinkLoss, AlertLeadsBackToTheRootWhichReportsAndReconnects) {
    const Place& place = GetParam();
    ASSERT_TRUE(startApp());
    ASSERT_TRUE(place.reach(*this));
    ASSERT_EQ(ui.top()->kind(), place.topKind);
    EXPECT_EQ(ui.visibleOverlay() != nullptr, place.overlayShown);
    // Taken before the drop: a reconnect is proven by exactly one more box session than this.
    const std::size_t sessions = box.sessionIds().size();
    const std::size_t alertsBefore = ui.alerts().size();

    // Closes the stream at once; this is the loss every place must survive.
    box.injectStreamFault(emulator::StreamFault::CloseNow);
    ASSERT_TRUE(waitForAlert(kLinkLost));
    ASSERT_EQ(ui.alerts().size(), alertsBefore + 1);
    EXPECT_EQ(lastAlert()->title(), "错误");
    EXPECT_EQ(lastAlert()->buttonTitles(), std::vector<std::string>{"重新连接烧录器"});
    // The drop lifts any overlay, including the ones QueryInProgress and BurnInProgress left
    // waiting.
    EXPECT_EQ(ui.visibleOverlay(), nullptr);
    EXPECT_EQ(ui.top()->kind(), place.topKind);  // the alert shows over whatever is on top

    ASSERT_TRUE(ui.answerAlert(0));
    // At the root the single answer reconnects directly; anywhere else the answer first unwinds to
    // the root, which raises its own copy of the alert, so the count must reach 2 before its
    // button is pressed.
    if (std::string(place.topKind) != "AMStateInfoViewController") {
        // Back at the root, which reports the failure itself; its button reconnects.
        ASSERT_TRUE(runUntil([&] { return alertCount(kLinkLost) == 2; }));
        EXPECT_EQ(ui.stackKinds(), std::vector<std::string>{"AMStateInfoViewController"});
        EXPECT_FALSE(env.isNetworkOffFromInfoOrBurn);
        ASSERT_TRUE(ui.answerAlert(0));
    }
    // One new session plus am1Button enabled again mark the finished reconnect; the button's ESN
    // text then shows discovery ran again.
    ASSERT_TRUE(runUntil([&] {
        return box.sessionIds().size() == sessions + 1 && root()->view().isEnabled("am1Button");
    }));
    EXPECT_EQ(root()->view().text("am1Button"), "PORT1 ESN: ESN-AM1-0001");
    // No alert may stay open once the reconnect is done, in any case.
    EXPECT_TRUE(ui.openAlerts().empty());
}

INSTANTIATE_TEST_SUITE_P(EveryScreen, LinkLoss, ::testing::ValuesIn(kPlaces),
                         [](const auto& info) { return std::string(info.param.name); });

class SettingsPages : public HandsetOnEmulator {};

TEST_F(SettingsPages, AboutAndHelpOverTheBurnScreenLeaveItsFormAlone) {
    ASSERT_TRUE(startApp());
    ASSERT_TRUE(openPort(1));
    ASSERT_TRUE(ui.press("burningButton"));
    ASSERT_TRUE(waitForTop<AMBurningViewController>());
    auto burn = top<AMBurningViewController>();
    // Typing only after the AM's value arrived means the later refresh from the AM, when the pages
    // close, must keep the typed 100.
    ASSERT_TRUE(runUntil([&] { return burn->view().text("tpid1TextField") == "33024"; }));
    ui.type("tpid1TextField", "100");

    ASSERT_TRUE(ui.press("Setting"));
    auto settings = top<SettingTableViewController>();
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->view().title, "Setting");
    EXPECT_FALSE(settings->view().rightBarButtonTitle.has_value());
    // Exactly three rows, in the order Help, About, Records.
    ASSERT_EQ(settings->view().elements().size(), 3u);
    EXPECT_EQ(settings->view().elements()[0].kind, ElementKind::Row);
    EXPECT_EQ(settings->view().elements()[0].text, "Help");
    EXPECT_EQ(settings->view().elements()[1].text, "About");
    EXPECT_EQ(settings->view().elements()[2].text, "Records");

    ASSERT_TRUE(ui.press("aboutRow"));
    auto about = top<AbhoutViewController>();
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(about->view().text("aboutImageView"), "logo.png");
    EXPECT_EQ(about->view().text("versionLabel"), "iPhone v1.0.0 build 1");
    // Pops About back to the settings page, so the direct rowSelected(0) below picks Help, the
    // first row.
    ui.navigation().popViewControllerAnimated(true);

    settings->rowSelected(0);
    auto help = top<HelpViewController>();
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->view().title, "帮助");
    const Element* text = help->view().find(HelpViewController::kTextViewId);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->kind, ElementKind::TextView);
    EXPECT_NE(text->text.find("重新连接烧录器"), std::string::npos);
    EXPECT_TRUE(text->bodyFont);
    ui.navigation().popViewControllerAnimated(true);
    // The first pop leaves Help, the second leaves settings, so the burn screen is on top again.
    ui.navigation().popViewControllerAnimated(true);

    ASSERT_EQ(ui.top(), burn);
    ASSERT_TRUE(runUntil([&] { return burn->formFilled(); })) << "the form's refresh from the AM";
    // The form refresh ran (formFilled above) yet TPID1 keeps the operator's 100, while untouched
    // fields such as the IP hold the AM's values.
    EXPECT_EQ(burn->view().text("tpid1TextField"), "100");
    EXPECT_EQ(burn->view().text("ipAddrTextField"), "192.168.1.11");
    EXPECT_TRUE(ui.alerts().empty());
}

TEST_F(SettingsPages, EveryScreenWithANavigationBarOpensTheSettings) {
    ASSERT_TRUE(startApp());
    ASSERT_TRUE(ui.press("Setting"));
    EXPECT_NE(top<SettingTableViewController>(), nullptr);
    // Back to the root first, so the settings page is opened again from a screen deeper in the
    // stack.
    ui.navigation().popToRootViewControllerAnimated(true);
    ASSERT_TRUE(openPort(1));
    ASSERT_TRUE(ui.press("AMCheckUIButton"));
    ASSERT_TRUE(waitForTop<AMCheckNodeViewController>());
    ASSERT_TRUE(ui.press("Setting"));
    EXPECT_NE(top<SettingTableViewController>(), nullptr);
    // Settings is pushed onto the existing stack rather than replacing it.
    EXPECT_EQ(ui.stackKinds(), (std::vector<std::string>{
                                   "AMStateInfoViewController", "AMOtherFunctionViewController",
                                   "AMCheckNodeViewController", "SettingTableViewController"}));
}

}  // namespace
}  // namespace amfield::testing
