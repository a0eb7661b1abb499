// Self-check pages the emulator never sends: a last-page flag that is neither 0 nor 1, and a page
// that arrives after the read-out ended.
#include <gtest/gtest.h>

#include "link/Singleton.h"
#include "protocol/GlobalVariable.h"
#include "screens/AMCheckNodeViewController.h"
#include "screens/AMOtherFunctionViewController.h"
#include "tests/support/RecordingUserInterface.h"
#include "tests/support/SingletonForTests.h"
#include "transport/AsioMainQueue.h"

namespace amfield {
namespace {

// Head of a check-node page without records: tag 24, node count 0, the flag.
Bytes emptyPage(std::uint8_t lastPageFlag) {
    // The first two bytes are the tag, 0x0018 = 24; the flag sits at index 6, after the zeroed
    // node count, and one zero byte closes the head.
    return {0x00, 0x18, 0, 0, 0, 0, lastPageFlag, 0};
}

// Each test starts with the other-functions screen for AM 1 as the navigation root, with port 1
// online and CRC checking on.
class SelfCheckPage : public ::testing::Test {
protected:
    void SetUp() override {
        // Port state and CRC checking are set before the screen is created.
        SingletonForTests::port(env.singleton, 1).AM = kPortOnline;
        SingletonForTests::setCheckCrc(env.singleton, true);
        screen = AMOtherFunctionViewController::create(env);
        screen->setAMNumber(1);
        ui.navigation().setRootViewController(screen);
    }

    // Members initialise in declaration order, so the queue, the UI and the clock exist before env
    // is built from them.
    AsioMainQueue queue;
    RecordingUserInterface ui{queue};
    SystemClock clock;
    AppEnvironment env{queue, ui, clock};
    std::shared_ptr<AMOtherFunctionViewController> screen;
};

TEST_F(SelfCheckPage, FlagNeitherLastNorMoreEndsWithTheTagAlert) {
    ASSERT_TRUE(ui.press("AMCheckUIButton"));
    ASSERT_NE(ui.visibleOverlay(), nullptr);
    // Flag 0 asks for more pages and 1 ends the read-out, so 2 takes the error path: the overlay
    // closes and a single tag alert appears.
    screen->handleResponseBodyGetCheckNode(emptyPage(2), true);
    EXPECT_EQ(ui.visibleOverlay(), nullptr);
    ASSERT_EQ(ui.alerts().size(), 1u);
    EXPECT_EQ(ui.alerts()[0]->title(), "错误");
    EXPECT_EQ(ui.alerts()[0]->message(), "读AM自检结果的Tag错误!");

    // A page after the read-out ended neither asks for more nor opens the result.
    screen->handleResponseBodyGetCheckNode(emptyPage(1), true);
    // The stack still holds only the root screen, and no second alert was added.
    EXPECT_EQ(ui.stackKinds().size(), 1u);
    EXPECT_EQ(ui.alerts().size(), 1u);
}

TEST_F(SelfCheckPage, EmptyLastPageOpensAnEmptyResultAndStartsOverAtPageZero) {
    ASSERT_TRUE(ui.press("AMCheckUIButton"));
    screen->handleResponseBodyGetCheckNode(emptyPage(0), true);
    // A flag-0 page moves the page counter from 0 to 1 and keeps the overlay up.
    EXPECT_EQ(screen->CHECKNODENUM, 1u);
    EXPECT_NE(ui.visibleOverlay(), nullptr);
    // Flag 1 opens the result screen even though no record arrived.
    screen->handleResponseBodyGetCheckNode(emptyPage(1), true);
    EXPECT_EQ(ui.stackKinds(), (std::vector<std::string>{"AMOtherFunctionViewController",
                                                         "AMCheckNodeViewController"}));
    EXPECT_EQ(ui.top()->view().title, "AM1 Check Result");
    EXPECT_EQ(ui.top()->view().text(AMCheckNodeViewController::kSummaryLabel),
              "The AM reported no check.");
    EXPECT_TRUE(ui.top()->view().find(AMCheckNodeViewController::kTableId)->rows.empty());
    ASSERT_TRUE(ui.press(AMCheckNodeViewController::kDetailsButton));
    ASSERT_NE(ui.top()->view().find("checkNodeResultUITextView"), nullptr);
    EXPECT_EQ(ui.top()->view().text("checkNodeResultUITextView"), "");
    ui.navigation().popViewControllerAnimated(true);
    // Pressing again only after the overlay list empties keeps the next check from starting while
    // the old one is still on screen.
    ASSERT_TRUE(queue.runUntil([&] { return ui.overlaysShown().empty(); },
                               std::chrono::seconds(2)));  // the overlay has gone
    ASSERT_TRUE(ui.press("AMCheckUIButton"));
    // A new check starts over: the page counter is back at 0 and the collected text is empty.
    EXPECT_EQ(screen->CHECKNODENUM, 0u);
    EXPECT_EQ(screen->checkResult, "");
}

}  // namespace
}  // namespace amfield
