// A site plan drives the burns and every operation is recorded, end to end against the emulator:
// the plan screen's row states, Burn plan with each burn's own verification, a run that continues
// from the records, Fill from plan, a plan burn cut by a lost link, and records written before
// the operator sees an outcome (or the operator told that they could not be).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "commissioning/BurnRecord.h"
#include "commissioning/RecordStore.h"
#include "screens/AMBurningViewController.h"
#include "screens/AMOtherFunctionViewController.h"
#include "screens/SitePlanViewController.h"
#include "tests/support/HandsetOnEmulator.h"

namespace amfield::testing {
namespace {

using emulator::FrameKind;

// Two AMs of the emulator, one AM that is not cabled, and a row that breaks a form rule.
constexpr const char* kPlan =
    "esn,ip,tpid1,tpid2,pevlan,cevlan,device_name,port_name,note\r\n"
    "ESN-AM1-0001,10.0.0.1,33024,34984,11,21,SITE-A1,GE0/1/1,rack 1\r\n"
    "ESN-AM2-0001,10.0.0.2,33024,34984,12,22,SITE-A2,GE0/1/2,\r\n"
    "ESN-ABSENT-01,10.0.0.9,1,2,13,23,SITE-A9,GE0/1/9,not cabled yet\r\n"
    "ESN-BAD-0001,10.0.0.4,1,2,5000,24,SITE-A4,GE0/1/4,\r\n";

emulator::AmSettings settingsOf(const char* ip, std::uint16_t pevlan, std::uint16_t cevlan,
                                const char* host, const char* portName) {
    emulator::AmSettings s;
    unsigned a = 0, b = 0, c = 0, d = 0;
    std::sscanf(ip, "%u.%u.%u.%u", &a, &b, &c, &d);
    s.ip = {static_cast<std::uint8_t>(a), static_cast<std::uint8_t>(b),
            static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(d)};
    s.tpid1 = 33024;
    s.tpid2 = 34984;
    s.pevlan = pevlan;
    s.cevlan = cevlan;
    s.hostName = host;
    s.portName = portName;
    return s;
}

class SiteCommissioning : public HandsetOnEmulator {
protected:
    void SetUp() override {
        HandsetOnEmulator::SetUp();
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = std::filesystem::temp_directory_path() /
               ("amfield-site-" + std::string(info->name()) + "-" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        recordsPath_ = (dir_ / "records.sqlite").string();
    }
    void TearDown() override {
        HandsetOnEmulator::TearDown();
        std::filesystem::remove_all(dir_);
    }

    // The plan above and records in this test's folder; then the handset is started.
    bool startWithPlan() {
        const std::string planPath = (dir_ / "plan.csv").string();
        std::ofstream(planPath, std::ios::binary) << kPlan;
        if (handset.openRecords(recordsPath_) || handset.loadPlan(planPath))
            return false;
        return startApp();
    }
    std::shared_ptr<SitePlanViewController> openPlanScreen() {
        if (!ui.press("burningbyFileUIButton") || !waitForTop<SitePlanViewController>())
            return nullptr;
        return top<SitePlanViewController>();
    }
    // The text of the plan screen's row for the file's line `line`.
    std::string rowText(const SitePlanViewController& screen, int line) const {
        return screen.view().text("planRow" + std::to_string(line));
    }
    // Every record, oldest first, read from outside the handset.
    std::vector<Record> storedRecords() const {
        auto store = RecordStore::openForReading(recordsPath_);
        if (!store)
            return {};
        RecordQuery q;
        q.oldestFirst = true;
        auto records = store.value()->query(q);
        return records ? records.value() : std::vector<Record>{};
    }
    bool waitForPlanSummary(const std::string& text) { return waitForAlert(text, 20.0); }

    std::filesystem::path dir_;
    std::string recordsPath_;
};

bool startsWith(const std::string& text, const std::string& prefix) {
    return text.rfind(prefix, 0) == 0;
}

TEST_F(SiteCommissioning, PlanScreenShowsEveryRowsStateAndTheAMsAreMarked) {
    ASSERT_TRUE(startWithPlan());
    // The port buttons of planned AMs name the plan's device; AM 3 is not in the plan.
    EXPECT_EQ(root()->view().find("am1Button")->detail, "Plan: SITE-A1");
    EXPECT_EQ(root()->view().find("am2Button")->detail, "Plan: SITE-A2");
    EXPECT_EQ(root()->view().find("am3Button")->detail, "");

    auto plan = openPlanScreen();
    ASSERT_NE(plan, nullptr);
    EXPECT_EQ(plan->view().title, "Site Plan");
    EXPECT_TRUE(startsWith(rowText(*plan, 2), "ESN-AM1-0001 — online PORT1\n"));
    EXPECT_TRUE(startsWith(rowText(*plan, 3), "ESN-AM2-0001 — online PORT2\n"));
    EXPECT_TRUE(startsWith(rowText(*plan, 4), "ESN-ABSENT-01 — pending\n"));
    EXPECT_NE(rowText(*plan, 2).find("rack 1"), std::string::npos);
    EXPECT_EQ(rowText(*plan, 5), "ESN-BAD-0001 — rejected: line 5\npevlan: Pevlan的范围是1~4094");
    EXPECT_EQ(plan->view().text("planProgress"), "0 of 3 rows verified");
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
    ASSERT_TRUE(waitForPlanSummary("2 of 3 rows verified")) << ui.alerts().back()->message();
    EXPECT_EQ(ui.top(), plan);

    // Each burn went through the burn screen's own sequence: seven items, then the read-back.
    EXPECT_EQ(box.am(1).settings, settingsOf("10.0.0.1", 11, 21, "SITE-A1", "GE0/1/1"));
    EXPECT_EQ(box.am(2).settings, settingsOf("10.0.0.2", 12, 22, "SITE-A2", "GE0/1/2"));
    EXPECT_EQ(box.am(3).settings, am3Before);
    EXPECT_EQ(box.receivedCount(FrameKind::BurnIfname), 2u);
    EXPECT_TRUE(startsWith(rowText(*plan, 2), "ESN-AM1-0001 — verified 20"));
    EXPECT_TRUE(startsWith(rowText(*plan, 3), "ESN-AM2-0001 — verified 20"));
    EXPECT_TRUE(startsWith(rowText(*plan, 4), "ESN-ABSENT-01 — pending"));
    EXPECT_DOUBLE_EQ(plan->view().find("planProgress")->value, 2.0 / 3.0);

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
    ASSERT_TRUE(runUntil([&] { return alertCount("2 of 3 rows verified") == 2; }));
    EXPECT_EQ(box.receivedCount(FrameKind::BurnIfname), 2u);

    // A later run with the same plan and records starts where this one stopped.
    SiteSession later;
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

// A row is verified only while its AM's last burn is a verified burn of the row's values: a later
// burn of other values, or one that failed, takes the mark away in this run and in later ones.
TEST_F(SiteCommissioning, ARowIsNoLongerVerifiedOnceItsAMIsBurnedAgain) {
    ASSERT_TRUE(startWithPlan());
    SiteSession& site = env.site;
    ASSERT_NE(openPlanScreen(), nullptr);
    ASSERT_TRUE(ui.press("burnPlanButton"));
    ASSERT_TRUE(waitForPlanSummary("2 of 3 rows verified"));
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
                           runUntil([&] { return !burn->burning(); });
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

    SiteSession later;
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
    ASSERT_TRUE(waitForPlanSummary("0 of 3 rows verified"));
    // The plan burn goes on to the next AM after a failure, showing no alert of its own per AM.
    EXPECT_EQ(box.receivedCount(FrameKind::BurnIfname), 2u);
    const std::string row = rowText(*plan, 2);
    EXPECT_TRUE(startsWith(row, "ESN-AM1-0001 — failed: ")) << row;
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
    ASSERT_TRUE(runUntil([&] { return !plan->burningPlan(); }));
    // Reconnected and rediscovered, nothing goes on burning by itself.
    closeModals();
    ASSERT_TRUE(runUntil([&] { return alertCount("无法连接烧录器，请检查您的网络设置！") == 2; }));
    closeModals();
    ASSERT_TRUE(
        runUntil([&] { return box.sessionIds().size() == 2 && box.connectedSessions() == 1; }));
    ASSERT_TRUE(runUntil([&] { return root()->view().isEnabled("am2Button"); }, 10.0));
    ASSERT_TRUE(syncWithBox());
    EXPECT_EQ(box.receivedCount(FrameKind::BurnIP), 1u);
    EXPECT_EQ(alertCount("1 of 3 rows verified") + alertCount("0 of 3 rows verified"), 0u);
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

}  // namespace
}  // namespace amfield::testing
