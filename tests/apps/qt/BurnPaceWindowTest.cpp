// The burn pace in the window: Setting > "One AM at a time" switches Burn plan and auto mode
// between three AMs at once and one after another at once, and is kept for the next start;
// --one-at-a-time sets it for one run without changing what is kept.
#include <QAbstractButton>
#include <QPushButton>

#include "apps/qt/BurnPaceSetting.h"
#include "tests/apps/qt/HandsetFixture.h"

namespace amfield {
namespace {

class BurnPaceWindow : public HandsetWindowTest {
protected:
    void adjustOptions(LaunchOptions& options) override { options.oneAtATime = optionGiven_; }
    void openSettings() {
        click(window().navigationBar()->rightButton());
        ASSERT_TRUE(waitForTop("SettingTableViewController"));
        ASSERT_TRUE(waitForSlide());
    }
    QString rowText() {
        auto* row = element<QAbstractButton>("oneAtATimeRow");
        return row ? row->text() : QString();
    }
    bool paceIs(bool oneAtATime) {
        AppEnvironment& env = app_->environment();
        return env.planBurn.oneAtATime == oneAtATime && env.autoBurn.oneAtATime == oneAtATime;
    }

    bool optionGiven_ = false;
};

TEST_F(BurnPaceWindow, TheSettingSwitchesThePaceAtOnceAndIsKept) {
    app_->launch();
    ASSERT_TRUE(waitFor([&] { return portsOnline(); }));
    EXPECT_TRUE(paceIs(false)) << "three AMs at once unless asked";
    openSettings();
    ASSERT_NE(element<QWidget>("oneAtATimeRow"), nullptr);
    EXPECT_EQ(rowText(), QStringLiteral("One AM at a time: off"));
    click(element<QWidget>("oneAtATimeRow"));
    ASSERT_TRUE(waitFor([&] { return paceIs(true); }));
    EXPECT_EQ(rowText(), QStringLiteral("One AM at a time: on"));
    EXPECT_TRUE(BurnPaceSetting(settingsFile()).oneAtATime());

    // Kept: the next start burns one at a time without the option.
    start();
    EXPECT_TRUE(paceIs(true));
    app_->launch();
    ASSERT_TRUE(waitFor([&] { return portsOnline(); }));
    openSettings();
    EXPECT_EQ(rowText(), QStringLiteral("One AM at a time: on"));
    click(element<QWidget>("oneAtATimeRow"));
    ASSERT_TRUE(waitFor([&] { return paceIs(false); }));
    EXPECT_FALSE(BurnPaceSetting(settingsFile()).oneAtATime());
}

TEST_F(BurnPaceWindow, TheOptionSetsThePaceForOneRunOnly) {
    optionGiven_ = true;
    start();
    app_->launch();
    EXPECT_TRUE(paceIs(true));
    EXPECT_FALSE(BurnPaceSetting(settingsFile()).oneAtATime()) << "nothing kept by the option";
}

}  // namespace
}  // namespace amfield
