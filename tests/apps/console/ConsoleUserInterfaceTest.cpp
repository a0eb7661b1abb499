// The terminal front end in process: what it prints for each interface operation, the modality
// of the overlay and the alerts, the burn form's field names, and the waits of a script.
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>
#include <vector>

#include "apps/console/ConsoleCommandInterpreter.h"
#include "apps/console/ConsoleUserInterface.h"
#include "transport/AsioMainQueue.h"

namespace amfield {
namespace {

using namespace std::chrono_literals;

// Builds an Element with only its id, kind and text set. Tests set columns, rows or role on the
// copy themselves.
Element element(std::string id, ElementKind kind, std::string text = {}) {
    Element e;
    e.id = std::move(id);
    e.kind = kind;
    e.text = std::move(text);
    return e;
}

// Records every press and alert answer it receives and counts overlay-hidden reports. Tests can
// then check what reached the screen and whether it arrived synchronously or only after the queue
// ran.
class FakeScreen : public ViewController, public ProgressOverlayDelegate, public AlertViewDelegate {
public:
    FakeScreen() : ViewController("FakeScreen") {}

    // These three elements fix the listing the tests expect: goButton is numbered 1, the field
    // carries the alias "ip", and the two-line text view prints as two "|" lines.
    void viewDidLoad() override {
        view().setTitle("Fake");
        view().add(element("goButton", ElementKind::Button, "Go"));
        view().add(element("ipAddrTextField", ElementKind::TextField)).alias = "ip";
        view().add(element("logTextView", ElementKind::TextView, "a\nb"));
    }
    void buttonPressed(const std::string& id) override {
        presses.push_back(id);
        // onPress lets a test act from inside the screen's own button callback, as a real screen
        // would.
        if (onPress)
            onPress();
    }
    void hudWasHidden(ProgressOverlay&) override { ++hiddenReports; }
    void alertViewClickedButtonAtIndex(AlertView& alert, int index) override {
        answers.push_back(alert.title() + ":" + std::to_string(index));
    }

    std::vector<std::string> presses;
    std::vector<std::string> answers;
    std::function<void()> onPress;
    int hiddenReports = 0;
};

class ConsoleUserInterfaceTest : public ::testing::Test {
protected:
    // Setting the root screen prints its own lines. They are discarded here, so each test starts
    // from empty output.
    void SetUp() override {
        ui.navigation().setRootViewController(screen);
        takeLines();
    }

    // The lines printed since the last call.
    std::vector<std::string> takeLines() {
        std::vector<std::string> lines;
        // Reads the whole buffer, then empties it. getline also returns a final piece that has no
        // line break.
        std::istringstream text(out.str());
        for (std::string line; std::getline(text, line);)
            lines.push_back(line);
        out.str("");
        return lines;
    }
    // Runs the queue for 20 ms, so posted redraws, overlay announcements and delegate calls take
    // place.
    void drain() { queue.runFor(20ms); }

    // Members are built in declaration order, so queue and out exist before ui, which is given
    // both.
    AsioMainQueue queue;
    std::ostringstream out;
    ConsoleUserInterface ui{queue, out};
    std::shared_ptr<FakeScreen> screen = std::make_shared<FakeScreen>();
};

// The expected rows show how progressText behaves. The percent is cut down, not rounded: 3/7 is
// 42.86 and shows 42, and 6/7 shows 85. Yet 0.29f, stored just under 0.29, must still show 29.
// Sevenths are cut down too, so 0.29 × 7 = 2.03 gives 2. Values outside 0..1 are clamped.
TEST(ConsoleProgressText, ShowsSeventhsAndWholePercent) {
    struct Row {
        const char* name;
        float progress;
        const char* text;
    };
    const Row rows[] = {
        {"start", 0.0f, "0/7 (0%)"},        {"one", 1 / 7.0f, "1/7 (14%)"},
        {"three", 3 / 7.0f, "3/7 (42%)"},   {"six", 6 / 7.0f, "6/7 (85%)"},
        {"done", 7 / 7.0f, "7/7 (100%)"},   {"float below 29", 0.29f, "2/7 (29%)"},
        {"beyond one", 1.5f, "7/7 (100%)"}, {"negative", -0.5f, "0/7 (0%)"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(ConsoleUserInterface::progressText(row.progress), row.text) << row.name;
}

TEST_F(ConsoleUserInterfaceTest, ListsTheScreenWithItsNumberedButtonsAndFields) {
    ui.show();
    EXPECT_EQ(takeLines(), (std::vector<std::string>{
                               R"(screen: FakeScreen "Fake")",
                               R"(  1) goButton "Go")",
                               R"(  - field ipAddrTextField (ip) "")",
                               "  - text logTextView",
                               "      | a",
                               "      | b",
                           }));
    // One redraw that changes several things reads as one set of lines, after the task.
    screen->view().setEnabled("goButton", false);
    screen->view().setText("goButton", "Gone");
    screen->view().setNeedsDisplay();
    // Nothing is printed until the queue runs. The three changes then come out as one line.
    EXPECT_TRUE(takeLines().empty());
    drain();
    EXPECT_EQ(takeLines(), std::vector<std::string>{R"(button: goButton "Gone" (disabled))"});
    // "1" is goButton's number from the listing. A disabled button refuses the press, and nothing
    // reaches the screen.
    EXPECT_FALSE(ui.press("1"));
    EXPECT_EQ(takeLines(), std::vector<std::string>{"refused: press goButton: it is disabled"});
    EXPECT_TRUE(screen->presses.empty());
}

TEST_F(ConsoleUserInterfaceTest, ATableIsListedRowByRowWithItsMarkedRowsSetApart) {
    Element table = element("checkTable", ElementKind::Table);
    table.columns = {"Device", "Check", "Fails"};
    table.rows = {{{"CPU", "cpu-usage", "0"}, false}, {{"MEM", "memory", "3"}, true}};
    screen->view().add(table);
    // Adding the table prints its own event lines. They are cleared, so only the fresh listing is
    // checked.
    drain();
    takeLines();
    ui.show();
    const auto listing = takeLines();
    // Only the last three lines are compared, because the button, field and text lines come first.
    ASSERT_GE(listing.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(listing.end() - 3, listing.end()),
              (std::vector<std::string>{
                  "  - table checkTable: Device | Check | Fails",
                  "      | CPU | cpu-usage | 0",
                  "      ! MEM | memory | 3",
              }));
    // A change of its rows is printed as the table's event lines.
    screen->view().setTable("checkTable", {"Device", "Check", "Fails"},
                            {{{"CPU", "cpu-usage", "2"}, true}});
    drain();
    EXPECT_EQ(takeLines(), (std::vector<std::string>{
                               "table: checkTable: Device | Check | Fails",
                               "  ! CPU | cpu-usage | 2",
                           }));
}

TEST_F(ConsoleUserInterfaceTest, ASwitchIsListedWithItsStateAndPressedAsAButton) {
    Element toggle = element("autoSwitch", ElementKind::Button, "Auto burn: off");
    toggle.role = ElementRole::Switch;
    screen->view().add(toggle);
    drain();
    takeLines();
    ui.show();
    const auto listing = takeLines();
    ASSERT_GE(listing.size(), 1u);
    // The switch is the second pressable element, so it is numbered 2. Its value 0 shows as "off".
    EXPECT_EQ(listing.back(), R"(  2) switch autoSwitch "Auto burn: off" (off))");

    // The screen turns it over when it is pressed: one line with the new state.
    screen->onPress = [&] {
        screen->view().setText("autoSwitch", "Auto burn: on");
        screen->view().setValue("autoSwitch", 1);
    };
    // The press reaches the screen synchronously, since presses is checked before any drain. The
    // printed lines appear only after the queue runs.
    EXPECT_TRUE(ui.press("2"));
    EXPECT_EQ(screen->presses, std::vector<std::string>{"autoSwitch"});
    drain();
    EXPECT_EQ(takeLines(), (std::vector<std::string>{
                               "pressed: autoSwitch",
                               R"(switch: autoSwitch "Auto burn: on" (on))",
                           }));
    // Its state alone changing is a change; so is its being disabled.
    screen->view().setValue("autoSwitch", 0);
    drain();
    screen->view().setEnabled("autoSwitch", false);
    drain();
    EXPECT_EQ(takeLines(), (std::vector<std::string>{
                               R"(switch: autoSwitch "Auto burn: on" (off))",
                               R"(switch: autoSwitch "Auto burn: on" (off, disabled))",
                           }));
}
TEST_F(ConsoleUserInterfaceTest, OverlayIsAnnouncedAsConfiguredAndTakesEveryTouch) {
    auto hud = ui.showHUDAddedToNavigationView(true);
    hud->setMode(ProgressOverlay::Mode::DeterminateHorizontalBar);
    hud->setLabelText("Burning");
    hud->setDelegate(screen);
    hud->setProgress(0);
    EXPECT_TRUE(takeLines().empty());  // the screen has not finished setting it up yet

    // While the overlay is up, the refusals are printed at once. The overlay's own announcement
    // waits for the queue, which is why the refusals come first in the output below.
    EXPECT_FALSE(ui.press("goButton"));
    EXPECT_FALSE(ui.setField("ip", "1.2.3.4"));
    EXPECT_TRUE(screen->presses.empty());
    EXPECT_EQ(screen->view().text("ipAddrTextField"), "");
    drain();
    // Repeating the same progress prints one line, and hiding twice gives one "hidden" line and
    // one delegate report.
    hud->setProgress(3 / 7.0f);
    hud->setProgress(3 / 7.0f);
    hud->hide(true);
    hud->hide(true);
    EXPECT_EQ(screen->hiddenReports, 0);  // only once the overlay is gone
    EXPECT_TRUE(ui.overlayShown());
    drain();
    EXPECT_EQ(screen->hiddenReports, 1);
    EXPECT_FALSE(ui.overlayShown());
    EXPECT_EQ(takeLines(), (std::vector<std::string>{
                               "refused: press goButton: the progress overlay covers the screen",
                               "refused: set ip: the progress overlay covers the screen",
                               "overlay: Burning 0/7 (0%)",
                               "progress: 3/7 (42%)",
                               "hidden",
                           }));
    // Once the overlay is gone, pressing by id works again.
    EXPECT_TRUE(ui.press("goButton"));
    EXPECT_EQ(screen->presses, std::vector<std::string>{"goButton"});
}

TEST_F(ConsoleUserInterfaceTest, AlertsComeToTheFrontInTheOrderRaisedAndReachTheScreenLater) {
    // The cancel button NO has index 0 and YES has index 1, which is what "answer 0..1" lists.
    ui.showAlert(std::make_shared<AlertView>("WARNING", "Sure?", screen, "NO",
                                             std::vector<std::string>{"YES"}));
    ui.showAlertWithTitle("OK", "Done");
    // The second waits behind the first.
    EXPECT_EQ(takeLines(), (std::vector<std::string>{
                               "alert: WARNING / Sure?",
                               "  [0] NO",
                               "  [1] YES",
                               "  > answer 0..1",
                           }));
    EXPECT_FALSE(ui.press("goButton"));  // an alert is modal
    // An index out of range is refused, and the alert stays in front.
    EXPECT_FALSE(ui.answerAlert(2));
    EXPECT_FALSE(ui.ok());  // the alert in front has no OK
    EXPECT_TRUE(ui.answerAlert(1));
    // The answer reaches the screen's delegate only through the queue.
    EXPECT_TRUE(screen->answers.empty());
    drain();
    EXPECT_EQ(screen->answers, std::vector<std::string>{"WARNING:1"});
    // ok answers the second alert, whose only button OK is index 0.
    EXPECT_TRUE(ui.ok());
    EXPECT_FALSE(ui.alertOpen());
    EXPECT_EQ(takeLines(), (std::vector<std::string>{
                               "refused: press goButton: an alert is open (answer N or ok first)",
                               "refused: answer 2: the alert has buttons 0..1",
                               "refused: ok: the alert has no OK button (answer N)",
                               "answered: [1] YES (WARNING)",
                               "alert: OK / Done",
                               "  [0] OK",
                               "answered: [0] OK (OK)",
                           }));

    // A dialog raised behind an alert is shown once the alert is answered.
    ui.showAlertWithTitle("OK", "Burn Succeed!");
    // The dialog waits behind the alert and opens only when ok closes the alert.
    ui.showResultDialog(std::make_shared<ResultDialogView>("Basic Info", "IP Address: \nTPID1: 1"));
    EXPECT_FALSE(ui.dialogOpen());
    EXPECT_TRUE(ui.ok());
    EXPECT_TRUE(ui.dialogOpen());
    // With a result dialog in front, answer is refused. ok is the way to close the dialog.
    EXPECT_FALSE(ui.answerAlert(0));
    EXPECT_TRUE(ui.ok());
    EXPECT_FALSE(ui.dialogOpen());
    EXPECT_EQ(takeLines(), (std::vector<std::string>{
                               "alert: OK / Burn Succeed!",
                               "  [0] OK",
                               "answered: [0] OK (OK)",
                               "dialog: Basic Info",
                               "  | IP Address: ",
                               "  | TPID1: 1",
                               "  [0] OK",
                               "refused: answer: a result dialog is in front (ok closes it)",
                               "closed: Basic Info",
                           }));
}

TEST_F(ConsoleUserInterfaceTest, FieldsAreSetByIdOrAliasAndReadOnlyTextIsRefused) {
    // The value is kept exactly as typed, leading space included. The alias matches in any letter
    // case.
    EXPECT_TRUE(ui.setField("ip", " 10.0.0.1"));
    EXPECT_TRUE(ui.setField("IP", " 10.0.0.1"));  // an alias in any case
    EXPECT_TRUE(ui.setField("ipAddrTextField", "10.0.0.2"));
    // A text view is not a field, so setting it is refused with the same message as an unknown id.
    EXPECT_FALSE(ui.setField("logTextView", "x"));
    EXPECT_FALSE(ui.setField("devname", "AM-1"));  // not on this screen
    EXPECT_EQ(screen->view().text("ipAddrTextField"), "10.0.0.2");
    drain();  // an operator's edit is not echoed back as a change
    EXPECT_EQ(takeLines(), (std::vector<std::string>{
                               R"(field: ipAddrTextField " 10.0.0.1")",
                               R"(field: ipAddrTextField " 10.0.0.1")",
                               R"(field: ipAddrTextField "10.0.0.2")",
                               "refused: set logTextView: no field logTextView on this screen",
                               "refused: set devname: no field devname on this screen",
                           }));
}

TEST_F(ConsoleUserInterfaceTest, APressReachesOnlyTheScreenInFrontWhenItArrives) {
    // The first press opens another screen; the second, typed before the operator saw it, is
    // resolved on the screen then in front and never reaches the first one again.
    auto next = std::make_shared<FakeScreen>();
    // The push inside the first press's handler makes `next` the front screen before the second
    // press is resolved.
    screen->onPress = [this, next] { ui.navigation().pushViewController(next, true); };
    EXPECT_TRUE(ui.press("goButton"));
    EXPECT_TRUE(ui.press("goButton"));
    EXPECT_EQ(screen->presses, std::vector<std::string>{"goButton"});
    EXPECT_EQ(next->presses, std::vector<std::string>{"goButton"});
    EXPECT_EQ(ui.navigation().viewControllers().size(), 2u);
}

class ConsoleCommandInterpreterTest : public ConsoleUserInterfaceTest {
protected:
    bool runUntilFinished() {
        // Runs the queue until the script has finished or 2 s pass, and reports whether it
        // finished.
        return queue.runUntil([this] { return interpreter.isFinished(); }, 2s);
    }
    ConsoleCommandInterpreter interpreter{queue, ui, [] {}};
};

TEST_F(ConsoleCommandInterpreterTest, WaitReleasedByAnEventLetsTheNextLineRunLater) {
    // The lines after the wait are held until an alert appears. Then "answer 1" answers it and the
    // ip field is set.
    interpreter.lineReceived("wait alert 5");
    interpreter.lineReceived("answer 1");
    interpreter.lineReceived("ip=1.1.1.1");
    // The alert is raised from a queued task, so it appears only after the wait is in place.
    queue.post([this] {
        ui.showAlert(std::make_shared<AlertView>("WARNING", "Sure?", screen, "NO",
                                                 std::vector<std::string>{"YES"}));
        // The held lines never run inside the screen's own call.
        EXPECT_TRUE(ui.alertOpen());
    });
    // End of input does not finish the script while held lines remain.
    interpreter.endOfInput();
    ASSERT_TRUE(runUntilFinished());
    drain();
    EXPECT_EQ(screen->answers, std::vector<std::string>{"WARNING:1"});
    EXPECT_EQ(screen->view().text("ipAddrTextField"), "1.1.1.1");
    EXPECT_EQ(interpreter.exitStatus(), 0);
}

TEST_F(ConsoleCommandInterpreterTest, WaitThatRunsOutIsReportedAndTheScriptGoesOn) {
    // The 0.05 s wait runs out and is reported, and the script goes on. The screen wait is already
    // met and prints nothing, and the unknown command is reported as an error.
    interpreter.lineReceived("wait text goButton Stop 0.05");
    interpreter.lineReceived("wait screen FakeScreen");
    interpreter.lineReceived("frobnicate");
    interpreter.lineReceived("echo after");
    interpreter.endOfInput();
    ASSERT_TRUE(runUntilFinished());
    EXPECT_EQ(takeLines(), (std::vector<std::string>{
                               R"(timeout: wait text goButton "Stop" (0.05 s))",
                               R"(error: unknown command "frobnicate" (help lists the commands))",
                               "echo: after",
                           }));
    // After a timeout and an unknown command, the script's exit status is 1.
    EXPECT_EQ(interpreter.exitStatus(), 1);
}

// Finishing waits until the overlay goes: 50 ms of running is not enough, and hiding the overlay
// lets the script end with status 0.
TEST_F(ConsoleCommandInterpreterTest, EndOfInputWaitsForTheOverlayToGo) {
    auto hud = ui.showHUDAddedToNavigationView(true);
    hud->setLabelText("Getting basic info, waiting...");
    interpreter.endOfInput();
    queue.runFor(50ms);
    EXPECT_FALSE(interpreter.isFinished());
    hud->hide(true);
    ASSERT_TRUE(runUntilFinished());
    EXPECT_EQ(interpreter.exitStatus(), 0);
}

}  // namespace
}  // namespace amfield
