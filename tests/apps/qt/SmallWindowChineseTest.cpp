// A phone's smallest window (320×568) in Chinese: a plan's rejection reason wraps whole rather than
// being cut, the export alert shows the exported file's path whole, and the plan chooser fits the
// window with Open and Cancel in reach, lists the folder's plans and the recent ones, and
// remembers what was opened.
#include <QDir>
#include <QFileInfo>
#include <QListWidget>
#include <QRegularExpression>
#include <QTimer>
#include <algorithm>
#include <fstream>

#include "apps/qt/DisclosureRow.h"
#include "apps/qt/PlanFileChooser.h"
#include "apps/qt/RecentPlans.h"
#include "apps/qt/WholeWordLabel.h"
#include "tests/apps/qt/HandsetFixture.h"

namespace amfield {
namespace {

constexpr int kSmallWidth = 320;
constexpr int kSmallHeight = 568;

// Three good rows, and one whose IP address the burn form would refuse.
constexpr const char* kPlan =
    "esn,ip,tpid1,tpid2,pevlan,cevlan,device_name,port_name,note\n"
    "ESN-AM1-0001,10.0.0.1,33024,34984,11,21,North-AM1,GE0/1/1,\n"
    "ESN-AM2-0001,10.0.0.2,33024,34984,12,22,North-AM2,GE0/1/2,\n"
    "ESN-AM3-0001,10.0.0.3,33024,34984,13,23,North-AM3,GE0/1/3,\n"
    "ESN-SITE-NORTH-0004,10.0.0.256,33024,34984,14,24,North-AM4,GE0/1/4,\n";

QString withoutSpaces(QString text) {
    text.remove(QRegularExpression(QStringLiteral("\\s")));
    return text;
}

// `shown` at `width` pixels: every line fits, and the lines hold the whole of `text`, in order,
// with nothing elided or left out.
void expectWrappedWhole(const WholeWordText& shown, int width, const QString& text) {
    const QStringList lines = shown.lines(width);
    const QFontMetricsF fm(shown.font);
    for (const QString& line : lines)
        EXPECT_LE(fm.horizontalAdvance(line), width + 0.5) << line.toStdString();
    EXPECT_EQ(withoutSpaces(lines.join(QString())), withoutSpaces(text))
        << lines.join(QStringLiteral(" | ")).toStdString();
    EXPECT_FALSE(lines.join(QString()).contains(QChar(0x2026))) << "nothing elided";
}

class SmallWindowChinese : public HandsetWindowTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(dataDir_.isValid());
        planPath_ = dataDir_.filePath(QStringLiteral("north.csv"));
        std::ofstream(planPath_.toStdString()) << kPlan;
        HandsetWindowTest::SetUp();
        window().resize(kSmallWidth, kSmallHeight);
    }
    void adjustOptions(LaunchOptions& options) override {
        options.language = Language::Chinese;
        options.keepRecords = true;
        options.records = dataDir_.filePath(QStringLiteral("records.sqlite")).toStdString();
    }
    void openPlanScreen() {
        click(element<QPushButton>("burningbyFileUIButton"));
        ASSERT_TRUE(waitForTop("SitePlanViewController"));
        ASSERT_TRUE(waitForSlide());
    }
    // The rectangle of `w` in global coordinates.
    static QRect globalRect(const QWidget* w) { return {w->mapToGlobal(QPoint(0, 0)), w->size()}; }

    QTemporaryDir dataDir_;
    QString planPath_;
};

class SmallWindowChineseWithPlan : public SmallWindowChinese {
protected:
    void adjustOptions(LaunchOptions& options) override {
        SmallWindowChinese::adjustOptions(options);
        options.plan = planPath_.toStdString();
    }
};

TEST_F(SmallWindowChineseWithPlan, ARejectionReasonWrapsWholeAndNamesItsField) {
    app_->launch();
    ASSERT_TRUE(waitFor([&] { return portsOnline(); }));
    openPlanScreen();
    auto* rejected = element<DisclosureRow>("planRow5");
    ASSERT_NE(rejected, nullptr);
    const QString text = rejected->text();
    ASSERT_TRUE(text.contains(QStringLiteral("已拒绝：第5行\nip：IP地址校验失败")))
        << text.toStdString();

    // Its title (the ESN and the line) and, beneath, the problem naming its field: each shown
    // whole, wrapped rather than cut.
    const QString title = text.section(QLatin1Char('\n'), 0, 0);
    const QString problem = text.section(QLatin1Char('\n'), 1);
    const WholeWordText shown = rejected->shownTitle();
    EXPECT_EQ(shown.text, title) << "nothing elided";
    EXPECT_EQ(shown.font.pixelSize(), rejected->font().pixelSize()) << "not shrunk";
    expectWrappedWhole(shown, rejected->textWidth(), title);
    const WholeWordText detail = rejected->shownDetail();
    EXPECT_EQ(detail.text, problem);
    expectWrappedWhole(detail, rejected->textWidth(), problem);
    // The row is tall enough for its lines, and the ESN stays whole on one of them.
    EXPECT_GE(rejected->height(),
              shown.height(rejected->textWidth()) + detail.height(rejected->textWidth()));
    const QStringList lines = shown.lines(rejected->textWidth());
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const QString& line) {
        return line.contains(QStringLiteral("ESN-SITE-NORTH-0004"));
    }));
}

TEST_F(SmallWindowChineseWithPlan, TheExportAlertShowsTheWholePathOfTheFile) {
    app_->launch();
    ASSERT_TRUE(waitFor([&] { return portsOnline(); }));
    click(window().navigationBar()->rightButton());
    ASSERT_TRUE(waitForTop("SettingTableViewController"));
    ASSERT_TRUE(waitForSlide());
    click(element<QWidget>("recordsRow"));
    ASSERT_TRUE(waitForTop("RecordsViewController"));
    ASSERT_TRUE(waitForSlide());
    click(element<QPushButton>("exportButton"));
    ASSERT_TRUE(waitFor([&] { return alert() != nullptr; }));

    const QString message = alert()->message();
    ASSERT_TRUE(message.startsWith(QStringLiteral("已导出到"))) << message.toStdString();
    const QString path = message.mid(QStringLiteral("已导出到").size());
    EXPECT_TRUE(QFileInfo(path).isFile()) << path.toStdString();
    auto* label = qobject_cast<WholeWordLabel*>(alert()->messageLabel());
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->font().pixelSize(), 15) << "the alert's own size: nothing shrunk";
    expectWrappedWhole(label->shown(), label->width(), message);
    // Every line is within the card, and the label tall enough for all of them.
    const WholeWordText shown = label->shown();
    EXPECT_GE(label->height(), shown.height(label->width()));
    EXPECT_TRUE(globalRect(alert()->card()).contains(globalRect(label)));
    EXPECT_TRUE(globalRect(&window()).contains(globalRect(alert()->card())));
}

// Runs `act` on the plan chooser once it is open (it runs a loop of its own, started from a
// press); gives up and closes it after a while, so that a failing test never hangs.
class ChooserDriver {
public:
    explicit ChooserDriver(std::function<void(PlanFileChooser&)> act) : act_(std::move(act)) {
        QObject::connect(&poll_, &QTimer::timeout, [this] {
            auto* chooser = qobject_cast<PlanFileChooser*>(QApplication::activeModalWidget());
            if (!chooser)
                return;
            poll_.stop();
            ran_ = true;
            act_(*chooser);
            if (chooser->isVisible())
                QTimer::singleShot(3000, chooser, &QDialog::reject);
        });
        poll_.start(20);
    }
    bool ran() const { return ran_; }

private:
    std::function<void(PlanFileChooser&)> act_;
    QTimer poll_;
    bool ran_ = false;
};

TEST_F(SmallWindowChinese, ThePlanChooserFitsTheWindowAndRemembersThePlan) {
    // A plan opened before, and a folder beside it with another plan.
    RecentPlans(settingsFile()).add(planPath_);
    ASSERT_TRUE(QDir(dataDir_.path()).mkdir(QStringLiteral("south")));
    const QString southPlan = dataDir_.filePath(QStringLiteral("south/south.csv"));
    std::ofstream(southPlan.toStdString()) << kPlan;
    app_->launch();
    ASSERT_TRUE(waitFor([&] { return portsOnline(); }));

    for (const int width : {kSmallWidth, AppWindow::kPhoneWidth}) {
        SCOPED_TRACE(width);
        window().resize(width, kSmallHeight);
        QApplication::processEvents();
        bool fits = false;
        ChooserDriver driver([&](PlanFileChooser& chooser) {
            const QRect area = globalRect(&window());
            EXPECT_TRUE(area.contains(globalRect(&chooser)));
            for (QWidget* button : {static_cast<QWidget*>(chooser.openButton()),
                                    static_cast<QWidget*>(chooser.cancelButton())}) {
                EXPECT_TRUE(button->isVisible());
                EXPECT_TRUE(area.contains(globalRect(button)));
                EXPECT_GE(button->width(), width / 2 - 2);
            }
            fits = true;
            EXPECT_NE(chooser.itemFor(QFileInfo(planPath_).absoluteFilePath(),
                                      PlanFileChooser::Entry::RecentPlan),
                      nullptr);
            // The folder of the last plan: its subfolder and its plan.
            EXPECT_EQ(chooser.folder(), QFileInfo(planPath_).absolutePath());
            EXPECT_NE(chooser.itemFor(QFileInfo(planPath_).absoluteFilePath(),
                                      PlanFileChooser::Entry::Plan),
                      nullptr);
            QListWidgetItem* south = chooser.itemFor(QFileInfo(southPlan).absolutePath(),
                                                     PlanFileChooser::Entry::Folder);
            ASSERT_NE(south, nullptr);
            // A folder opens in place, by the keyboard or at a tap.
            if (width == kSmallWidth) {
                chooser.list()->setCurrentItem(south);
                QTest::keyClick(chooser.list(), Qt::Key_Return);
            } else {
                chooser.list()->scrollToItem(south);
                QTest::mouseClick(chooser.list()->viewport(), Qt::LeftButton, {},
                                  chooser.list()->visualItemRect(south).center());
            }
            ASSERT_TRUE(QTest::qWaitFor(
                [&] { return chooser.folder() == QFileInfo(southPlan).absolutePath(); }, 2000));
            QListWidgetItem* plan = chooser.itemFor(QFileInfo(southPlan).absoluteFilePath(),
                                                    PlanFileChooser::Entry::Plan);
            ASSERT_NE(plan, nullptr);
            if (width == kSmallWidth) {
                QTest::keyClick(chooser.list(), Qt::Key_Escape);  // gives up
            } else {
                chooser.list()->setCurrentItem(plan);
                QTest::mouseClick(chooser.openButton(), Qt::LeftButton);
            }
        });
        click(element<QPushButton>("burningbyFileUIButton"));
        ASSERT_TRUE(waitFor([&] { return driver.ran(); }));
        EXPECT_TRUE(fits);
        if (width == kSmallWidth) {
            ASSERT_TRUE(waitFor([&] { return !QApplication::activeModalWidget(); }));
            EXPECT_EQ(topKind(), QStringLiteral("AMStateInfoViewController"));
            EXPECT_EQ(app_->environment().site.plan(), nullptr);
        }
    }
    ASSERT_TRUE(waitForTop("SitePlanViewController"));
    ASSERT_NE(app_->environment().site.plan(), nullptr);
    EXPECT_EQ(QFileInfo(QString::fromStdString(app_->environment().site.plan()->source)),
              QFileInfo(southPlan));
    // Remembered for the next time, newest first.
    EXPECT_EQ(RecentPlans(settingsFile()).load(),
              (QStringList{QFileInfo(southPlan).absoluteFilePath(),
                           QFileInfo(planPath_).absoluteFilePath()}));
}

}  // namespace
}  // namespace amfield
