// The screens take the time from the environment's clock, never from the system: a test that
// sets the clock sees its time where a row was verified and in an export's file name.
#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>

#include "commissioning/BurnRecord.h"
#include "commissioning/RecordStore.h"
#include "commissioning/UtcTime.h"
#include "link/Clock.h"
#include "screens/RecordsViewController.h"
#include "site/SiteSession.h"

namespace amfield {
namespace {

constexpr double kDecember13At8 = 1797148800.0;  // 2026-12-13T08:00:00Z

TEST(EnvironmentClock, StampsTheRowsThisRunVerifiedAndTheExportsFileName) {
    FixedClock clock(kDecember13At8 + 0.123);
    SiteSession site(clock);
    auto plan = readPlanText("esn,ip\nESN-1,10.0.0.1\n", "plan.csv");
    ASSERT_TRUE(plan.ok()) << plan.failure();
    site.setPlan(std::move(plan.value()));
    const PlanRow& row = site.plan()->rows.front();
    Singleton link;
    GlobalVariable ams;
    const Translator original;

    // What the run learns is dated by the clock, also while no records are kept.
    RecordEntry verified;
    verified.esn = row.esn;
    verified.operation = operation::kBurn;
    verified.outcome = outcome::kVerified;
    verified.details = burnDetailsJson({row.values, {}, row.values, ""});
    site.record(verified);
    EXPECT_EQ(
        SiteSession::describe(site.status(row, link, ams), original),
        "verified " + formatLocalSeconds(static_cast<std::int64_t>(kDecember13At8) * 1000000));
    clock.set(kDecember13At8 + 3600);
    site.record(verified);
    EXPECT_EQ(SiteSession::describe(site.status(row, link, ams), original),
              "verified " +
                  formatLocalSeconds(static_cast<std::int64_t>(kDecember13At8 + 3600) * 1000000));

    const auto dir =
        std::filesystem::temp_directory_path() / ("amfield-clock-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    auto store = RecordStore::open((dir / "records.sqlite").string());
    ASSERT_TRUE(store.ok()) << store.failure().message;
    const auto written = RecordsViewController::exportCsv(
        *store.value(), (dir / "exports").string(), clock, Translator::original());
    ASSERT_TRUE(written.ok()) << written.failure().message;
    EXPECT_EQ(std::filesystem::path(written.value()).filename(),
              "records-2026-12-13T09-00-00.000Z.csv");
    store.value().reset();
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace amfield
