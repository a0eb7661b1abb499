// Commissioning a site in the window: the plan's AMs marked on their port cards, the plan screen's
// bar and rows, Burn plan to the end with its records, and records that cannot be opened told at
// the start.
#include <QProgressBar>
#include <fstream>

#include "apps/qt/DisclosureRow.h"
#include "apps/qt/PortButton.h"
#include "commissioning/RecordStore.h"
#include "tests/apps/qt/HandsetFixture.h"

namespace amfield {
namespace {

constexpr const char* kPlan =
    "esn,ip,tpid1,tpid2,pevlan,cevlan,device_name,port_name,note\n"
    "ESN-AM1-0001,10.0.0.1,33024,34984,11,21,North-AM1,GE0/1/1,\"Rack A, shelf 1\"\n"
    "ESN-AM2-0001,10.0.0.2,33024,34984,12,22,North-AM2,GE0/1/2,\n"
    "ESN-AM3-0001,10.0.0.3,33024,34984,13,23,North-AM3,GE0/1/3,\n";

class SiteCommissioningWindow : public HandsetWindowTest {
protected:
    void adjustOptions(LaunchOptions& options) override {
        std::ofstream(dataDir_.filePath(QStringLiteral("plan.csv")).toStdString()) << kPlan;
        options.plan = dataDir_.filePath(QStringLiteral("plan.csv")).toStdString();
        options.keepRecords = true;
        options.records = recordsPath();
    }
    virtual std::string recordsPath() const {
        return dataDir_.filePath(QStringLiteral("records.sqlite")).toStdString();
    }
    QProgressBar* bar() { return element<QProgressBar>("planProgress"); }

    QTemporaryDir dataDir_;
};

TEST_F(SiteCommissioningWindow, BurnPlanVerifiesEveryAMAndTheScreenFollows) {
    app_->launch();
    ASSERT_TRUE(waitFor([&] { return portsOnline(); }));
    auto* port2 = element<PortButton>("am2Button");
    ASSERT_NE(port2, nullptr);
    EXPECT_EQ(port2->detail(), QStringLiteral("Plan: North-AM2 · pending"));
    EXPECT_EQ(port2->shownDetail().text, QStringLiteral("Plan: North-AM2 · pending"));

    click(element<QPushButton>("burningbyFileUIButton"));
    ASSERT_TRUE(waitForTop("SitePlanViewController"));
    ASSERT_TRUE(waitForSlide());
    ASSERT_NE(bar(), nullptr);
    EXPECT_EQ(bar()->text(), QStringLiteral("0 of 3 verified, 0 rejected"));
    EXPECT_EQ(bar()->value(), 0);
    auto* row = element<DisclosureRow>("planRow2");
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(row->text().startsWith(QStringLiteral("ESN-AM1-0001 — online PORT1\n")))
        << row->text().toStdString();

    click(element<QPushButton>("burnPlanButton"));
    ASSERT_TRUE(waitFor(
        [&] {
            return alert() &&
                   alert()->message().startsWith(QStringLiteral("3 of 3 verified, 0 rejected\n"));
        },
        30000));
    EXPECT_EQ(alert()->title(), QStringLiteral("Site Plan"));
    EXPECT_EQ(topKind(), QStringLiteral("SitePlanViewController"));
    EXPECT_EQ(bar()->value(), bar()->maximum());
    EXPECT_EQ(bar()->text(), QStringLiteral("3 of 3 verified, 0 rejected"));
    EXPECT_TRUE(element<DisclosureRow>("planRow4")
                    ->text()
                    .startsWith(QStringLiteral("ESN-AM3-0001 — verified 20")));
    EXPECT_EQ(box().am(3).settings.hostName, "North-AM3");

    auto store = RecordStore::openForReading(recordsPath());
    ASSERT_TRUE(store);
    RecordQuery verified;
    verified.esn = "ESN-AM2-0001";
    auto records = store.value()->query(verified);
    ASSERT_TRUE(records);
    ASSERT_FALSE(records.value().empty());
    EXPECT_EQ(records.value().front().outcome, outcome::kVerified);
}

class RecordsUnavailableWindow : public SiteCommissioningWindow {
protected:
    std::string recordsPath() const override {
        return dataDir_.filePath(QStringLiteral("missing/records.sqlite")).toStdString();
    }
};

TEST_F(RecordsUnavailableWindow, TheStartSaysSoAndThePlanScreenShowsIt) {
    app_->launch();
    ASSERT_TRUE(waitFor([&] { return alert() != nullptr; }));
    EXPECT_EQ(alert()->title(), QStringLiteral("Records"));
    EXPECT_TRUE(alert()->message().startsWith(QStringLiteral("Running without records: records ")))
        << alert()->message().toStdString();
    click(alert()->buttons().front());
    ASSERT_TRUE(waitFor([&] { return portsOnline(); }));
    click(element<QPushButton>("burningbyFileUIButton"));
    ASSERT_TRUE(waitForTop("SitePlanViewController"));
    auto* label = element<QWidget>("planRecordsLabel");
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(label->isVisibleTo(window().topScreen()));
}

}  // namespace
}  // namespace amfield
