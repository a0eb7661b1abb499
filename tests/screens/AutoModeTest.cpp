// Auto mode against the emulator: planned AMs burned and verified as they come online, the three
// ports at once (or one after another when asked), and the rules that keep it safe: nothing
// written to an AM outside the plan or of a rejected row, nothing to an AM whose screens are open,
// no second burn after a failure until a re-plug or a retry, nothing after a lost link until the
// operator reconnects, nothing written to an AM that already holds its row's values.
#include "tests/screens/SiteCommissioningFixture.h"

#include <set>

namespace amfield::testing {
namespace {

using emulator::FrameKind;

emulator::AmSettings plannedFor(int port) {
    return port == 1 ? settingsOf("10.0.0.1", 11, 21, "SITE-A1", "GE0/1/1")
                     : settingsOf("10.0.0.2", 12, 22, "SITE-A2", "GE0/1/2");
}

// The most burns under way at once, seen by a listener of the burn service.
class BusyGauge : public BurnServiceListener {
public:
    explicit BusyGauge(BurnService& service) : service_(service) {}
    void burnProgress(BurnJob&) override { look(); }
    void burnStarted(BurnJob&) override { look(); }
    int most = 0;

private:
    void look() {
        int busy = 0;
        for (int port = 1; port <= 3; ++port)
            busy += service_.busy(port);
        most = std::max(most, busy);
    }
    BurnService& service_;
};

class AutoMode : public SiteCommissioning {
protected:
    SiteSession::RowState stateOf(const std::string& esn) {
        return env.site.status(*env.site.rowFor(esn), env.singleton, env.globalVariable).state;
    }
    bool verified(const std::string& esn) {
        return stateOf(esn) == SiteSession::RowState::Verified;
    }
    std::string card(int port) { return root()->view().find(root()->buttonId(port))->detail; }
    ElementTone tone(int port) { return root()->view().find(root()->buttonId(port))->tone; }
    // The burn frames the box received for the AM on `port`, over every connection.
    std::size_t burnsOn(int port) {
        std::size_t n = 0;
        for (int session : box.sessionIds()) {
            for (const auto& f : box.receivedFrames(session))
                n += f.kind == FrameKind::BurnIP && f.port == port;
        }
        return n;
    }
};

TEST_F(AutoMode, PlannedAMsAreBurnedAtOnceAndTheOthersNeverWritten) {
    boxOptions.amLatency = std::chrono::milliseconds(50);  // each AM takes time over a request
    ASSERT_TRUE(startWithPlan());
    const emulator::AmSettings am3 = box.am(3).settings;
    auto gauge = std::make_shared<BusyGauge>(env.burns);
    env.burns.addListener(gauge);
    EXPECT_EQ(root()->view().text("autoSwitch"), "Auto burn: off");
    ASSERT_TRUE(ui.press("autoSwitch"));  // no tap more, no key
    EXPECT_EQ(root()->view().text("autoSwitch"), "Auto burn: on");
    ASSERT_TRUE(
        runUntil([&] { return verified("ESN-AM1-0001") && verified("ESN-AM2-0001"); }, 20.0));
    EXPECT_EQ(gauge->most, 2) << "the two planned AMs were burned at the same time";
    EXPECT_EQ(box.am(1).settings, plannedFor(1));
    EXPECT_EQ(box.am(2).settings, plannedFor(2));
    EXPECT_EQ(box.am(3).settings, am3);
    EXPECT_EQ(burnsOn(3), 0u) << "AM 3 is not in the plan";
    EXPECT_EQ(card(3), "Not in plan: never burned");
    ASSERT_TRUE(runUntil([&] { return tone(1) == ElementTone::Good; }));
    EXPECT_EQ(card(1).rfind("Plan: SITE-A1 · verified ", 0), 0u) << card(1);
    // Verified AMs are left alone: nothing more is written while they stay.
    settle(1.0);
    EXPECT_EQ(burnsOn(1), 1u);
    EXPECT_EQ(burnsOn(2), 1u);
    // One record per burn step, each burn under its own id.
    std::set<std::string> burnIds;
    for (const Record& r : storedRecords()) {
        if (r.operation == operation::kBurn && r.outcome == outcome::kVerified)
            burnIds.insert(r.burnId);
    }
    EXPECT_EQ(burnIds.size(), 2u);
}

TEST_F(AutoMode, OneAtATimeBurnsOneAMAfterAnother) {
    boxOptions.amLatency = std::chrono::milliseconds(50);
    ASSERT_TRUE(startWithPlan());
    env.autoBurn.oneAtATime = true;
    auto gauge = std::make_shared<BusyGauge>(env.burns);
    env.burns.addListener(gauge);
    env.autoBurn.setEnabled(true);
    ASSERT_TRUE(
        runUntil([&] { return verified("ESN-AM1-0001") && verified("ESN-AM2-0001"); }, 20.0));
    EXPECT_EQ(gauge->most, 1);
}

// One at a time, the next AM starts when the burn before it ends, not at some later report of the
// ports: here the box's reports stop counting (status byte 1) once both AMs are known.
TEST_F(AutoMode, OneAtATimeStartsTheNextAMAsTheBurnBeforeEnds) {
    ASSERT_TRUE(startWithPlan());
    box.setBoxStatus(1);
    ASSERT_TRUE(syncWithBox());
    env.autoBurn.oneAtATime = true;
    auto gauge = std::make_shared<BusyGauge>(env.burns);
    env.burns.addListener(gauge);
    env.autoBurn.setEnabled(true);
    ASSERT_TRUE(
        runUntil([&] { return verified("ESN-AM1-0001") && verified("ESN-AM2-0001"); }, 10.0));
    EXPECT_EQ(gauge->most, 1);
}

// A fault on one port's AM while the others burn: the others still verify; the faulty one fails
// with its own alert, and is not burned again until it is plugged in again.
TEST_F(AutoMode, AFailedAMIsNotBurnedAgainUntilItIsPluggedInAgainOrRetried) {
    ASSERT_TRUE(startWithPlan());
    std::vector<std::string> shown;
    struct Outcomes : BurnServiceListener {
        std::vector<std::pair<int, BurnOutcome>> ended;
        void burnEnded(BurnJob& job, const BurnOutcome& o) override {
            ended.emplace_back(job.port(), o);
        }
    };
    auto outcomes = std::make_shared<Outcomes>();
    env.burns.addListener(outcomes);
    box.setReplyFault(85, {emulator::ReplyFault::Kind::ResultCode, 1});  // port names refused
    emulator::AmProfile am1 = box.am(1);
    am1.settings = plannedFor(1);  // AM 1 holds its values already: read, nothing written
    box.setAm(1, am1);
    env.autoBurn.setEnabled(true);
    ASSERT_TRUE(runUntil([&] { return outcomes->ended.size() >= 2; }, 10.0));
    ASSERT_TRUE(verified("ESN-AM1-0001"));
    EXPECT_TRUE(env.site.status(*env.site.rowFor("ESN-AM1-0001"), env.singleton, env.globalVariable)
                    .alreadySet);
    EXPECT_EQ(burnsOn(1), 0u) << "already set: nothing written";
    EXPECT_EQ(storedRecords().front().operation, operation::kVerify);
    ASSERT_FALSE(verified("ESN-AM2-0001"));
    EXPECT_TRUE(env.autoBurn.waitingForRetry(2));
    ASSERT_TRUE(runUntil([&] { return tone(2) == ElementTone::Bad; }));
    EXPECT_EQ(card(2), "Plan: SITE-A2 · failed: 烧录端口名称失败! (re-plug or retry)");

    // No burn loop, whatever the fault: the box clears it, nothing is sent again.
    box.clearFaults();
    settle(1.0);
    EXPECT_EQ(burnsOn(2), 1u);
    // Plugged in again: burned, and verified.
    box.unplug(2);
    ASSERT_TRUE(runUntil([&] { return !env.singleton.isOnline(2); }));
    box.plug(2);
    ASSERT_TRUE(runUntil([&] { return verified("ESN-AM2-0001"); }, 10.0));
    EXPECT_EQ(burnsOn(2), 2u);
}

TEST_F(AutoMode, TheOperatorRetriesAFailedAMWithoutReplugging) {
    ASSERT_TRUE(startWithPlan());
    box.setReplyFault(89, {emulator::ReplyFault::Kind::ResultCode, 1});
    env.autoBurn.setEnabled(true);
    ASSERT_TRUE(runUntil([&] { return env.autoBurn.waitingForRetry(1); }, 10.0));
    box.clearFaults();
    EXPECT_FALSE(env.autoBurn.retry("ESN-NOT-THERE"));
    auto plan = openPlanScreen();
    ASSERT_NE(plan, nullptr);
    ASSERT_TRUE(ui.press("retryRow2"));  // the row's retry button
    ASSERT_TRUE(runUntil([&] { return verified("ESN-AM1-0001"); }, 10.0));
    EXPECT_EQ(plan->view().find("retryRow2"), nullptr) << "nothing to retry once verified";
}

// An AM whose own screens the operator has open is the operator's: it is burned once they close.
TEST_F(AutoMode, AnAMWhoseScreensAreOpenIsLeftToTheOperator) {
    ASSERT_TRUE(startWithPlan());
    ASSERT_TRUE(openPort(1));
    env.autoBurn.setEnabled(true);
    ASSERT_TRUE(runUntil([&] { return verified("ESN-AM2-0001"); }, 10.0));
    settle(0.5);
    EXPECT_EQ(burnsOn(1), 0u);
    ui.navigation().popToRootViewControllerAnimated(false);
    ASSERT_TRUE(runUntil([&] { return verified("ESN-AM1-0001"); }, 10.0));
}

// A row rejected when the plan was read is never burned, though its AM comes online.
TEST_F(AutoMode, AnAMOfARejectedRowIsNeverWritten) {
    const std::string planPath = (dir_ / "rejected.csv").string();
    std::ofstream(planPath, std::ios::binary)
        << "esn,ip,pevlan\nESN-AM1-0001,10.0.0.1,11\nESN-AM2-0001,10.0.0.2,5000\n";
    ASSERT_FALSE(handset.openRecords(recordsPath_));
    ASSERT_FALSE(handset.loadPlan(planPath));
    ASSERT_TRUE(startApp());
    env.autoBurn.setEnabled(true);
    ASSERT_TRUE(runUntil([&] { return verified("ESN-AM1-0001"); }, 10.0));
    settle(0.5);
    EXPECT_EQ(burnsOn(2), 0u);
    EXPECT_EQ(card(2), "Plan: line 3 rejected: never burned");
}

// A lost link stops everything; nothing resumes until the operator reconnects.
TEST_F(AutoMode, NothingStartsAfterALostLinkUntilTheOperatorReconnects) {
    ASSERT_TRUE(startWithPlan());
    box.setReplyFault(85, {emulator::ReplyFault::Kind::Drop});
    env.autoBurn.setEnabled(true);
    // Both burns have written their items and wait for their last results.
    ASSERT_TRUE(runUntil([&] { return box.receivedCount(FrameKind::BurnIfname) == 2; }, 10.0));
    box.clearFaults();
    box.injectStreamFault(emulator::StreamFault::CloseNow);
    ASSERT_TRUE(waitForAlert("无法连接烧录器，请检查您的网络设置！"));
    EXPECT_FALSE(env.burns.busy(1));
    EXPECT_EQ(burnsOn(1) + burnsOn(2), 2u);
    // Reconnected by the operator: auto mode goes on.
    closeModals();
    ASSERT_TRUE(
        runUntil([&] { return verified("ESN-AM1-0001") && verified("ESN-AM2-0001"); }, 15.0));
    EXPECT_TRUE(env.autoBurn.enabled());
}

}  // namespace
}  // namespace amfield::testing
