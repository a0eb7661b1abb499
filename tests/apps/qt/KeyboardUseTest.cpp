// The handset by keyboard alone: going back, the Tab order, Return and Space on buttons, the
// cursor in a field reached with Tab, Return in a name field, and a visible focus ring.
#include <QImage>
#include <vector>

#include "tests/apps/qt/HandsetFixture.h"

namespace amfield {
namespace {

class KeyboardUseTest : public HandsetWindowTest {
protected:
    void activate() {
        window().activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window()));
    }
    // Keys go where a keyboard sends them: to the focused widget, or else the window.
    void key(Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QWidget* target = QApplication::focusWidget();
        QTest::keyClick(target ? target : &window(), k, modifiers);
    }
    // Tabs until `wanted` has the focus; false when a whole round of the chain never reached it.
    bool tabTo(QWidget* wanted) {
        for (int i = 0; i < 40 && QApplication::focusWidget() != wanted; ++i)
            key(Qt::Key_Tab);
        return QApplication::focusWidget() == wanted;
    }
    std::size_t depth() { return app_->ui().navigation().viewControllers().size(); }
};

TEST_F(KeyboardUseTest, EscapeAndAltLeftGoBackAsTheBackControlDoes) {
    launchAndOpenPort(1);
    activate();
    key(Qt::Key_Escape);
    ASSERT_TRUE(waitForTop("AMStateInfoViewController"));
    EXPECT_EQ(depth(), 1u);

    click(element<QPushButton>("am2Button"));
    ASSERT_TRUE(waitForTop("AMOtherFunctionViewController"));
    click(element<QPushButton>("burningButton"));
    ASSERT_TRUE(waitForTop("AMBurningViewController"));
    // From inside a field too: the key goes back, it is not typed.
    element<QLineEdit>("ipAddrTextField")->setFocus(Qt::MouseFocusReason);
    key(Qt::Key_Left, Qt::AltModifier);
    ASSERT_TRUE(waitForTop("AMOtherFunctionViewController"));
    EXPECT_EQ(depth(), 2u);

    // On the root there is nowhere to go back to.
    key(Qt::Key_Escape);
    ASSERT_TRUE(waitForTop("AMStateInfoViewController"));
    key(Qt::Key_Escape);
    EXPECT_EQ(depth(), 1u);
}

TEST_F(KeyboardUseTest, UnderADialogEscapeAnswersTheDialogInsteadOfGoingBack) {
    launchAndOpenPort(1);
    activate();
    click(element<QPushButton>("AMMacUIButton"));
    auto* dialog = qobject_cast<ResultDialogPanel*>(window().topModal());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->titleLabel()->text(), QStringLiteral("MAC Address"));
    EXPECT_EQ(dialog->messageLabel()->text(), QStringLiteral("MAC Address: 02:00:00:00:00:01"));
    key(Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return window().topModal() == nullptr; }));
    EXPECT_EQ(topKind(), QStringLiteral("AMOtherFunctionViewController"));
    EXPECT_EQ(depth(), 2u);
}

TEST_F(KeyboardUseTest, TabReachesBackAndSettingAndReturnOrSpacePressesTheFocusedButton) {
    launchAndOpenPort(1);
    activate();
    NavigationBar* bar = window().navigationBar();
    ASSERT_TRUE(tabTo(bar->rightButton())) << "Setting is in the Tab order";
    key(Qt::Key_Return);
    ASSERT_TRUE(waitForTop("SettingTableViewController"));

    ASSERT_TRUE(tabTo(bar->backButton())) << "the back control is in the Tab order";
    key(Qt::Key_Space);
    ASSERT_TRUE(waitForTop("AMOtherFunctionViewController"));

    // A button of the screen: Return presses it (the MAC dialog opens), Space as well.
    ASSERT_TRUE(tabTo(element<QPushButton>("AMMacUIButton")));
    key(Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return window().topModal() != nullptr; }));
    key(Qt::Key_Return);  // the dialog's "OK"
    ASSERT_TRUE(waitFor([&] { return window().topModal() == nullptr; }));
    ASSERT_TRUE(tabTo(element<QPushButton>("burningButton")));
    key(Qt::Key_Space);
    EXPECT_TRUE(waitForTop("AMBurningViewController"));
}

TEST_F(KeyboardUseTest, TheFocusFollowsToTheScreenInFront) {
    app_->launch();
    activate();
    ASSERT_TRUE(waitFor([&] { return portsOnline(); }));
    ASSERT_TRUE(tabTo(element<QPushButton>("am1Button")));
    key(Qt::Key_Return);
    ASSERT_TRUE(waitForTop("AMOtherFunctionViewController"));
    ASSERT_TRUE(waitForSlide());
    // Not left on the port card that went out of sight: the next Tab is on the new screen.
    key(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), element<QPushButton>("AMInfoUIButton"));
    key(Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), window().navigationBar()->rightButton());

    key(Qt::Key_Escape);
    ASSERT_TRUE(waitForTop("AMStateInfoViewController"));
    ASSERT_TRUE(waitForSlide());
    key(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), element<QPushButton>("am1Button"));
}

TEST_F(KeyboardUseTest, TheBurnFormIsTabbedInReadingOrderWithBurnLast) {
    launchAndOpenPort(1);
    activate();
    ASSERT_TRUE(waitForSlide());
    ASSERT_TRUE(tabTo(element<QPushButton>("burningButton")));
    key(Qt::Key_Return);
    ASSERT_TRUE(waitForTop("AMBurningViewController"));
    ASSERT_TRUE(waitForSlide());
    for (const char* id :
         {"ipAddrTextField", "tpid1TextField", "tpid2TextField", "pevlanTextField",
          "cevlanTextField", "devNameTextView", "portNameTextView", "burningButton"}) {
        key(Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), window().topScreen()->elementWidget(id)) << id;
    }
}

bool cursorAtEndOrAllSelected(QWidget* w) {
    if (auto* line = qobject_cast<QLineEdit*>(w))
        return line->cursorPosition() == line->text().size() ||
               line->selectedText() == line->text();
    if (auto* area = qobject_cast<QPlainTextEdit*>(w)) {
        const QTextCursor c = area->textCursor();
        return c.position() == area->toPlainText().size() ||
               c.selectedText() == area->toPlainText();
    }
    return false;
}

TEST_F(KeyboardUseTest, TabIntoAFieldPutsTheCursorAtTheEndOfItsText) {
    openBurnForm();
    activate();
    type("devNameTextView", QStringLiteral("Hall-3"));
    type("portNameTextView", QStringLiteral("GE0/0/7"));
    type("tpid2TextField", QStringLiteral("34984"));
    // The cursor starts where the program left it: at the start of every field.
    for (const char* id : {"devNameTextView", "portNameTextView"}) {
        auto* area = element<QPlainTextEdit>(id);
        QTextCursor c = area->textCursor();
        c.setPosition(0);
        area->setTextCursor(c);
    }
    element<QLineEdit>("tpid1TextField")->setFocus(Qt::MouseFocusReason);
    const char* order[] = {"tpid2TextField", "pevlanTextField", "cevlanTextField",
                           "devNameTextView", "portNameTextView"};
    for (const char* id : order) {
        key(Qt::Key_Tab);
        QWidget* field = window().topScreen()->elementWidget(id);
        ASSERT_EQ(QApplication::focusWidget(), field) << id;
        EXPECT_TRUE(cursorAtEndOrAllSelected(field)) << id;
    }
    key(Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), element<QPlainTextEdit>("devNameTextView"));
    EXPECT_TRUE(cursorAtEndOrAllSelected(element<QPlainTextEdit>("devNameTextView")));
}

TEST_F(KeyboardUseTest, ReturnInANameFieldMovesOnInsteadOfBreakingTheLine) {
    openBurnForm();
    activate();
    auto* devName = element<QPlainTextEdit>("devNameTextView");
    auto* portName = element<QPlainTextEdit>("portNameTextView");
    type("devNameTextView", QStringLiteral("Hall-3"));
    devName->setFocus(Qt::MouseFocusReason);
    key(Qt::Key_Return);
    EXPECT_EQ(devName->toPlainText(), QStringLiteral("Hall-3"));
    EXPECT_EQ(QApplication::focusWidget(), portName);
    QTest::keyClicks(portName, QStringLiteral("GE0"));
    key(Qt::Key_Enter);
    EXPECT_EQ(portName->toPlainText().right(3), QStringLiteral("GE0"));
    EXPECT_FALSE(portName->toPlainText().contains(QLatin1Char('\n')));
    EXPECT_FALSE(devName->toPlainText().contains(QLatin1Char('\n')));
}

// The focus ring: the edge of a control looks different with the focus than without it.
QImage edgeOf(QWidget* w) {
    const QImage image = w->grab().toImage();
    const qreal dpr = image.devicePixelRatio();
    return image.copy(QRect(0, static_cast<int>(w->height() / 2 * dpr) - 2, 6 * dpr, 4));
}

TEST_F(KeyboardUseTest, EveryFocusedControlShowsAFocusRingOnceTheKeyboardIsUsed) {
    openBurnForm();
    activate();
    key(Qt::Key_Tab);  // the keyboard is in use: focused buttons show their ring
    ScreenWidget* top = window().topScreen();
    struct Control {
        const char* name;
        QWidget* focus;  // takes the focus
        QWidget* drawn;  // shows the ring
    };
    const std::vector<Control> controls = {
        {"back", window().navigationBar()->backButton(), window().navigationBar()->backButton()},
        {"Setting", window().navigationBar()->rightButton(),
         window().navigationBar()->rightButton()},
        {"Burn", top->elementWidget("burningButton"), top->elementWidget("burningButton")},
        {"ipAddr", top->elementWidget("ipAddrTextField"), top->elementWidget("ipAddrTextField")},
        {"devName", top->elementWidget("devNameTextView"),
         top->visibleFrameOf(top->elementWidget("devNameTextView"))},
        {"portName", top->elementWidget("portNameTextView"),
         top->visibleFrameOf(top->elementWidget("portNameTextView"))},
    };
    for (const Control& c : controls) {
        ASSERT_NE(c.focus, nullptr) << c.name;
        ASSERT_NE(c.drawn, nullptr) << c.name;
        EXPECT_NE(c.focus->focusPolicy() & Qt::TabFocus, 0) << c.name;
        c.focus->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(c.focus->hasFocus()) << c.name;
        const QImage focused = edgeOf(c.drawn);
        c.focus->clearFocus();
        EXPECT_NE(edgeOf(c.drawn), focused) << c.name << " draws no focus ring";
    }

    // The port cards of the first screen.
    key(Qt::Key_Escape);
    ASSERT_TRUE(waitForTop("AMOtherFunctionViewController"));
    key(Qt::Key_Escape);
    ASSERT_TRUE(waitForTop("AMStateInfoViewController"));
    auto* port = element<QPushButton>("am1Button");
    port->setFocus(Qt::TabFocusReason);
    const QImage focused = edgeOf(port);
    port->clearFocus();
    const QImage unfocused = edgeOf(port);
    EXPECT_NE(unfocused, focused) << "the port card draws no focus ring";

    // A mouse press puts the rings of buttons away: a click leaves none behind.
    port->setFocus(Qt::TabFocusReason);
    QTest::mousePress(port, Qt::LeftButton, {}, port->rect().center());
    QTest::mouseRelease(port, Qt::LeftButton, {}, QPoint(-5, -5));  // released outside: no press
    ASSERT_TRUE(port->hasFocus());
    EXPECT_EQ(edgeOf(port), unfocused);
    EXPECT_EQ(depth(), 1u);
}

}  // namespace
}  // namespace amfield
