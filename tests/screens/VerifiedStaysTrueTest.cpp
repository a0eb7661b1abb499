// "Verified" is what a supervisor signs off on: a row is verified only while the newest thing
// known about its AM agrees with the row, a failed row is burned again once its AM is back, a
// late information reply is never taken as a read-back, and a failed burn's records tell what the
// AM holds. End to end against the emulator with its faults switched on.
#include "tests/screens/SiteCommissioningFixture.h"

namespace amfield::testing {
namespace {

using emulator::FrameKind;

emulator::ReplyFault refusal() {
    emulator::ReplyFault f;
    f.kind = emulator::ReplyFault::Kind::ResultCode;
    f.value = 1;
    return f;
}

emulator::ReplyFault delay(double seconds) {
    emulator::ReplyFault f;
    f.kind = emulator::ReplyFault::Kind::Delay;
    f.delaySeconds = seconds;
    return f;
}

class VerifiedStaysTrue : public SiteCommissioning {
protected:
    // Burns the plan from its screen and waits for the summary; the summary's text.
    std::string burnPlan(const std::string& count) {
        auto plan =
            top<SitePlanViewController>() ? top<SitePlanViewController>() : openPlanScreen();
        if (!plan || !ui.press("burnPlanButton"))
            return "no plan burn";
        const std::size_t before = summaries(count);
        if (!waitForPlanSummary(count, before + 1))
            return "no summary " + count + ", last: " + lastSummary();
        return lastSummary();
    }
    SiteSession::RowState stateOf(const std::string& esn) {
        return env.site.status(*env.site.rowFor(esn), env.singleton, env.globalVariable).state;
    }
    // The same plan and records read afresh, as a later run would.
    std::size_t verifiedInALaterRun() const {
        SiteSession later;
        auto store = RecordStore::openForReading(recordsPath_);
        if (!store)
            return 99;
        later.setRecords(std::move(store.value()));
        auto plan = readPlanText(kPlan, "plan.csv");
        if (!plan)
            return 99;
        later.setPlan(std::move(plan.value()));
        return later.verifiedRows();
    }
    void backToTheRoot() {
        closeModals();
        ui.navigation().popToRootViewControllerAnimated(false);
        closeModals();
    }
    bool pressOnAM(int port, const std::string& button) {
        return openPort(port) && ui.press(button);
    }
};

// A verified row stops being verified when its AM is restored to factory, in this run and in the
// next; "Burn plan" burns it again; a read showing the row's values verifies it again.
TEST_F(VerifiedStaysTrue, ARestoreFactoryTakesTheMarkAwayAndAReadOfTheValuesGivesItBack) {
    ASSERT_TRUE(startWithPlan());
    EXPECT_EQ(burnPlan("2 of 4 verified, 1 rejected").substr(0, 27), "2 of 4 verified, 1 rejected");
    backToTheRoot();

    ASSERT_TRUE(pressOnAM(1, "AMDefaultUIButton"));
    ASSERT_TRUE(runUntil([&] { return !ui.openAlerts().empty(); }));
    ASSERT_TRUE(ui.answerAlert(1));  // "YES"
    ASSERT_TRUE(runUntil([&] { return box.am(1).settings == box.am(1).factorySettings; }));
    ASSERT_TRUE(
        runUntil([&] { return stateOf("ESN-AM1-0001") != SiteSession::RowState::Verified; }));
    EXPECT_EQ(env.site.verifiedRows(), 1u);
    EXPECT_EQ(verifiedInALaterRun(), 1u);
    // The Basic Info read shows the factory values: still not verified.
    closeModals();
    ASSERT_TRUE(ui.press("AMInfoUIButton"));
    ASSERT_TRUE(waitForDialog(1));
    EXPECT_EQ(stateOf("ESN-AM1-0001"), SiteSession::RowState::Online);
    backToTheRoot();

    const auto burnsBefore = box.receivedCount(FrameKind::BurnIP);
    EXPECT_NE(burnPlan("2 of 4 verified, 1 rejected").find("Burned 1: 1 verified, 0 failed"),
              std::string::npos);
    EXPECT_EQ(box.receivedCount(FrameKind::BurnIP), burnsBefore + 1) << "only AM 1 again";
    EXPECT_EQ(verifiedInALaterRun(), 2u);

    // Restored again; then the AM is set to the row's values by other means and read: verified.
    backToTheRoot();
    ASSERT_TRUE(pressOnAM(1, "AMDefaultUIButton"));
    ASSERT_TRUE(runUntil([&] { return !ui.openAlerts().empty(); }));
    ASSERT_TRUE(ui.answerAlert(1));
    ASSERT_TRUE(
        runUntil([&] { return stateOf("ESN-AM1-0001") != SiteSession::RowState::Verified; }));
    closeModals();
    emulator::AmProfile am = box.am(1);
    am.settings = settingsOf("10.0.0.1", 11, 21, "SITE-A1", "GE0/1/1");
    box.setAm(1, am);
    ASSERT_TRUE(ui.press("AMInfoUIButton"));
    ASSERT_TRUE(
        runUntil([&] { return stateOf("ESN-AM1-0001") == SiteSession::RowState::Verified; }));
    EXPECT_TRUE(env.site.status(*env.site.rowFor("ESN-AM1-0001"), env.singleton, env.globalVariable)
                    .alreadySet)
        << "verified by the read";
    EXPECT_EQ(verifiedInALaterRun(), 2u);
}

struct FailureCase {
    const char* name;
    // Makes AM 2's burn fail, as it starts; `undo` brings the AM back.
    std::function<void(emulator::BurnerBoxEmulator&)> failAM2;
    std::function<void(emulator::BurnerBoxEmulator&)> undo;
    const char* alert;
};

// Calls `action` once, when the first burn of port 2 starts.
class WhenPort2Burns : public BurnServiceListener {
public:
    explicit WhenPort2Burns(std::function<void()> action) : action_(std::move(action)) {}
    void burnStarted(BurnJob& job) override {
        if (job.port() == 2 && action_)
            std::exchange(action_, nullptr)();
    }

private:
    std::function<void()> action_;
};

class FailedRows : public VerifiedStaysTrue, public ::testing::WithParamInterface<FailureCase> {};

// A failed row whose AM is online again is shown online, its failure still in sight, and the next
// "Burn plan" burns it; the summary says what was burned and what was skipped.
TEST_P(FailedRows, AFailedRowIsBurnedAgainOnceItsAMIsBack) {
    ASSERT_TRUE(startWithPlan());
    auto hook = std::make_shared<WhenPort2Burns>([&] { GetParam().failAM2(box); });
    env.burns.addListener(hook);
    const std::string first = burnPlan("1 of 4 verified, 1 rejected");
    EXPECT_NE(first.find("Burned 2: 1 verified, 1 failed"), std::string::npos) << first;
    backToTheRoot();
    GetParam().undo(box);
    ASSERT_TRUE(
        runUntil([&] { return stateOf("ESN-AM2-0001") == SiteSession::RowState::Online; }, 10.0));
    auto plan = openPlanScreen();
    ASSERT_NE(plan, nullptr);
    const std::string row = rowText(*plan, 3);
    EXPECT_TRUE(startsWith(row, std::string("ESN-AM2-0001 — online PORT2 (last burn failed: ") +
                                    GetParam().alert + ")"))
        << row;
    EXPECT_EQ(burnPlan("2 of 4 verified, 1 rejected"),
              "2 of 4 verified, 1 rejected\nBurned 1: 1 verified, 0 failed\n"
              "Skipped 3: 1 verified before, 1 not online, 1 rejected");
    EXPECT_EQ(box.am(2).settings, settingsOf("10.0.0.2", 12, 22, "SITE-A2", "GE0/1/2"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FailedRows,
    ::testing::Values(
        FailureCase{"RefusedIP",
                    [](emulator::BurnerBoxEmulator& box) { box.setReplyFault(89, refusal()); },
                    [](emulator::BurnerBoxEmulator& box) { box.clearFaults(); }, "烧录IP失败!"},
        FailureCase{"UnpluggedMidBurn", [](emulator::BurnerBoxEmulator& box) { box.unplug(2); },
                    [](emulator::BurnerBoxEmulator& box) { box.plug(2); }, "AM2已断开!"}),
    [](const auto& info) { return std::string(info.param.name); });

// A late information reply is never taken as the read-back: the burn screen's fill times out, the
// form is filled from the plan and burned, and the fill's late reply (the old values) arrives while
// the read-back is awaited. The read-back itself comes too late: the burn says so, and the records
// hold no read-back.
TEST_F(VerifiedStaysTrue, ALateInformationReplyIsNeverTakenAsTheReadBack) {
    env.requestTimeoutSeconds = 0.6;
    ASSERT_TRUE(startWithPlan());
    box.setReplyFault(4, delay(0.9));
    ASSERT_TRUE(openPort(1));
    ASSERT_TRUE(ui.press("burningButton"));
    ASSERT_TRUE(waitForTop<AMBurningViewController>());
    auto burn = top<AMBurningViewController>();
    ASSERT_TRUE(waitForAlert("请求超时, 请重新操作!"));
    closeModals();
    ASSERT_TRUE(runUntil([&] { return burn->formFilled(); }));
    ASSERT_TRUE(ui.press("fillFromPlanButton"));
    ASSERT_TRUE(ui.press("burningButton"));
    ASSERT_TRUE(waitForAlert("Burn Succeed!", 5.0));
    ASSERT_TRUE(waitForAlert("回读超时: 未收到AM的基本信息, 烧录的值无法验证!", 5.0));
    EXPECT_EQ(alertCount("IP烧录验证失败!"), 0u) << "the fill's late reply was not the read-back";
    EXPECT_EQ(box.am(1).settings, settingsOf("10.0.0.1", 11, 21, "SITE-A1", "GE0/1/1"));
    const Record last = storedRecords().back();
    EXPECT_EQ(last.operation, operation::kBurn);
    EXPECT_EQ(last.outcome, outcome::kFailed);
    EXPECT_FALSE(readBackBurnValues(last.details).has_value()) << last.details;
}

// While the read-back runs, the screen says so; its answer ends it.
TEST_F(VerifiedStaysTrue, TheReadBackIsShownWhileItRuns) {
    ASSERT_TRUE(startWithPlan());
    ASSERT_TRUE(openPort(1));
    ASSERT_TRUE(ui.press("burningButton"));
    ASSERT_TRUE(waitForTop<AMBurningViewController>());
    auto burn = top<AMBurningViewController>();
    ASSERT_TRUE(runUntil([&] { return burn->formFilled(); }));
    box.setReplyFault(4, delay(0.5));
    ASSERT_TRUE(ui.press("burningButton"));
    ASSERT_TRUE(waitForAlert("Burn Succeed!"));
    EXPECT_EQ(burn->view().text("formStatusLabel"), "Verifying…");
    EXPECT_TRUE(burn->burning());
    ASSERT_TRUE(runUntil([&] { return !burn->burning(); }));
    EXPECT_EQ(burn->view().text("formStatusLabel"), "");
    EXPECT_EQ(storedRecords().back().outcome, outcome::kVerified);
}

// A failed burn's records tell what the AM holds: its failure, then each result that came after
// it, all under one burn id.
TEST_F(VerifiedStaysTrue, AFailedBurnRecordsTheResultsThatCameAfterItsFailure) {
    ASSERT_TRUE(startWithPlan());
    box.setReplyFault(89, refusal());
    ASSERT_TRUE(openPort(2));
    ASSERT_TRUE(ui.press("burningButton"));
    ASSERT_TRUE(waitForTop<AMBurningViewController>());
    auto burn = top<AMBurningViewController>();
    ASSERT_TRUE(runUntil([&] { return burn->formFilled(); }));
    ASSERT_TRUE(ui.press("burningButton"));
    ASSERT_TRUE(waitForAlert("烧录IP失败!"));
    const auto lateResults = [&] {
        std::size_t n = 0;
        for (const Record& r : storedRecords())
            n += r.operation == operation::kBurnItem;
        return n;
    };
    ASSERT_TRUE(runUntil([&] { return lateResults() == 6; })) << lateResults();
    std::vector<Record> burnRecords;
    for (const Record& r : storedRecords()) {
        if (!r.burnId.empty())
            burnRecords.push_back(r);
    }
    ASSERT_EQ(burnRecords.size(), 7u);
    EXPECT_EQ(burnRecords[0].operation, operation::kBurn);
    EXPECT_EQ(burnRecords[0].alert, "烧录IP失败!");
    for (std::size_t i = 1; i < burnRecords.size(); ++i) {
        EXPECT_EQ(burnRecords[i].operation, operation::kBurnItem);
        EXPECT_EQ(burnRecords[i].outcome, outcome::kSucceeded);
        EXPECT_EQ(burnRecords[i].burnId, burnRecords[0].burnId);
    }
    // The results after the failure burn nothing more: the row is not burning again, online or
    // unplugged.
    const PlanRow& row = *env.site.rowFor("ESN-AM2-0001");
    EXPECT_EQ(env.site.status(row, env.singleton, env.globalVariable).state,
              SiteSession::RowState::Online);
    box.unplug(2);
    ASSERT_TRUE(runUntil([&] { return env.singleton.AM(2) == kPortOffline; }));
    const SiteSession::RowStatus gone = env.site.status(row, env.singleton, env.globalVariable);
    EXPECT_EQ(gone.state, SiteSession::RowState::Failed);
    EXPECT_EQ(gone.alert, "烧录IP失败!");
}

// Burning a plan while the records are off asks once.
TEST_F(VerifiedStaysTrue, BurningAPlanWithoutRecordsAsksOnce) {
    const std::string planPath = (dir_ / "plan.csv").string();
    std::ofstream(planPath, std::ios::binary) << kPlan;
    ASSERT_FALSE(handset.loadPlan(planPath));
    env.site.setRecordsUnavailable("the disk is full");
    ASSERT_TRUE(startApp());
    auto plan = openPlanScreen();
    ASSERT_NE(plan, nullptr);
    ASSERT_TRUE(ui.press("burnPlanButton"));
    ASSERT_TRUE(runUntil([&] { return !ui.openAlerts().empty(); }));
    EXPECT_EQ(ui.openAlerts().front()->message(),
              "Records are off: burn without keeping a record?");
    ASSERT_TRUE(ui.answerAlert(0));  // Cancel
    settle(0.3);
    EXPECT_FALSE(plan->burningPlan());
    EXPECT_EQ(box.receivedCount(FrameKind::BurnIP), 0u);
    ASSERT_TRUE(ui.press("burnPlanButton"));
    ASSERT_TRUE(runUntil([&] { return !ui.openAlerts().empty(); }));
    ASSERT_TRUE(ui.answerAlert(1));  // Burn
    ASSERT_TRUE(waitForPlanSummary("2 of 4 verified, 1 rejected"));
    closeModals();
    // Asked once: the next plan burn goes ahead.
    ASSERT_TRUE(ui.press("burnPlanButton"));
    ASSERT_TRUE(waitForPlanSummary("2 of 4 verified, 1 rejected", 2));
    EXPECT_EQ(alertCount("Records are off: burn without keeping a record?"), 2u);
}

// While a plan burns, the plan screen offers Stop, and leaving asks first; a stop lets the burn
// under way finish and is told in the summary.
TEST_F(VerifiedStaysTrue, APlanBurnIsStoppedOnlyWhenTheOperatorSaysSo) {
    ASSERT_TRUE(startWithPlan());
    box.setReplyFault(85, delay(0.6));
    auto plan = openPlanScreen();
    ASSERT_NE(plan, nullptr);
    ASSERT_TRUE(ui.press("burnPlanButton"));
    ASSERT_TRUE(plan->burningPlan());
    EXPECT_NE(plan->view().find("stopPlanButton"), nullptr);
    EXPECT_EQ(plan->view().find("burnPlanButton"), nullptr);
    // Back asks; keeping on stays on the screen.
    ASSERT_TRUE(ui.press("back"));
    ASSERT_TRUE(runUntil([&] { return !ui.openAlerts().empty(); }));
    EXPECT_EQ(ui.openAlerts().front()->message(), "Stop burning the plan?");
    ASSERT_TRUE(ui.answerAlert(0));
    settle(0.1);
    EXPECT_EQ(ui.top(), plan);
    EXPECT_TRUE(plan->burningPlan());
    // Stop: the burn under way ends, no other starts.
    ASSERT_TRUE(ui.press("stopPlanButton"));
    ASSERT_TRUE(waitForPlanSummary("1 of 4 verified, 1 rejected"));
    EXPECT_EQ(lastSummary(),
              "1 of 4 verified, 1 rejected\nBurned 1: 1 verified, 0 failed\n"
              "Skipped 3: 0 verified before, 2 not online, 1 rejected\nStopped by the operator.");
    EXPECT_EQ(box.receivedCount(FrameKind::BurnIP), 1u);

    // Leaving during a plan burn and answering Stop stops it and leaves.
    closeModals();
    ASSERT_TRUE(ui.press("burnPlanButton"));
    ASSERT_TRUE(ui.press("back"));
    ASSERT_TRUE(runUntil([&] { return !ui.openAlerts().empty(); }));
    ASSERT_TRUE(ui.answerAlert(1));
    ASSERT_TRUE(runUntil([&] { return ui.top() == root(); }));
    ASSERT_TRUE(waitForPlanSummary("2 of 4 verified, 1 rejected"));
    EXPECT_NE(lastSummary().find("Stopped by the operator."), std::string::npos);
}

// "Fill from plan" sits beside Burn, and the form says which of its values differ from the plan.
TEST_F(VerifiedStaysTrue, TheBurnFormSaysWhatDiffersFromThePlan) {
    ASSERT_TRUE(startWithPlan());
    ASSERT_TRUE(openPort(1));
    ASSERT_TRUE(ui.press("burningButton"));
    ASSERT_TRUE(waitForTop<AMBurningViewController>());
    auto burn = top<AMBurningViewController>();
    ASSERT_TRUE(runUntil([&] { return burn->formFilled(); }));
    const ScreenModel& v = burn->view();
    ASSERT_NE(v.find("fillFromPlanButton"), nullptr);
    EXPECT_EQ(v.find("fillFromPlanButton")->role, ElementRole::BesideMain);
    // The AM holds its own values (its TPIDs are the planned ones): the rest differs.
    EXPECT_EQ(v.text("planDifferencesLabel"),
              "Differs from the plan: IP, Pevlan, Cevlan, Device Name, Port Name");
    ASSERT_TRUE(ui.press("fillFromPlanButton"));
    EXPECT_EQ(v.text("planDifferencesLabel"), "The form holds the plan's values.");
    ASSERT_TRUE(ui.type("pevlanTextField", "12"));
    EXPECT_EQ(v.text("planDifferencesLabel"), "Differs from the plan: Pevlan");
    ASSERT_TRUE(ui.type("pevlanTextField", "011"));  // the planned value, written otherwise
    EXPECT_EQ(v.text("planDifferencesLabel"), "The form holds the plan's values.");
}

}  // namespace
}  // namespace amfield::testing
