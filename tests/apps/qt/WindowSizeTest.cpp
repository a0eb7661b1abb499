// Any window size: a readable column on a wide window, every control in reach by scrolling on a
// small one, an alert that leaves the rejected field in sight, and overlays that say what they
// count.
#include <QScrollArea>
#include <QScrollBar>

#include "tests/apps/qt/HandsetFixture.h"

namespace amfield {
namespace {

// These are reply codes handed to the emulator's setReplyFault and clearReplyFault, so the tests
// below can hold back one particular reply.
constexpr int kTpid2BurnReplyCode = 105;
constexpr int kCheckNodeReplyCode = 133;

class WindowSizeTest : public HandsetWindowTest {
protected:
    // The step is read again after each Ctrl+= press, so the loop stops as soon as the largest
    // step is reached, whatever step it started from.
    void largest() {
        while (Theme::textSizeStep() < Theme::largestTextSizeStep())
            QTest::keyClick(&window(), Qt::Key_Equal, Qt::ControlModifier);
    }
    // Returns the first QScrollArea found below the screen in front, or null if that screen has
    // none; callers assert that it is not null.
    QScrollArea* scrollArea() { return window().topScreen()->findChild<QScrollArea*>(); }
    // Every button and field of the screen in front can be brought wholly into view.
    void expectEveryControlInReach() {
        // Only buttons, text fields and text areas are checked. For each one, the widget measured
        // is the one visibleFrameOf returns for it.
        ScreenWidget* top = window().topScreen();
        QScrollArea* scroll = scrollArea();
        ASSERT_NE(scroll, nullptr);
        for (ElementKind kind :
             {ElementKind::Button, ElementKind::TextField, ElementKind::TextArea}) {
            for (const std::string& id : top->elementIds(kind)) {
                QWidget* w = top->visibleFrameOf(top->elementWidget(id));
                ASSERT_NE(w, nullptr) << id;
                // Zero margins ask for just the widget itself to be brought into view.
                // processEvents lets the scroll and layout settle before the position is read.
                scroll->ensureWidgetVisible(w, 0, 0);
                QApplication::processEvents();
                // The rectangle is mapped to the screen, not to the scroll area's contents, so it
                // shows what the operator can actually see. A control taller than the screen can
                // never pass.
                const QRect shown(w->mapTo(top, QPoint(0, 0)), w->size());
                EXPECT_TRUE(top->rect().contains(shown))
                    << id << " at " << shown.y() << "+" << shown.height() << " in "
                    << top->height();
                // Requiring more than 60 px of width rules out a control squeezed to almost
                // nothing, which would fit trivially.
                EXPECT_GT(w->width(), 60) << id;
            }
        }
    }
};

// At 1280 wide the field must be no wider than the readable column and more than 300 px. Its
// centre must also lie within 40 px of the window's centre, which is 640 here.
TEST_F(WindowSizeTest, OnAWideWindowTheFormKeepsAReadableCentredColumn) {
    window().resize(1280, 800);
    openBurnForm();
    ASSERT_TRUE(waitForSlide());
    auto* ip = element<QLineEdit>("ipAddrTextField");
    const QRect field(ip->mapTo(&window(), QPoint(0, 0)), ip->size());
    EXPECT_LE(field.width(), ScreenWidget::readableColumnWidth());
    EXPECT_GT(field.width(), 300);
    EXPECT_NEAR(field.center().x(), window().width() / 2, 40) << "the column is centred";
    QWidget* burn = element<QPushButton>("burningButton");
    EXPECT_LE(burn->width(), ScreenWidget::readableColumnWidth());

    // So is every other screen's content, the port cards included.
    click(window().navigationBar()->backButton());
    // Two back presses go from the burn screen to the port's function screen and then to the list
    // of ports, whose cards must also keep within the column.
    ASSERT_TRUE(waitForTop("AMOtherFunctionViewController"));
    click(window().navigationBar()->backButton());
    ASSERT_TRUE(waitForTop("AMStateInfoViewController"));
    ASSERT_TRUE(waitForSlide());
    EXPECT_LE(element<QPushButton>("am1Button")->width(), ScreenWidget::readableColumnWidth());
}

// This is the smallest window used, 320 by 568, combined with the largest text step. It is checked
// on each of the three screens along the path to the burn form.
TEST_F(WindowSizeTest, OnASmallWindowAtTheLargestTextEveryControlScrollsIntoReach) {
    window().resize(320, 568);
    app_->launch();
    largest();
    ASSERT_TRUE(waitFor([&] { return portsOnline(); }));
    expectEveryControlInReach();
    click(element<QPushButton>("am1Button"));
    ASSERT_TRUE(waitForTop("AMOtherFunctionViewController"));
    ASSERT_TRUE(waitForSlide());
    expectEveryControlInReach();
    // A scroll maximum above zero shows that the content really is taller than the viewport, so
    // the reach check above had to scroll to pass.
    EXPECT_GT(scrollArea()->verticalScrollBar()->maximum(), 0) << "the buttons scroll";
    click(element<QPushButton>("burningButton"));
    ASSERT_TRUE(waitForTop("AMBurningViewController"));
    ASSERT_TRUE(waitForSlide());
    expectEveryControlInReach();
}

// One refused input: the field id to type into, the text typed, the window size, and whether the
// text is raised to the largest step first.
struct Rejection {
    const char* name;
    const char* field;
    const char* text;
    int width, height;
    bool largestText;
};

void PrintTo(const Rejection& row, std::ostream* os) {
    *os << row.field << " at " << row.width << "x" << row.height;
}

class AlertBesideFieldTest : public WindowSizeTest,
                             public ::testing::WithParamInterface<Rejection> {};

// After the bad value is typed and burn is pressed, an error alert must appear. Focus must be on
// the rejected field, which must not overlap the alert's card, must lie within the screen, and the
// card must lie within the window.
TEST_P(AlertBesideFieldTest, TheAlertLeavesTheRejectedFieldInSight) {
    const Rejection& row = GetParam();
    window().resize(row.width, row.height);
    openBurnForm();
    if (row.largestText)
        largest();
    type(row.field, QString::fromUtf8(row.text));
    click(element<QPushButton>("burningButton"));
    ASSERT_NE(alert(), nullptr);
    ASSERT_EQ(alert()->title(), QStringLiteral("错误!"));
    ScreenWidget* top = window().topScreen();
    QWidget* field = top->visibleFrameOf(top->elementWidget(row.field));
    // Focus is compared with the element widget itself, while the geometry below uses its visible
    // frame.
    ASSERT_EQ(QApplication::focusWidget(), top->elementWidget(row.field));
    const QRect shown(field->mapTo(&window(), QPoint(0, 0)), field->size());
    const QRect card(alert()->card()->mapTo(&window(), QPoint(0, 0)), alert()->card()->size());
    EXPECT_FALSE(shown.intersects(card)) << "field " << shown.y() << "+" << shown.height()
                                         << ", alert " << card.y() << "+" << card.height();
    // The overlap check above uses window coordinates, because the alert card belongs to the
    // window. This check uses the screen's own coordinates.
    EXPECT_TRUE(QRect(QPoint(0, 0), top->size())
                    .contains(QRect(field->mapTo(top, QPoint(0, 0)), field->size())))
        << "the field is scrolled into view";
    EXPECT_TRUE(window().rect().contains(card));
}

// The first three rows use a 390 by 844 window at normal text size. The last two use the smallest
// window at the largest text size; one of them is the multi-line device name view holding a long
// name.
INSTANTIATE_TEST_SUITE_P(
    Form, AlertBesideFieldTest,
    ::testing::Values(Rejection{"Pevlan", "pevlanTextField", "5000", 390, 844, false},
                      Rejection{"Cevlan", "cevlanTextField", "x", 390, 844, false},
                      Rejection{"Tpid2", "tpid2TextField", "x", 390, 844, false},
                      Rejection{"DevNameSmall", "devNameTextView",
                                "OLT-Hall3-Rack2-Shelf4-Slot7-uplink-to-the-core-switch-number-17",
                                320, 568, true},
                      Rejection{"TpidSmall", "tpid1TextField", "x", 320, 568, true}),
    [](const ::testing::TestParamInfo<Rejection>& info) { return info.param.name; });

// The burn is counted as seven items. The bar shows 0/7 right after the press and must reach 6/7,
// a fraction of 0.857 within 0.001. It then finishes with the success alert once the held-back
// reply arrives.
TEST_F(WindowSizeTest, TheBurnBarSaysHowManyOfTheSevenItemsAreDone) {
    openBurnForm();
    // The last reply is held back so that the bar stops at six.
    emulator::ReplyFault delay;
    // A 1.5 s delay on the reply for this one code keeps the bar at six long enough for the wait
    // below to see it.
    delay.kind = emulator::ReplyFault::Kind::Delay;
    delay.delaySeconds = 1.5;
    box().setReplyFault(kTpid2BurnReplyCode, delay);
    click(element<QPushButton>("burningButton"));
    // The overlay is fetched without waiting, so it must already be showing when click returns.
    ProgressHud* hud = window().visibleProgressOverlay();
    ASSERT_NE(hud, nullptr);
    ASSERT_TRUE(hud->showsBar());
    EXPECT_EQ(hud->countText(), QStringLiteral("0/7"));
    // The overlay is fetched again on every poll and checked for null first, so a poll taken while
    // no overlay is visible returns false instead of dereferencing null.
    ASSERT_TRUE(waitFor([&] {
        return window().visibleProgressOverlay() &&
               window().visibleProgressOverlay()->countText() == QStringLiteral("6/7");
    }));
    EXPECT_NEAR(window().visibleProgressOverlay()->barFraction(), 6.0 / 7, 1e-3);
    ASSERT_TRUE(waitFor([&] { return alert() && alert()->message() == "Burn Succeed!"; }));
}

// With the check reply held for 1 s, the overlay shows a waiting label, the first page in its
// detail and no bar, and its panel fits the window's width. Clearing the fault removes the delay,
// and the check screen is then expected on top.
TEST_F(WindowSizeTest, TheSelfCheckOverlayNamesThePageBeingRead) {
    launchAndOpenPort(1);
    emulator::ReplyFault delay;
    delay.kind = emulator::ReplyFault::Kind::Delay;
    delay.delaySeconds = 1.0;
    box().setReplyFault(kCheckNodeReplyCode, delay);
    click(element<QPushButton>("AMCheckUIButton"));
    ProgressHud* hud = window().visibleProgressOverlay();
    ASSERT_NE(hud, nullptr);
    EXPECT_EQ(hud->labelText(), QStringLiteral("Getting check result, waiting..."));
    EXPECT_EQ(hud->detailText(), QStringLiteral("Page 1"));
    EXPECT_FALSE(hud->showsBar());
    EXPECT_LE(hud->panelRect().width(), window().width());
    box().clearReplyFault(kCheckNodeReplyCode);
    EXPECT_TRUE(waitForTop("AMCheckNodeViewController"));
}

}  // namespace
}  // namespace amfield
