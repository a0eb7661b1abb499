// A site plan drives the burns and every operation is recorded, end to end against the emulator:
// the plan screen's row states, Burn plan with each burn's own verification, a run that continues
// from the records, Fill from plan, a plan burn cut by a lost link, and records written before
// the operator sees an outcome (or the operator told that they could not be).
#include "tests/screens/SiteCommissioningFixture.h"

#include <algorithm>
#include <regex>
#include <sstream>

#include "apps/common/HandsetApplication.h"
#include "commissioning/Csv.h"
#include "commissioning/UtcTime.h"
#include "screens/RecordsViewController.h"
#include "tests/common/ScopedTimeZone.h"

namespace amfield::testing {
namespace {

using emulator::FrameKind;

TEST_F(SiteCommissioning, PlanScreenShowsEveryRowsStateAndTheAMsAreMarked) {
    ASSERT_TRUE(startWithPlan());
    // The port cards of planned AMs name the plan's device and the row's state; AM 3 is not in
    // the plan, and says it will never be burned.
    EXPECT_EQ(root()->view().find("am1Button")->detail, "Plan: SITE-A1 · pending");
    EXPECT_EQ(root()->view().find("am2Button")->detail, "Plan: SITE-A2 · pending");
    EXPECT_EQ(root()->view().find("am3Button")->detail, "Not in plan: never burned");
    EXPECT_EQ(root()->view().find("am3Button")->tone, ElementTone::Muted);
    // Above the cards: the plan, its count, and auto mode (off at every start).
    EXPECT_EQ(root()->view().text("planSummaryLabel"), "plan.csv — 0 of 4 verified, 1 rejected");
    EXPECT_EQ(root()->view().text("autoSwitch"), "Auto burn: off");

    auto plan = openPlanScreen();
    ASSERT_NE(plan, nullptr);
    EXPECT_EQ(plan->view().title, "Site Plan");
    EXPECT_TRUE(startsWith(rowText(*plan, 2), "ESN-AM1-0001 — online PORT1\n"));
    EXPECT_TRUE(startsWith(rowText(*plan, 3), "ESN-AM2-0001 — online PORT2\n"));
    EXPECT_TRUE(startsWith(rowText(*plan, 4), "ESN-ABSENT-01 — pending\n"));
    EXPECT_NE(rowText(*plan, 2).find("rack 1"), std::string::npos);
    EXPECT_EQ(rowText(*plan, 5), "ESN-BAD-0001 — rejected: line 5\npevlan: Pevlan的范围是1~4094");
    // Every row counts, the rejected one too; it is listed first, since it needs the operator,
    // then the rows to burn, then the rest in the plan's order.
    EXPECT_EQ(plan->view().text("planProgress"), "0 of 4 verified, 1 rejected");
    std::vector<std::string> listed;
    for (const Element& e : plan->view().elements()) {
        if (e.kind == ElementKind::Row)
            listed.push_back(e.id);
    }
    EXPECT_EQ(listed, (std::vector<std::string>{"planRow5", "planRow2", "planRow3", "planRow4"}));
    // Burn plan is at the top, before the rows.
    EXPECT_EQ(plan->view().elements().front().id, "burnPlanButton");
    EXPECT_DOUBLE_EQ(plan->view().find("planProgress")->value, 0.0);
    // The link's replies stay with the AM state screen beneath.
    box.unplug(3);
    ASSERT_TRUE(runUntil([&] { return root()->view().text("am3Button") == "PORT3 Offline"; }));
}

TEST_F(SiteCommissioning, BurnPlanVerifiesEachOnlineRowAndContinuesFromTheRecords) {
    ASSERT_TRUE(startWithPlan());
    const emulator::AmSettings am3Before = box.am(3).settings;
    auto plan = openPlanScreen();
    ASSERT_NE(plan, nullptr);
    ASSERT_TRUE(ui.press("burnPlanButton"));
    ASSERT_TRUE(waitForPlanSummary("2 of 4 verified, 1 rejected")) << lastSummary();
    EXPECT_EQ(lastSummary(),
              "2 of 4 verified, 1 rejected\nBurned 2: 2 verified, 0 failed\n"
              "Skipped 2: 0 verified before, 1 not online, 1 rejected");
    EXPECT_EQ(ui.top(), plan);

    // Each burn went through the burn screen's own sequence: seven items, then the read-back.
    EXPECT_EQ(box.am(1).settings, settingsOf("10.0.0.1", 11, 21, "SITE-A1", "GE0/1/1"));
    EXPECT_EQ(box.am(2).settings, settingsOf("10.0.0.2", 12, 22, "SITE-A2", "GE0/1/2"));
    EXPECT_EQ(box.am(3).settings, am3Before);
    EXPECT_EQ(box.receivedCount(FrameKind::BurnIfname), 2u);
    EXPECT_TRUE(startsWith(rowText(*plan, 2), "ESN-AM1-0001 — verified 20"));
    EXPECT_TRUE(startsWith(rowText(*plan, 3), "ESN-AM2-0001 — verified 20"));
    EXPECT_TRUE(startsWith(rowText(*plan, 4), "ESN-ABSENT-01 — pending"));
    EXPECT_DOUBLE_EQ(plan->view().find("planProgress")->value, 2.0 / 4.0);

    // The records hold each burn twice: its items stored, then its read-back verified; with the
    // values sent and the AM's identity.
    std::vector<Record> burns;
    for (const Record& r : storedRecords()) {
        if (r.operation == operation::kBurn)
            burns.push_back(r);
    }
    ASSERT_EQ(burns.size(), 4u);
    const std::pair<const char*, const char*> expected[] = {{"ESN-AM1-0001", outcome::kSucceeded},
                                                            {"ESN-AM1-0001", outcome::kVerified},
                                                            {"ESN-AM2-0001", outcome::kSucceeded},
                                                            {"ESN-AM2-0001", outcome::kVerified}};
    for (std::size_t i = 0; i < burns.size(); ++i) {
        EXPECT_EQ(burns[i].esn, expected[i].first) << i;
        EXPECT_EQ(burns[i].outcome, expected[i].second) << i;
    }
    EXPECT_EQ(burns[1].port, 1);
    EXPECT_EQ(burns[1].mac, "02:00:00:00:00:01");
    const auto sent = sentBurnValues(burns[3].details);
    ASSERT_TRUE(sent.has_value());
    EXPECT_EQ(sent->pevlan, 12u);
    EXPECT_EQ(sent->deviceName, "SITE-A2");

    // Burning the plan again burns nothing that is verified.
    ASSERT_TRUE(ui.answerAlert(0));
    ASSERT_TRUE(ui.press("burnPlanButton"));
    ASSERT_TRUE(waitForPlanSummary("2 of 4 verified, 1 rejected", 2));
    EXPECT_EQ(lastSummary(),
              "2 of 4 verified, 1 rejected\nBurned 0: 0 verified, 0 failed\n"
              "Skipped 4: 2 verified before, 1 not online, 1 rejected");
    EXPECT_EQ(box.receivedCount(FrameKind::BurnIfname), 2u);

    // A later run with the same plan and records starts where this one stopped.
    SiteSession later(clock);
    auto store = RecordStore::openForReading(recordsPath_);
    ASSERT_TRUE(store);
    later.setRecords(std::move(store.value()));
    auto again = readPlanText(kPlan, "plan.csv");
    ASSERT_TRUE(again);
    later.setPlan(std::move(again.value()));
    EXPECT_EQ(later.verifiedRows(), 2u);
    // A verified burn of other values does not verify a row whose values changed since.
    auto changed = readPlanText(
        std::string(kPlan).replace(std::string(kPlan).find(",11,21,"), 7, ",11,99,"), "plan.csv");
    ASSERT_TRUE(changed);
    later.setPlan(std::move(changed.value()));
    EXPECT_EQ(later.verifiedRows(), 1u);
}

// The plan and records screens show when in the operator's time zone, to the second; the export
// keeps the UTC time that the records hold.
TEST_F(SiteCommissioning, TimesAreShownInTheLocalZoneAndExportsKeepUtc) {
    const ScopedTimeZone beijing("CST-8");
    ASSERT_TRUE(startWithPlan());
    auto plan = openPlanScreen();
    ASSERT_NE(plan, nullptr);
    ASSERT_TRUE(ui.press("burnPlanButton"));
    ASSERT_TRUE(waitForPlanSummary("2 of 4 verified, 1 rejected"));
    ASSERT_TRUE(ui.answerAlert(0));
    const std::regex verifiedLocally(
        "^ESN-AM1-0001 — verified [0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}\n");
    EXPECT_TRUE(std::regex_search(rowText(*plan, 2), verifiedLocally)) << rowText(*plan, 2);
    const std::vector<Record> stored = storedRecords();
    ASSERT_FALSE(stored.empty());
    const Record newest = stored.back();
    const auto am2Verified = std::find_if(stored.rbegin(), stored.rend(), [](const Record& r) {
        return r.esn == "ESN-AM2-0001" && r.outcome == outcome::kVerified;
    });
    ASSERT_NE(am2Verified, stored.rend());

    // A later run reads the time from the records.
    SiteSession later;
    auto store = RecordStore::openForReading(recordsPath_);
    ASSERT_TRUE(store);
    later.setRecords(std::move(store.value()));
    auto again = readPlanText(kPlan, "plan.csv");
    ASSERT_TRUE(again);
    later.setPlan(std::move(again.value()));
    const auto status = later.status(later.plan()->rows[1], env.singleton, env.globalVariable);
    ASSERT_EQ(status.state, SiteSession::RowState::Verified);
    EXPECT_EQ(status.time, formatLocalSeconds(am2Verified->timeMs * 1000));
    EXPECT_EQ(SiteSession::describe(status, env.translator), "verified " + status.time);

    // Newest first, in local time; the record's details give the UTC time beside it.
    ui.navigation().pushViewController(RecordsViewController::create(env), false);
    ASSERT_TRUE(waitForTop<RecordsViewController>());
    auto records = top<RecordsViewController>();
    const std::string local = formatLocalSeconds(newest.timeMs * 1000);
    const std::string utc = formatUtcMillis(newest.timeMs * 1000);
    ASSERT_NE(local.substr(11, 2), utc.substr(11, 2)) << "eight hours apart";
    EXPECT_TRUE(startsWith(records->view().text("recordRow0"), local + "  "))
        << records->view().text("recordRow0");
    records->rowSelected(0);
    ASSERT_FALSE(ui.dialogs().empty());
    EXPECT_NE(ui.dialogs().back()->message().find("Time: " + local + " (" + utc + ")"),
              std::string::npos)
        << ui.dialogs().back()->message();
    ASSERT_TRUE(ui.closeDialog());

    ASSERT_TRUE(ui.press(RecordsViewController::kExportButton));
    ASSERT_FALSE(ui.alerts().empty());
    const std::string exported = ui.alerts().back()->message();
    ASSERT_TRUE(startsWith(exported, "Exported to ")) << exported;
    std::ifstream file(exported.substr(std::string("Exported to ").size()), std::ios::binary);
    std::stringstream csvText;
    csvText << file.rdbuf();
    EXPECT_NE(csvText.str().find("," + utc + ","), std::string::npos) << "the export keeps UTC";
    EXPECT_EQ(csvText.str().find(local), std::string::npos);
}

// The plan screen's report: one HTML page over this handset's records, beside its exports; the
// burns it counts carry the plan's name and their rows' lines and say which handset made them.
TEST_F(SiteCommissioning, ThePlanScreenWritesTheSiteReport) {
    env.site.origin.handset = "handset-test";
    env.site.origin.operatorName = "Li Wei";
    ASSERT_TRUE(startWithPlan());
    auto plan = openPlanScreen();
    ASSERT_NE(plan, nullptr);
    ASSERT_TRUE(ui.press("burnPlanButton"));
    ASSERT_TRUE(waitForPlanSummary("2 of 4 verified, 1 rejected"));
    ASSERT_TRUE(ui.answerAlert(0));
    for (const Record& r : storedRecords()) {
        EXPECT_EQ(r.planFile, "plan.csv");
        EXPECT_EQ(r.planLine, r.esn == "ESN-AM1-0001" ? 2 : 3);
        EXPECT_EQ(r.handset, "handset-test");
        EXPECT_EQ(r.operatorName, "Li Wei");
        EXPECT_EQ(r.version, HandsetApplication::versionText());
    }

    ASSERT_TRUE(ui.press("planReportButton"));
    ASSERT_FALSE(ui.alerts().empty());
    const std::string message = ui.alerts().back()->message();
    const std::string prefix = "Report written to ";
    ASSERT_EQ(message.rfind(prefix, 0), 0u) << message;
    const std::string file = message.substr(prefix.size());
    EXPECT_EQ(std::filesystem::path(file).parent_path(), dir_ / "exports");
    std::ifstream in(file);
    const std::string html((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(html.find("<b>2 of 4</b>verified"), std::string::npos) << html;
    EXPECT_NE(html.find(">ESN-ABSENT-01<"), std::string::npos);
    EXPECT_NE(html.find("Pevlan的范围是1~4094"), std::string::npos);

    // A record's details name the operator and the handset.
    ASSERT_TRUE(ui.answerAlert(0));
    auto records = RecordsViewController::create(env);
    ui.navigation().pushViewController(records, false);
    ASSERT_TRUE(waitForTop<RecordsViewController>());
    records->rowSelected(0);
    ASSERT_FALSE(ui.dialogs().empty());
    const std::string details = ui.dialogs().back()->message();
    EXPECT_NE(details.find("Operator: Li Wei\n"), std::string::npos) << details;
    EXPECT_NE(details.find("Handset: "), std::string::npos) << details;
    EXPECT_NE(details.find(" (handset-test)\n"), std::string::npos) << details;
}

// A row is verified only while its AM's last burn is a verified burn of the row's values: a later
// burn of other values, or one that failed, takes the mark away in this run and in later ones.
TEST_F(SiteCommissioning, ARowIsNoLongerVerifiedOnceItsAMIsBurnedAgain) {
    ASSERT_TRUE(startWithPlan());
    SiteSession& site = env.site;
    ASSERT_NE(openPlanScreen(), nullptr);
    ASSERT_TRUE(ui.press("burnPlanButton"));
    ASSERT_TRUE(waitForPlanSummary("2 of 4 verified, 1 rejected"));
    ui.navigation().popToRootViewControllerAnimated(false);
    closeModals();

    // By hand: AM 1 with another Cevlan (verified), AM 2 with a port name it refuses (failed).
    const auto burnByHand = [&](int port, const char* cevlan) {
        if (!openPort(port) || !ui.press("burningButton") || !waitForTop<AMBurningViewController>())
            return false;
        auto burn = top<AMBurningViewController>();
        if (!runUntil([&] { return burn->formFilled(); }))
            return false;
        if (cevlan)
            ui.type("cevlanTextField", cevlan);
        const bool ended = ui.press("burningButton") && burn->burning() &&
                           runUntil([&] { return !burn->burning(); }, 15.0);
        ui.navigation().popToRootViewControllerAnimated(false);
        closeModals();
        return ended;
    };
    ASSERT_TRUE(burnByHand(1, "31"));
    ASSERT_EQ(box.am(1).settings.cevlan, 31);
    emulator::ReplyFault refused;
    refused.kind = emulator::ReplyFault::Kind::ResultCode;
    refused.value = 1;
    box.setReplyFault(85, refused);
    ASSERT_TRUE(burnByHand(2, nullptr));
    EXPECT_EQ(site.verifiedRows(), 0u);

    SiteSession later(clock);
    auto store = RecordStore::openForReading(recordsPath_);
    ASSERT_TRUE(store);
    later.setRecords(std::move(store.value()));
    auto samePlan = readPlanText(kPlan, "plan.csv");
    ASSERT_TRUE(samePlan);
    later.setPlan(std::move(samePlan.value()));
    EXPECT_EQ(later.verifiedRows(), 0u);
    // A plan with the values AM 1 was last burned with finds that row verified.
    auto burnedPlan = readPlanText(
        std::string(kPlan).replace(std::string(kPlan).find(",11,21,"), 7, ",11,31,"), "plan.csv");
    ASSERT_TRUE(burnedPlan);
    later.setPlan(std::move(burnedPlan.value()));
    EXPECT_EQ(later.verifiedRows(), 1u);
    ASSERT_NE(later.rowFor("ESN-AM1-0001"), nullptr);
    EXPECT_EQ(later.status(*later.rowFor("ESN-AM1-0001"), env.singleton, env.globalVariable).state,
              SiteSession::RowState::Verified);
}

TEST_F(SiteCommissioning, AFailedBurnLeavesItsRowFailedWithTheAlertAndIsRecorded) {
    ASSERT_TRUE(startWithPlan());
    emulator::ReplyFault refused;
    refused.kind = emulator::ReplyFault::Kind::ResultCode;
    refused.value = 1;
    box.setReplyFault(85, refused);  // every AM refuses the port name
    auto plan = openPlanScreen();
    ASSERT_NE(plan, nullptr);
    ASSERT_TRUE(ui.press("burnPlanButton"));
    ASSERT_TRUE(waitForPlanSummary("0 of 4 verified, 1 rejected"));
    EXPECT_NE(lastSummary().find("Burned 2: 0 verified, 2 failed"), std::string::npos)
        << lastSummary();
    // The plan burn goes on to the next AM after a failure, showing no alert of its own per AM.
    EXPECT_EQ(box.receivedCount(FrameKind::BurnIfname), 2u);
    // Its AM is still online: the row may be burned again, with its failure in sight.
    const std::string row = rowText(*plan, 2);
    EXPECT_TRUE(
        startsWith(row, "ESN-AM1-0001 — online PORT1 (last burn failed: 烧录端口名称失败!)"))
        << row;
    box.unplug(1);
    ASSERT_TRUE(runUntil(
        [&] { return startsWith(rowText(*plan, 2), "ESN-AM1-0001 — failed: 烧录端口名称失败!"); }));
    std::size_t failedBurns = 0;
    for (const Record& r : storedRecords())
        failedBurns += r.operation == operation::kBurn && r.outcome == outcome::kFailed;
    EXPECT_EQ(failedBurns, 2u);
}

TEST_F(SiteCommissioning, FillFromPlanPutsTheRowsValuesIntoTheForm) {
    ASSERT_TRUE(startWithPlan());
    ASSERT_TRUE(openPort(1));
    ASSERT_TRUE(ui.press("burningButton"));
    ASSERT_TRUE(waitForTop<AMBurningViewController>());
    auto burn = top<AMBurningViewController>();
    ASSERT_TRUE(runUntil([&] { return burn->formFilled(); }));
    ASSERT_TRUE(ui.press("fillFromPlanButton"));
    const std::pair<const char*, const char*> expected[] = {
        {"ipAddrTextField", "10.0.0.1"}, {"tpid1TextField", "33024"},
        {"tpid2TextField", "34984"},     {"pevlanTextField", "11"},
        {"cevlanTextField", "21"},       {"devNameTextView", "SITE-A1"},
        {"portNameTextView", "GE0/1/1"}};
    for (const auto& [field, text] : expected)
        EXPECT_EQ(burn->view().text(field), text) << field;
    // The operator may still change a value; Burn sends what the form holds.
    ui.type("cevlanTextField", "31");
    ASSERT_TRUE(ui.press("burningButton"));
    ASSERT_TRUE(waitForAlert("Burn Succeed!", 10.0));
    EXPECT_EQ(box.am(1).settings.cevlan, 31);

    // An AM that is not in the plan is not offered a fill.
    ui.navigation().popToRootViewControllerAnimated(true);
    closeModals();
    ASSERT_TRUE(openPort(3));
    ASSERT_TRUE(ui.press("burningButton"));
    ASSERT_TRUE(waitForTop<AMBurningViewController>());
    EXPECT_EQ(top<AMBurningViewController>()->view().find("fillFromPlanButton"), nullptr);
}

TEST_F(SiteCommissioning, APlanBurnStopsAtALinkLoss) {
    ASSERT_TRUE(startWithPlan());
    emulator::ReplyFault slow;
    slow.kind = emulator::ReplyFault::Kind::Drop;
    box.setReplyFault(85, slow);  // the first burn waits for its last item
    auto plan = openPlanScreen();
    ASSERT_NE(plan, nullptr);
    ASSERT_TRUE(ui.press("burnPlanButton"));
    ASSERT_TRUE(runUntil([&] { return box.receivedCount(FrameKind::BurnIfname) == 1; }));
    box.clearFaults();
    box.injectStreamFault(emulator::StreamFault::CloseNow);
    ASSERT_TRUE(waitForAlert("无法连接烧录器，请检查您的网络设置！")) << [&] {
        std::string all;
        for (auto& a : ui.alerts())
            all += a->title() + "/" + a->message() + "\n";
        return all + ui.stackKinds().back();
    }();
    // The plan burn ends there, and says so.
    ASSERT_TRUE(runUntil([&] { return !plan->burningPlan(); }));
    ASSERT_TRUE(waitForPlanSummary("0 of 4 verified, 1 rejected"));
    EXPECT_EQ(lastSummary(),
              "0 of 4 verified, 1 rejected\nBurned 1: 0 verified, 1 failed\n"
              "Skipped 3: 0 verified before, 2 not online, 1 rejected\n"
              "Stopped: the link to the box was lost.");
    // The AM state screen in front tells of the lost link; reconnected and rediscovered, nothing
    // goes on burning by itself.
    EXPECT_EQ(alertCount("无法连接烧录器，请检查您的网络设置！"), 1u);
    closeModals();
    ASSERT_TRUE(
        runUntil([&] { return box.sessionIds().size() == 2 && box.connectedSessions() == 1; }));
    ASSERT_TRUE(runUntil([&] { return root()->view().isEnabled("am2Button"); }, 10.0));
    ASSERT_TRUE(syncWithBox());
    EXPECT_EQ(box.receivedCount(FrameKind::BurnIP), 1u);
    EXPECT_EQ(summaries("0 of 4 verified, 1 rejected"), 1u);
    std::vector<Record> burns;
    for (const Record& r : storedRecords()) {
        if (r.operation == operation::kBurn)
            burns.push_back(r);
    }
    ASSERT_EQ(burns.size(), 1u);
    EXPECT_EQ(burns[0].outcome, outcome::kFailed);
    EXPECT_EQ(burns[0].alert, "无法连接烧录器，请检查您的网络设置！");
}

TEST_F(SiteCommissioning, EveryQueryAndMaintenanceIsRecordedBeforeItsOutcomeIsShown) {
    ASSERT_TRUE(startWithPlan());
    std::vector<std::string> recordedWhenShown;
    ui.onModalRaised = [&](const PresentationModel::Modal& modal) {
        const auto records = storedRecords();
        recordedWhenShown.push_back(
            modal.title() + " | " +
            (records.empty() ? "none" : records.back().operation + " " + records.back().outcome));
    };
    ASSERT_TRUE(openPort(2));
    ASSERT_TRUE(ui.press("AMInfoUIButton"));
    ASSERT_TRUE(waitForDialog(1));
    ASSERT_TRUE(ui.closeDialog());
    ASSERT_TRUE(ui.press("AMDefEncUIButton"));
    ASSERT_TRUE(runUntil([&] { return recordedWhenShown.size() == 2; }));
    EXPECT_EQ(recordedWhenShown, (std::vector<std::string>{"Basic Info | am_info shown",
                                                           "OK | default_key succeeded"}));
    const Record info = storedRecords().front();
    EXPECT_EQ(info.esn, "ESN-AM2-0001");
    EXPECT_EQ(info.port, 2);
    EXPECT_EQ(info.box, "127.0.0.1:" + std::to_string(box.listeningPort()));
    EXPECT_NE(info.details.find("Host Name: AM-2"), std::string::npos) << info.details;
}

TEST_F(SiteCommissioning, ARecordThatCannotBeWrittenIsToldWithTheOutcome) {
    ASSERT_TRUE(startWithPlan());
    // Records that refuse every write (opened for reading only) stand in for a full disk.
    auto readOnly = RecordStore::openForReading(recordsPath_);
    ASSERT_TRUE(readOnly);
    env.site.setRecords(std::move(readOnly.value()));
    ASSERT_TRUE(openPort(1));
    ASSERT_TRUE(ui.press("AMInfoUIButton"));
    ASSERT_TRUE(runUntil([&] { return ui.dialogs().size() == 1 && !ui.alerts().empty(); }));
    EXPECT_EQ(ui.dialogs().front()->title(), "Basic Info");
    EXPECT_EQ(ui.alerts().back()->title(), "Records");
    EXPECT_TRUE(startsWith(ui.alerts().back()->message(), "The record could not be written: "))
        << ui.alerts().back()->message();
}

// Every burn tells the operator of a record it could not write, once, whoever started it: the
// burn screen for its own burn, the environment for a plan burn and for auto mode.
enum class Starter { BurnScreen, PlanBurn, AutoMode };
struct StarterCase {
    const char* name;
    Starter starter;
    std::size_t burns;
};
class UnwrittenRecord : public SiteCommissioning,
                        public ::testing::WithParamInterface<StarterCase> {};

TEST_P(UnwrittenRecord, IsToldOnceWhoeverStartedTheBurn) {
    const StarterCase c = GetParam();
    ASSERT_TRUE(startWithPlan());
    auto readOnly = RecordStore::openForReading(recordsPath_);
    ASSERT_TRUE(readOnly);
    env.site.setRecords(std::move(readOnly.value()));
    struct Ends : BurnServiceListener {
        std::size_t n = 0;
        void burnEnded(BurnJob&, const BurnOutcome&) override { ++n; }
    };
    auto ends = std::make_shared<Ends>();
    env.burns.addListener(ends);
    switch (c.starter) {
        case Starter::BurnScreen:
            ASSERT_TRUE(openPort(1));
            ASSERT_TRUE(ui.press("burningButton"));
            ASSERT_TRUE(waitForTop<AMBurningViewController>());
            ASSERT_TRUE(runUntil([&] { return top<AMBurningViewController>()->formFilled(); }));
            ui.type("ipAddrTextField", "10.0.0.1");
            ASSERT_TRUE(ui.press("burningButton"));
            break;
        case Starter::PlanBurn:
            ASSERT_NE(openPlanScreen(), nullptr);
            ASSERT_TRUE(ui.press("burnPlanButton"));
            break;
        case Starter::AutoMode:
            env.autoBurn.setEnabled(true);
            break;
    }
    ASSERT_TRUE(runUntil([&] { return ends->n == c.burns; }, 20.0));
    settle(0.5);
    // One alert for the record of the seven stored, one for the outcome's record.
    std::size_t told = 0;
    for (const auto& alert : ui.alerts()) {
        if (alert->title() != "Records")
            continue;
        ++told;
        EXPECT_TRUE(startsWith(alert->message(), "The record could not be written: "))
            << alert->message();
    }
    EXPECT_EQ(told, 2 * c.burns);
}

INSTANTIATE_TEST_SUITE_P(Starters, UnwrittenRecord,
                         ::testing::Values(StarterCase{"BurnScreen", Starter::BurnScreen, 1},
                                           StarterCase{"PlanBurn", Starter::PlanBurn, 2},
                                           StarterCase{"AutoMode", Starter::AutoMode, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace amfield::testing
