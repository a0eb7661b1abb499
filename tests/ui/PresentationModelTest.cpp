// The presentation model every front end draws: alerts and dialogs one at a time in the order
// raised, and which of the operator's inputs are taken (only the screen in front, never under an
// open modal, never where an overlay covers). Driven through the recording front end, which adds
// nothing to these rules.
#include <gtest/gtest.h>

#include "tests/support/ManualMainQueue.h"
#include "tests/support/RecordingUserInterface.h"

namespace amfield {
namespace {

using Outcome = PresentationModel::Outcome;

// A screen that records each input delivered to it as a string, so the tests can check which
// presses, bar taps, alert answers and overlay hides reached it, and in what order.
class FakeScreen : public ViewController, public AlertViewDelegate, public ProgressOverlayDelegate {
public:
    explicit FakeScreen(std::string kind) : ViewController(std::move(kind)) {}
    // Builds an enabled button, a disabled copy of it under another id and a text field, plus a
    // right bar button titled "Setting", so the tests can address each case by id.
    void viewDidLoad() override {
        view().rightBarButtonTitle = "Setting";
        Element go;
        go.id = "goButton";
        go.kind = ElementKind::Button;
        view().add(go);
        // The copy keeps the Button kind; only the id and enabled change.
        Element off = go;
        off.id = "offButton";
        off.enabled = false;
        view().add(off);
        Element field;
        field.id = "nameField";
        field.kind = ElementKind::TextField;
        view().add(field);
    }
    void buttonPressed(const std::string& id) override { inputs.push_back(id); }
    void rightBarButtonPressed() override { inputs.push_back("Setting"); }
    // Records the alert's title with the chosen index, e.g. "first:1", so the order test can tell
    // which alert got which answer.
    void alertViewClickedButtonAtIndex(AlertView& alert, int index) override {
        inputs.push_back(alert.title() + ":" + std::to_string(index));
    }
    void hudWasHidden(ProgressOverlay&) override { inputs.push_back("hudWasHidden"); }
    std::vector<std::string> inputs;
};

class PresentationModelTest : public ::testing::Test {
protected:
    // Root goes in first and page is pushed over it without animation, so page is the screen in
    // front at the start of every test and root lies beneath it.
    void SetUp() override {
        ui.navigation().setRootViewController(root);
        ui.navigation().pushViewController(page, false);
    }
    // Runs the tasks posted to the manual queue; inputs the model hands to screens later arrive
    // only when this is called.
    void drain() { queue.runPending(); }
    std::shared_ptr<AlertView> alert(const std::string& title) {
        // Every alert built here has page as delegate, cancel "NO" and one other button "YES", so
        // indices 0 and 1 exist and index 2 does not.
        return std::make_shared<AlertView>(title, "m", page, "NO", std::vector<std::string>{"YES"});
    }

    testing::ManualMainQueue queue;
    RecordingUserInterface ui{queue};
    std::shared_ptr<FakeScreen> root = std::make_shared<FakeScreen>("Root");
    std::shared_ptr<FakeScreen> page = std::make_shared<FakeScreen>("Page");
};

TEST_F(PresentationModelTest, ModalsComeToTheFrontOneAtATimeInTheOrderRaised) {
    ui.showAlert(alert("first"));
    ui.showResultDialog(std::make_shared<ResultDialogView>("dialog", "text"));
    ui.showAlert(alert("second"));
    ASSERT_EQ(ui.modals().size(), 3u);
    EXPECT_EQ(ui.frontModal()->title(), "first");

    // Index 2 is past both buttons, so nothing is answered and "first" stays in front.
    EXPECT_EQ(ui.answer(2), Outcome::NoSuchButton);
    EXPECT_FALSE(ui.closeDialog()) << "the dialog is not in front yet";
    EXPECT_EQ(ui.answer(1), Outcome::Taken);
    EXPECT_TRUE(page->inputs.empty()) << "the answer reaches the screen later, not inside";
    EXPECT_EQ(ui.frontModal()->title(), "dialog");
    EXPECT_FALSE(ui.answerAlert(0)) << "a dialog is in front";
    EXPECT_TRUE(ui.closeDialog());
    EXPECT_EQ(ui.frontModal()->title(), "second");
    EXPECT_TRUE(ui.answerAlert(0));
    EXPECT_EQ(ui.frontModal(), nullptr);
    EXPECT_EQ(ui.answer(0), Outcome::NoModal);
    // Only now do the two answers reach page, in the order they were given.
    drain();
    EXPECT_EQ(page->inputs, (std::vector<std::string>{"first:1", "second:0"}));
}

TEST_F(PresentationModelTest, InputReachesOnlyTheScreenInFrontAndItsEnabledElements) {
    // page was pushed over root in SetUp, so root is not in front and every input to it is
    // refused.
    EXPECT_EQ(ui.press(*root, "goButton"), Outcome::NotInFront) << "a tap after navigation";
    EXPECT_EQ(ui.edit(*root, "nameField", "x"), Outcome::NotInFront);
    EXPECT_EQ(ui.goBack(*root), Outcome::NotInFront);
    EXPECT_TRUE(root->inputs.empty());
    EXPECT_EQ(ui.press(*page, "offButton"), Outcome::Disabled);
    EXPECT_EQ(ui.press(*page, "noButton"), Outcome::NoSuchElement);
    EXPECT_EQ(ui.press(*page, "goButton"), Outcome::Taken);
    EXPECT_EQ(ui.edit(*page, "nameField", "x"), Outcome::Taken);
    EXPECT_EQ(page->view().text("nameField"), "x");
    EXPECT_EQ(page->inputs, std::vector<std::string>{"goButton"});
    EXPECT_EQ(ui.goBack(*page), Outcome::Taken);
    // After the back step root is in front again, but there is no screen beneath it to go back to.
    EXPECT_EQ(ui.goBack(*root), Outcome::NoSuchElement) << "the root has no back";
}

TEST_F(PresentationModelTest, AnOpenModalTakesEveryInputBeneathIt) {
    ui.showAlertWithTitle("OK", "Burn Succeed!");
    // The whole list is built before any check, so all five inputs are tried while the alert is
    // open.
    for (Outcome o : {ui.press(*page, "goButton"), ui.edit(*page, "nameField", "x"),
                      ui.pressSetting(*page), ui.goBack(*page), ui.tapBackground(*page)})
        EXPECT_EQ(o, Outcome::UnderModal);
    EXPECT_TRUE(page->inputs.empty());
    // The back step was refused, so both Root and Page are still on the stack.
    EXPECT_EQ(ui.stackKinds().size(), 2u);
}

TEST_F(PresentationModelTest, AnOverlayOverTheNavigationViewCoversTheBarToo) {
    auto hud = ui.showHUDAddedToNavigationView(true);
    EXPECT_TRUE(hud->coversNavigation());
    EXPECT_EQ(ui.press(*page, "goButton"), Outcome::UnderOverlay);
    EXPECT_EQ(ui.pressSetting(*page), Outcome::UnderOverlay);
    EXPECT_EQ(ui.goBack(*page), Outcome::UnderOverlay);
    // Once hidden, the overlay no longer blocks the screen.
    hud->hide(true);
    EXPECT_EQ(ui.press(*page, "goButton"), Outcome::Taken);
}

TEST_F(PresentationModelTest, AnOverlayOverOneScreenLeavesTheBarAndGoesWithItsScreen) {
    auto hud = ui.showHUDAddedToView(*page, true);
    // Makes page the delegate, so hiding the overlay adds "hudWasHidden" to its inputs.
    hud->setDelegate(page);
    EXPECT_FALSE(hud->coversNavigation());
    EXPECT_EQ(ui.press(*page, "goButton"), Outcome::UnderOverlay);
    EXPECT_EQ(ui.edit(*page, "nameField", "x"), Outcome::UnderOverlay);
    EXPECT_EQ(ui.pressSetting(*page), Outcome::Taken);
    EXPECT_EQ(page->inputs, std::vector<std::string>{"Setting"});

    // Another screen over it is not covered; back there, the screen is covered again.
    auto settings = std::make_shared<FakeScreen>("Settings");
    // settings comes to the front; the overlay stays tied to page beneath it.
    ui.navigation().pushViewController(settings, true);
    EXPECT_EQ(ui.press(*settings, "goButton"), Outcome::Taken);
    EXPECT_EQ(ui.goBack(*settings), Outcome::Taken);
    EXPECT_EQ(ui.press(*page, "goButton"), Outcome::UnderOverlay);

    // Leaving the screen takes its overlay with it.
    EXPECT_EQ(ui.goBack(*page), Outcome::Taken);
    // The overlay is hidden at once, but its delegate is told only after the queue is drained.
    EXPECT_TRUE(hud->isHidden());
    drain();
    EXPECT_TRUE(ui.overlaysShown().empty());
    EXPECT_EQ(page->inputs.back(), "hudWasHidden");
}

}  // namespace
}  // namespace amfield
