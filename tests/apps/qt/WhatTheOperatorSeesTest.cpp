// What the operator sees is exactly what happened: text from the box shown literally (markup and
// line breaks as they are), numbers the same under every locale, and a press that reaches only
// the screen in front.
#include <QMouseEvent>
#include <QTextDocument>

#include "apps/qt/PortButton.h"
#include "tests/apps/qt/HandsetFixture.h"
#include "tests/common/DecimalCommaLocale.h"

namespace amfield {
namespace {

// True when the label draws its text as it is: plain text, or text that Qt would not take for
// markup.
bool showsLiterally(const QLabel* label) {
    return label->textFormat() == Qt::PlainText ||
           (label->textFormat() == Qt::AutoText && !Qt::mightBeRichText(label->text()));
}

class WhatTheOperatorSeesTest : public HandsetWindowTest {
protected:
    ResultDialogPanel* pressForDialog(const char* button) {
        click(element<QPushButton>(button));
        waitFor([&] { return qobject_cast<ResultDialogPanel*>(window().topModal()) != nullptr; });
        return qobject_cast<ResultDialogPanel*>(window().topModal());
    }
    std::size_t depth() { return app_->ui().navigation().viewControllers().size(); }
    // Everything the main queue holds now has run: a marker posted behind it has.
    void drainMainQueue() {
        bool ran = false;
        app_->mainQueue().post([&] { ran = true; });
        ASSERT_TRUE(waitFor([&] { return ran; }));
    }
};

TEST_F(WhatTheOperatorSeesTest, MarkupFromTheBoxIsShownLiterallyWithEveryLineBreak) {
    emulator::AmProfile am = box().am(1);
    am.esn = "A<i>B";
    am.label.boardType = "<b>V1</b>";
    am.label.vendorName = "R&amp;D <br>";
    box().setAm(1, am);
    launchAndOpenPort(1);

    const QString title = QStringLiteral("PORT1 ESN: A<i>B");
    auto* banner = element<QLabel>("AMTitleLabel");
    EXPECT_EQ(banner->text(), title);
    EXPECT_TRUE(showsLiterally(banner));

    ResultDialogPanel* dialog = pressForDialog("AMElabelUIButton");
    ASSERT_NE(dialog, nullptr);
    const PresentationModel::Modal* modal = app_->ui().frontModal();
    ASSERT_NE(modal, nullptr);
    EXPECT_EQ(dialog->titleLabel()->text().toStdString(), "Electronic Label");
    EXPECT_EQ(dialog->messageLabel()->text().toStdString(), modal->message())
        << "byte for byte what the screen produced";
    EXPECT_TRUE(showsLiterally(dialog->messageLabel()));
    EXPECT_TRUE(showsLiterally(dialog->titleLabel()));
    EXPECT_NE(modal->message().find("BoardType: <b>V1</b>\n"), std::string::npos);
    EXPECT_NE(modal->message().find("BarCode: A<i>B\n"), std::string::npos);
    // Ten lines stay ten lines: the label is as tall as ten lines of its font.
    const int lines = QString::fromStdString(modal->message()).count(QLatin1Char('\n')) + 1;
    EXPECT_EQ(lines, 10);
    EXPECT_GE(dialog->messageLabel()->sizeHint().height(),
              lines * dialog->messageLabel()->fontMetrics().lineSpacing() - 2);
    click(dialog->buttons().front());
    ASSERT_TRUE(waitFor([&] { return window().topModal() == nullptr; }));

    // The port card and the bar draw the screen's text as it is.
    click(window().navigationBar()->backButton());
    ASSERT_TRUE(waitForTop("AMStateInfoViewController"));
    auto* port = qobject_cast<PortButton*>(element<QPushButton>("am1Button"));
    ASSERT_NE(port, nullptr);
    EXPECT_EQ(port->text(), title);
    EXPECT_EQ(port->shownTitle().text, title);
    EXPECT_TRUE(showsLiterally(window().navigationBar()->titleLabel()));
}

TEST_F(WhatTheOperatorSeesTest, AlertsShowTheirTitleAndMessageLiterally) {
    app_->launch();
    const std::string message = "<b>PORT2</b>\n<i>line two</i>";
    app_->ui().showAlertWithTitle("<u>错误</u>", message);
    ASSERT_NE(alert(), nullptr);
    EXPECT_EQ(alert()->message().toStdString(), message);
    EXPECT_TRUE(showsLiterally(alert()->messageLabel()));
    EXPECT_TRUE(showsLiterally(alert()->titleLabel()));
}

TEST_F(WhatTheOperatorSeesTest, OpticalModuleNumbersIgnoreADecimalCommaLocale) {
    testing::DecimalCommaLocale locale;
    ASSERT_EQ(locale.problem(), "");
    launchAndOpenPort(1);
    ResultDialogPanel* dialog = pressForDialog("lightVersionButton");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->titleLabel()->text(), QStringLiteral("Optical Module Info"));
    // The emulator's first AM has a 10 km module.
    EXPECT_TRUE(dialog->messageLabel()->text().contains(QStringLiteral("10.000000")))
        << dialog->messageLabel()->text().toStdString();
    EXPECT_FALSE(dialog->messageLabel()->text().contains(QStringLiteral("10,000000")));
}

TEST_F(WhatTheOperatorSeesTest, TwoQuickClicksOnAPortOpenItsPageOnce) {
    app_->launch();
    ASSERT_TRUE(waitFor([&] { return portsOnline(); }));
    QWidget* port = element<QPushButton>("am1Button");
    QTest::mouseClick(port, Qt::LeftButton, {}, port->rect().center());
    QTest::qWait(60);
    QTest::mouseClick(port, Qt::LeftButton, {}, port->rect().center());
    drainMainQueue();
    EXPECT_EQ(topKind(), QStringLiteral("AMOtherFunctionViewController"));
    EXPECT_EQ(depth(), 2u);
}

TEST_F(WhatTheOperatorSeesTest, ADoubleClickOnBurnOpensOneBurnScreen) {
    launchAndOpenPort(1);
    ASSERT_TRUE(waitForSlide());
    QWidget* burn = element<QPushButton>("burningButton");
    ASSERT_NE(burn, nullptr);
    QTest::mouseClick(burn, Qt::LeftButton, {}, burn->rect().center());
    QTest::qWait(60);
    QTest::mouseClick(burn, Qt::LeftButton, {}, burn->rect().center());
    drainMainQueue();
    EXPECT_EQ(topKind(), QStringLiteral("AMBurningViewController"));
    EXPECT_EQ(depth(), 3u);
    // A double click as the window system delivers it: press, release, then the second press as
    // a double-click event, and its release.
    click(window().navigationBar()->backButton());
    ASSERT_TRUE(waitForTop("AMOtherFunctionViewController"));
    ASSERT_TRUE(waitForSlide());
    burn = element<QPushButton>("burningButton");
    const QPoint centre = burn->rect().center();
    QTest::mousePress(burn, Qt::LeftButton, {}, centre);
    QTest::mouseRelease(burn, Qt::LeftButton, {}, centre);
    QMouseEvent second(QEvent::MouseButtonDblClick, centre, burn->mapToGlobal(centre),
                       Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(burn, &second);
    QTest::mouseRelease(burn, Qt::LeftButton, {}, centre);
    drainMainQueue();
    EXPECT_EQ(topKind(), QStringLiteral("AMBurningViewController"));
    EXPECT_EQ(depth(), 3u);
}

}  // namespace
}  // namespace amfield
