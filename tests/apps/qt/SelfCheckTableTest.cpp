// The self-check result as the operator sees it in the window: the summary, the table with one row
// per check and the recently failed ones marked, fitting a phone's width, and the AM's own text one
// press away ("Details") and back ("Table").
#include <QScrollArea>
#include <QScrollBar>

#include "apps/qt/TableCard.h"
#include "apps/qt/WholeWordLabel.h"
#include "tests/apps/qt/HandsetFixture.h"

namespace amfield {
namespace {

class SelfCheckTableTest : public HandsetWindowTest {
protected:
    void openSelfCheck() {
        launchAndOpenPort(1);
        ASSERT_TRUE(waitForSlide());
        click(element<QPushButton>("AMCheckUIButton"));
        ASSERT_TRUE(waitForTop("AMCheckNodeViewController"));
        ASSERT_TRUE(waitForSlide());
    }
};

TEST_F(SelfCheckTableTest, OneRowPerCheckTheFailedOnesMarkedUnderTheSummary) {
    // The demo AM's seven checks; MEM, PWR and TMP counted failures lately.
    ASSERT_NO_FATAL_FAILURE(openSelfCheck());
    auto* summary = element<QLabel>("checkSummaryLabel");
    ASSERT_NE(summary, nullptr);
    EXPECT_EQ(summary->text(), QStringLiteral("3 of 7 checks failed recently"));
    EXPECT_TRUE(summary->isVisible());

    auto* table = element<TableCard>("checkNodeTable");
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->rowCount(), 7);
    // Seven checks fit a phone's screen: nothing to scroll to.
    auto* scroll = window().topScreen()->findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    EXPECT_EQ(scroll->verticalScrollBar()->maximum(), 0);
    const std::vector<QString> devices = {"CPU", "MEM", "FAN", "PWR", "OPT", "TMP", "CLK"};
    const std::vector<bool> marked = {false, true, false, true, false, true, false};
    for (int r = 0; r < 7; ++r) {
        EXPECT_EQ(table->cellText(r, 0), devices[static_cast<std::size_t>(r)]);
        EXPECT_EQ(table->isMarked(r), marked[static_cast<std::size_t>(r)]) << r;
    }
    // A marked row is drawn apart from the others, beside its text.
    const QImage drawn = table->grab().toImage();
    const auto shadeBeside = [&](const QString& device) {
        for (auto* cell : table->findChildren<QLabel*>()) {
            if (cell->text() == device) {
                const QPoint at(table->width() - 6, cell->geometry().center().y());
                return drawn.pixelColor(at * drawn.devicePixelRatio()).rgb();
            }
        }
        return QColor(Qt::black).rgb();
    };
    EXPECT_EQ(shadeBeside("CPU"), QColor(Qt::white).rgb());
    EXPECT_NE(shadeBeside("MEM"), QColor(Qt::white).rgb());
    EXPECT_EQ(shadeBeside("MEM"), shadeBeside("TMP"));
    EXPECT_EQ(shadeBeside("FAN"), QColor(Qt::white).rgb());
    EXPECT_EQ(table->cellText(1, 1), QStringLiteral("memory"));
    EXPECT_EQ(table->cellText(1, 2), QStringLiteral("1"));
    EXPECT_EQ(table->cellText(1, 3), QStringLiteral("2 / 4"));
    // Within the screen, on the narrowest window and at the largest text too: no cell runs off
    // the side.
    for (int step : {0, Theme::largestTextSizeStep()}) {
        window().setTextSizeStep(step);
        for (int width : {AppWindow::kPhoneWidth, 320}) {
            SCOPED_TRACE("text size " + std::to_string(step) + ", " + std::to_string(width) +
                         " px");
            window().resize(width, AppWindow::kPhoneHeight);
            ASSERT_TRUE(waitFor([&] { return window().topScreen()->width() == width; }));
            QApplication::processEvents();
            EXPECT_LE(table->mapTo(window().topScreen(), QPoint(table->width(), 0)).x(), width);
            // Columns on a phone; a block per row where even shrunk words would not fit.
            if (step == 0 && width == AppWindow::kPhoneWidth) {
                EXPECT_FALSE(table->isStacked());
            }
            if (step == Theme::largestTextSizeStep() && width == 320) {
                EXPECT_TRUE(table->isStacked());
            }
            for (auto* cell : table->findChildren<WholeWordLabel*>()) {
                if (!cell->isVisibleTo(table)) {
                    continue;
                }
                EXPECT_LE(cell->geometry().right(), table->width()) << cell->text().toStdString();
                // Shrunk if need be, never cut short.
                EXPECT_FALSE(cell->shown().text.contains(QChar(0x2026)))
                    << cell->text().toStdString() << " at " << cell->width() << " px";
            }
        }
    }
}

TEST_F(SelfCheckTableTest, DetailsShowsTheAmsOwnTextAndTableReturns) {
    ASSERT_NO_FATAL_FAILURE(openSelfCheck());
    auto* details = element<QPushButton>("checkDetailsButton");
    ASSERT_NE(details, nullptr);
    EXPECT_EQ(details->text(), QStringLiteral("Details"));
    click(details);
    ASSERT_TRUE(waitFor([&] { return element<QPlainTextEdit>("checkNodeResultUITextView"); }));
    const QString text = element<QPlainTextEdit>("checkNodeResultUITextView")->toPlainText();
    EXPECT_TRUE(text.startsWith(QStringLiteral("Node0\nDev name: CPU\nCheck name: cpu-usage\n")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Dev name: CLK\n")));
    EXPECT_EQ(element<TableCard>("checkNodeTable"), nullptr);

    click(element<QPushButton>("checkDetailsButton"));
    ASSERT_TRUE(waitFor([&] { return element<TableCard>("checkNodeTable"); }));
    EXPECT_EQ(element<TableCard>("checkNodeTable")->rowCount(), 7);
    EXPECT_EQ(element<QPushButton>("checkDetailsButton")->text(), QStringLiteral("Details"));
}

}  // namespace
}  // namespace amfield
