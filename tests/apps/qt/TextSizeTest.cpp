// The text size reaches every text (form values, captions, alerts, dialogs), returns to the
// default with Ctrl+0, is kept across a restart, and at its largest leaves the header whole and
// never breaks an ESN in the middle.
#include <QFontMetrics>
#include <QSettings>

#include "apps/qt/PortButton.h"
#include "apps/qt/WholeWordLabel.h"
#include "tests/apps/qt/HandsetFixture.h"

namespace amfield {
namespace {

class TextSizeTest : public HandsetWindowTest {
protected:
    void larger() { QTest::keyClick(&window(), Qt::Key_Equal, Qt::ControlModifier); }
    void defaultSize() { QTest::keyClick(&window(), Qt::Key_0, Qt::ControlModifier); }
    void largest() {
        for (int i = Theme::textSizeStep(); i < Theme::largestTextSizeStep(); ++i)
            larger();
        ASSERT_EQ(Theme::textSizeStep(), Theme::largestTextSizeStep());
    }
    // The caption above a form field, found by its text.
    QLabel* caption(const QString& text) {
        for (QLabel* l : window().topScreen()->findChildren<QLabel*>()) {
            if (l->text() == text)
                return l;
        }
        return nullptr;
    }
    int px(QWidget* w) { return w ? w->font().pixelSize() : -1; }
};

TEST_F(TextSizeTest, AStepReachesFormValuesCaptionsAlertsAndDialogsAndCtrlZeroUndoesIt) {
    openBurnForm();
    QWidget* ip = element<QLineEdit>("ipAddrTextField");
    QWidget* devName = element<QPlainTextEdit>("devNameTextView");
    QLabel* ipCaption = caption(QStringLiteral("IP Address"));
    ASSERT_NE(ipCaption, nullptr);
    const int valueBefore = px(ip), nameBefore = px(devName), captionBefore = px(ipCaption);
    const int titleBefore = window().navigationBar()->titleLabel()->font().pixelSize();

    larger();
    EXPECT_GT(px(ip), valueBefore) << "the values in the burn form";
    EXPECT_GT(px(devName), nameBefore);
    EXPECT_GT(px(ipCaption), captionBefore) << "the field captions";
    EXPECT_GT(window().navigationBar()->titleLabel()->font().pixelSize(), titleBefore);

    // An alert raised now is drawn at the new size.
    type("pevlanTextField", QStringLiteral("5000"));
    click(element<QPushButton>("burningButton"));
    ASSERT_NE(alert(), nullptr);
    EXPECT_GT(alert()->messageLabel()->font().pixelSize(), 15);
    // One that is on screen when the size changes follows it.
    const int alertBefore = alert()->messageLabel()->font().pixelSize();
    larger();
    ASSERT_NE(alert(), nullptr);
    EXPECT_GT(alert()->messageLabel()->font().pixelSize(), alertBefore);
    click(alert()->buttons().front());
    ASSERT_TRUE(waitFor([&] { return window().topModal() == nullptr; }));

    // A result dialog's title and message.
    click(window().navigationBar()->backButton());
    ASSERT_TRUE(waitForTop("AMOtherFunctionViewController"));
    click(element<QPushButton>("AMMacUIButton"));
    auto* dialog = qobject_cast<ResultDialogPanel*>(window().topModal());
    ASSERT_NE(dialog, nullptr);
    EXPECT_GT(dialog->messageLabel()->font().pixelSize(), 17);
    EXPECT_GT(dialog->titleLabel()->font().pixelSize(), 18);
    EXPECT_LE(dialog->card()->width(), window().width()) << "the dialog stays in the window";
    click(dialog->buttons().front());

    defaultSize();
    EXPECT_EQ(Theme::textSizeStep(), 0);
    EXPECT_EQ(px(element<QPushButton>("AMInfoUIButton")), 17);
    click(element<QPushButton>("AMMacUIButton"));
    dialog = qobject_cast<ResultDialogPanel*>(window().topModal());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->messageLabel()->font().pixelSize(), 17);
}

TEST_F(TextSizeTest, TheSizeIsKeptAcrossARestart) {
    app_->launch();
    larger();
    larger();
    EXPECT_EQ(Theme::textSizeStep(), 2);
    EXPECT_EQ(QSettings(settingsFile(), QSettings::IniFormat).value("display/textSizeStep"), 2);

    // A new process starts at the default until it reads its settings.
    app_.reset();
    Theme::resetTextSize();
    start();
    app_->launch();
    EXPECT_EQ(Theme::textSizeStep(), 2);
    EXPECT_EQ(px(element<QPushButton>("am1Button")), Theme::bodyPixelSize());
    EXPECT_GT(Theme::bodyPixelSize(), 17);
}

TEST_F(TextSizeTest, AtTheLargestSizeTheHeaderKeepsTheBackControlWholeAndElidesTheTitle) {
    window().resize(320, 568);
    app_->launch();
    largest();
    ASSERT_TRUE(waitFor([&] { return portsOnline(); }));
    click(element<QPushButton>("am1Button"));
    ASSERT_TRUE(waitForTop("AMOtherFunctionViewController"));
    click(window().navigationBar()->rightButton());
    ASSERT_TRUE(waitForTop("SettingTableViewController"));
    NavigationBar* bar = window().navigationBar();
    for (QPushButton* b : {bar->backButton(), bar->rightButton()}) {
        if (!b->isVisible())
            continue;
        EXPECT_GE(b->width(), b->sizeHint().width()) << b->text().toStdString() << " is cut";
        EXPECT_GE(b->x(), 0);
        EXPECT_LE(b->geometry().right(), bar->width());
        EXPECT_GE(b->height(), b->fontMetrics().height());
    }
    const QRect title = bar->titleLabel()->geometry();
    EXPECT_FALSE(title.intersects(bar->backButton()->geometry()));
    EXPECT_FALSE(bar->rightButton()->isVisible() &&
                 title.intersects(bar->rightButton()->geometry()));
    const QFontMetrics fm(bar->titleLabel()->font());
    EXPECT_LE(fm.horizontalAdvance(bar->shownTitle()), title.width()) << "the title is elided";
    EXPECT_GE(bar->height(), fm.height());
}

TEST_F(TextSizeTest, AnEsnIsNeverBrokenInTheMiddleAndReadsWholeOnItsAmsPage) {
    const std::string esn = "2102351234ABCDEF0123456789XYZ-01";  // all 32 bytes
    emulator::AmProfile am = box().am(1);
    am.esn = esn;
    box().setAm(1, am);
    window().resize(320, 568);
    app_->launch();
    largest();
    ASSERT_TRUE(waitFor([&] { return portsOnline(); }));

    // The port card: the ESN shrinks and, when even that is too wide, is elided in its middle.
    auto* port = qobject_cast<PortButton*>(element<QPushButton>("am1Button"));
    ASSERT_NE(port, nullptr);
    const WholeWordText shown = port->shownTitle();
    const QString q = QString::fromStdString(esn);
    const QString word = shown.text.split(QLatin1Char(' ')).last();
    EXPECT_TRUE(word == q || (word.contains(QChar(0x2026)) && q.startsWith(word.left(4)) &&
                              q.endsWith(word.right(2))))
        << word.toStdString();
    EXPECT_LE(shown.font.pixelSize(), port->font().pixelSize());

    // The AM's page: the banner shows all of it, on a line of its own if need be.
    click(port);
    ASSERT_TRUE(waitForTop("AMOtherFunctionViewController"));
    auto* banner = qobject_cast<WholeWordLabel*>(element<QLabel>("AMTitleLabel"));
    ASSERT_NE(banner, nullptr);
    const WholeWordText whole = banner->shown();
    EXPECT_EQ(whole.text, QStringLiteral("PORT1 ESN: ") + q);
    const QStringList lines = whole.lines(banner->width() - 28);
    EXPECT_TRUE(lines.contains(q) || lines.contains(QStringLiteral("ESN: ") + q))
        << lines.join('|').toStdString();
    EXPECT_LE(QFontMetrics(whole.font).horizontalAdvance(q), banner->contentsRect().width() - 28)
        << "the ESN fits on one line";
    EXPECT_GE(banner->height(), banner->heightForWidth(banner->width()));
}

}  // namespace
}  // namespace amfield
