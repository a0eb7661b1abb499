// amfield-cli commissioning a site through a pipe: the plan at start with its rejected rows,
// `plan` and `plan burn`, records kept across runs and exported, a trace that amfield-decode
// explains, and the start-up failures that end the program with status 2.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "commissioning/RecordStore.h"
#include "commissioning/UtcTime.h"
#include "emulator/BurnerBoxEmulator.h"
#include "tests/apps/console/CliProcess.h"
#include "tests/commissioning/RecordsTestSupport.h"

namespace amfield::testing {
namespace {

constexpr double kStartUpSeconds = 12.0;
constexpr double kBurnSeconds = 30.0;

constexpr const char* kPlan =
    "\xEF\xBB\xBF"
    "ESN,Device_Name,ip,pevlan,cevlan,tpid1,tpid2,port_name\n"
    "ESN-AM1-0001,SITE-A1,10.0.0.1,11,21,33024,34984,GE0/1/1\n"
    "ESN-AM3-0001,SITE-A3,10.0.0.3,13,23,33024,34984,GE0/1/3\n"
    "ESN-ABSENT-01,SITE-A9,10.0.0.9,19,29,1,2,GE0/1/9\n"
    "ESN-BAD-0001,SITE-A4,10.0.0.256,14,24,1,2,GE0/1/4\n";

class PlanCli : public ::testing::Test {
protected:
    void SetUp() override {
        emulator::BurnerBoxEmulator::Options options;
        options.listenAddress = "127.0.0.1";
        options.port = 0;
        auto started = box_.start(options);
        ASSERT_TRUE(started.ok());
        port_ = started.value();
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::replace(name.begin(), name.end(), '/', '_');
        dir_ = std::filesystem::temp_directory_path() /
               ("amfield-plancli-" + name + "-" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        std::ofstream(file("plan.csv"), std::ios::binary) << kPlan;
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::string file(const std::string& name) const { return (dir_ / name).string(); }
    std::vector<std::string> handsetArguments(std::vector<std::string> extra = {}) const {
        std::vector<std::string> a{"--box",     "127.0.0.1:" + std::to_string(port_),
                                   "--plan",    file("plan.csv"),
                                   "--records", file("records.sqlite")};
        a.insert(a.end(), extra.begin(), extra.end());
        return a;
    }
    // The lines of the run that start with "plan: ", from `from` on.
    static std::vector<std::string> planLines(const CliProcess& cli, std::size_t from) {
        std::vector<std::string> out;
        const auto& lines = cli.lines();
        for (std::size_t i = from; i < lines.size(); ++i) {
            if (lines[i].rfind("plan: ", 0) == 0)
                out.push_back(lines[i]);
        }
        return out;
    }

    emulator::BurnerBoxEmulator box_;
    std::uint16_t port_ = 0;
    std::filesystem::path dir_;
};

TEST_F(PlanCli, BurnsThePlanAndARestartContinuesFromTheRecords) {
    {
        CliProcess cli(AMFIELD_CLI_PATH, handsetArguments({"--one-at-a-time"}));
        ASSERT_TRUE(cli.started());
        // The start names the records and the plan, with each rejected row and its line.
        ASSERT_TRUE(cli.waitForLine("records: " + file("records.sqlite"), kStartUpSeconds))
            << cli.transcript();
        EXPECT_EQ(cli.nextLines(2, kStartUpSeconds),
                  (std::vector<std::string>{
                      "plan: " + file("plan.csv") + ": 3 rows, 1 rejected",
                      "plan: line 5, ip: IP地址校验失败 (ESN-BAD-0001)",
                  }));

        cli.send("wait enabled am1Button\nwait enabled am3Button\necho listing\nplan");
        ASSERT_TRUE(cli.waitForLine("echo: listing", kStartUpSeconds)) << cli.transcript();
        ASSERT_TRUE(cli.waitForLine("> plan", kStartUpSeconds));
        EXPECT_EQ(cli.nextLines(5, kStartUpSeconds),
                  (std::vector<std::string>{
                      "plan: ESN-BAD-0001 rejected: line 5, ip: IP地址校验失败",
                      "plan: ESN-AM1-0001 online PORT1",
                      "plan: ESN-AM3-0001 online PORT3",
                      "plan: ESN-ABSENT-01 pending",
                      "plan: 0 of 4 verified, 1 rejected",
                  }));
        // One row's values (the ESN in any letter case), a rejected row's problems.
        cli.send("plan show esn-am1-0001\nplan show ESN-BAD-0001\nplan show NONE");
        ASSERT_TRUE(cli.waitForLine("> plan show esn-am1-0001", kStartUpSeconds));
        EXPECT_EQ(cli.nextLines(9, kStartUpSeconds), (std::vector<std::string>{
                                                         "plan: ESN-AM1-0001 online PORT1 (line 2)",
                                                         "plan:   ip: 10.0.0.1",
                                                         "plan:   tpid1: 33024",
                                                         "plan:   tpid2: 34984",
                                                         "plan:   pevlan: 11",
                                                         "plan:   cevlan: 21",
                                                         "plan:   device_name: SITE-A1",
                                                         "plan:   port_name: GE0/1/1",
                                                         "plan:   note:",
                                                     }));
        EXPECT_EQ(cli.nextLines(4, kStartUpSeconds),
                  (std::vector<std::string>{
                      "> plan show ESN-BAD-0001",
                      "plan: ESN-BAD-0001 rejected: line 5, ip: IP地址校验失败",
                      "> plan show NONE",
                      "plan: no row for NONE",
                  }));

        const std::size_t before = cli.lines().size();
        cli.send("plan burn\necho burned");
        ASSERT_TRUE(cli.waitForLine("echo: burned", kBurnSeconds)) << cli.transcript();
        std::vector<std::string> expected;
        for (const char* am : {"ESN-AM1-0001 burning PORT1", "ESN-AM3-0001 burning PORT3"}) {
            expected.push_back(std::string("plan: ") + am);
            for (int stored = 1; stored <= 7; ++stored)
                expected.push_back(std::string("plan: ") + am + " " + std::to_string(stored) +
                                   "/7");
            std::string verifying = std::string("plan: ") + am;
            verifying.replace(verifying.find("burning"), 7, "verifying");
            expected.push_back(verifying);
            expected.push_back("plan: " + std::string(am).substr(0, 12) + " verified");
        }
        expected.push_back("plan: burned 2: 2 verified (0 already set), 0 failed");
        expected.push_back("plan: skipped 2: 0 verified before, 1 not online, 1 rejected");
        expected.push_back("plan: 2 of 4 verified, 1 rejected");
        EXPECT_EQ(planLines(cli, before), expected) << cli.transcript();
        // The plan burn needs no screen: the operator's screens stay as they were.
        const auto events = cli.linesSince(before);
        EXPECT_EQ(std::count(events.begin(), events.end(), "nav: push AMBurningViewController"), 0);
        cli.closeInput();
        EXPECT_EQ(cli.waitForExit(kStartUpSeconds), 0) << cli.transcript();
    }
    EXPECT_EQ(box_.am(1).settings.hostName, "SITE-A1");
    EXPECT_EQ(box_.am(3).settings.pevlan, 13);
    const auto burnsSent = box_.receivedCount(emulator::FrameKind::BurnIP);
    EXPECT_EQ(burnsSent, 2u);

    // A second run with the same plan and records finds both rows verified and burns nothing.
    CliProcess again(AMFIELD_CLI_PATH, handsetArguments());
    ASSERT_TRUE(again.started());
    again.send("wait enabled am3Button\nplan\nplan burn\necho done");
    ASSERT_TRUE(again.waitForLine("echo: done", kBurnSeconds)) << again.transcript();
    const auto lines = planLines(again, 0);
    EXPECT_TRUE(std::count(lines.begin(), lines.end(), "plan: ESN-AM1-0001 verified") == 1)
        << again.transcript();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "plan: 2 of 4 verified, 1 rejected"), 2);
    EXPECT_EQ(box_.receivedCount(emulator::FrameKind::BurnIP), burnsSent);
    again.closeInput();
    EXPECT_EQ(again.waitForExit(kStartUpSeconds), 0);

    // The records export as CSV that names each burn.
    CliProcess exported(AMFIELD_CLI_PATH, {"records", "export", "--records", file("records.sqlite"),
                                           "--esn", "ESN-AM3-0001", "--format", "csv"});
    ASSERT_TRUE(exported.started());
    EXPECT_EQ(exported.waitForExit(kStartUpSeconds), 0) << exported.transcript();
    ASSERT_FALSE(exported.lines().empty());
    // A byte-order mark first, for spreadsheets.
    EXPECT_EQ(exported.lines().front().rfind("\xEF\xBB\xBFid,", 0), 0u) << exported.transcript();
    const auto verified = std::count_if(exported.lines().begin(), exported.lines().end(),
                                        [](const std::string& line) {
                                            return line.find(",burn,") != std::string::npos &&
                                                   line.find(",verified,") != std::string::npos;
                                        });
    EXPECT_EQ(verified, 1) << exported.transcript();
}

// The time of the AM's latest record that holds its row (a verified burn, or a read that found the
// values there), as the AM state screen shows it.
std::string verifiedAt(const std::string& records, const std::string& esn) {
    auto store = RecordStore::openForReading(records);
    if (!store)
        return "no records";
    RecordQuery query;
    query.esn = esn;
    auto found = store.value()->query(query);
    if (!found)
        return "no records";
    for (const Record& r : found.value()) {
        if (r.operation == operation::kVerify ||
            (r.operation == operation::kBurn && r.outcome == outcome::kVerified))
            return localTimeOfDay(r.timeMs);
    }
    return "no verified record";
}

// Auto mode from the start: each AM's state in the plan on its port card's state line, the plan's
// name, count and switch above the cards, and one `plan:` or `port N:` line per change.
TEST_F(PlanCli, AutoModeShowsEachAMsStateOnItsCardAndInOneLinePerChange) {
    emulator::AmProfile am1 = box_.am(1);  // holds its row's values already
    am1.settings.ip = {10, 0, 0, 1};
    am1.settings.tpid1 = 33024;
    am1.settings.tpid2 = 34984;
    am1.settings.pevlan = 11;
    am1.settings.cevlan = 21;
    am1.settings.hostName = "SITE-A1";
    am1.settings.portName = "GE0/1/1";
    box_.setAm(1, am1);
    emulator::ReplyFault refused;  // AM 3 refuses its port name
    refused.kind = emulator::ReplyFault::Kind::ResultCode;
    refused.value = 1;
    box_.setReplyFault(85, refused);
    CliProcess cli(AMFIELD_CLI_PATH, handsetArguments({"--auto"}));
    ASSERT_TRUE(cli.started());
    const auto shown = [&](const std::string& line) {
        return std::find(cli.lines().begin(), cli.lines().end(), line) != cli.lines().end();
    };
    ASSERT_TRUE(cli.waitForLine("plan: ESN-AM3-0001 failed: 烧录端口名称失败!", kBurnSeconds))
        << cli.transcript();
    cli.send("wait enabled am3Button\necho settled");
    ASSERT_TRUE(cli.waitForLine("echo: settled", kStartUpSeconds)) << cli.transcript();
    EXPECT_TRUE(shown("plan: auto on, three AMs at a time")) << cli.transcript();
    EXPECT_TRUE(shown("plan: ESN-AM1-0001 already set")) << cli.transcript();
    EXPECT_TRUE(shown("port 2: ESN-AM2-0001 not in plan")) << cli.transcript();
    EXPECT_TRUE(shown("plan: ESN-AM3-0001 burning PORT3")) << cli.transcript();
    EXPECT_FALSE(shown("plan: ESN-AM1-0001 verified")) << "nothing written, nothing burned";
    const std::string alreadySet = verifiedAt(file("records.sqlite"), "ESN-AM1-0001");

    // The screen: above the cards the plan's name, "K of N verified" and the switch; each card
    // with its AM's state in the plan.
    cli.send("show\nplan");
    ASSERT_TRUE(cli.waitForLine("> show", kStartUpSeconds)) << cli.transcript();
    EXPECT_EQ(
        cli.nextLines(9, kStartUpSeconds),
        (std::vector<std::string>{
            R"(screen: AMStateInfoViewController "AM State")",
            R"(  - label planSummaryLabel "plan.csv — 1 of 4 verified, 1 rejected")",
            R"(  1) switch autoSwitch "Auto burn: on" (on))",
            R"(  2) am1Button "PORT1 ESN: ESN-AM1-0001" [AM ONLINE · Plan: SITE-A1 · already set )" +
                alreadySet + "]",
            R"(  3) am2Button "PORT2 ESN: ESN-AM2-0001" [AM ONLINE · Not in plan: never burned])",
            R"(  4) am3Button "PORT3 ESN: ESN-AM3-0001" [AM ONLINE · Plan: SITE-A3 · failed: )"
            R"(烧录端口名称失败! (re-plug or retry)])",
            R"(  5) burningbyFileUIButton "Burn by File")",
            "  6) Setting",
            "> plan",
        }))
        << cli.transcript();
    // `plan` lists the rows with the same states.
    EXPECT_EQ(cli.nextLines(5, kStartUpSeconds),
              (std::vector<std::string>{
                  "plan: ESN-BAD-0001 rejected: line 5, ip: IP地址校验失败",
                  "plan: ESN-AM1-0001 already set",
                  "plan: ESN-AM3-0001 online PORT3 (last burn failed: 烧录端口名称失败!)",
                  "plan: ESN-ABSENT-01 pending",
                  "plan: 1 of 4 verified, 1 rejected",
              }))
        << cli.transcript();
    // The failed AM waits: the box takes port names again, and nothing is burned until asked.
    box_.clearFaults();
    box_.setAmLatency(std::chrono::milliseconds(100));
    const auto burnsBefore = box_.receivedCount(emulator::FrameKind::BurnIP);
    EXPECT_EQ(burnsBefore, 1u) << "AM 3's burn only";
    const std::size_t before = cli.lines().size();
    cli.send("plan retry ESN-AM3-0001");
    ASSERT_TRUE(cli.waitForLine("plan: ESN-AM3-0001 verified", kBurnSeconds)) << cli.transcript();
    cli.send("plan auto off\necho off");
    ASSERT_TRUE(cli.waitForLine("echo: off", kStartUpSeconds)) << cli.transcript();
    EXPECT_EQ(box_.receivedCount(emulator::FrameKind::BurnIP), burnsBefore + 1);
    std::vector<std::string> expected{"plan: ESN-AM3-0001 burning PORT3"};
    for (int stored = 1; stored <= 7; ++stored)
        expected.push_back("plan: ESN-AM3-0001 burning PORT3 " + std::to_string(stored) + "/7");
    expected.push_back("plan: ESN-AM3-0001 verifying PORT3");
    expected.push_back("plan: ESN-AM3-0001 verified");
    expected.push_back("plan: auto off");
    EXPECT_EQ(planLines(cli, before), expected) << cli.transcript();
    // Its card followed, step by step, and the count and the switch above the cards with it.
    const std::string card = "state: am3Button AM ONLINE · Plan: SITE-A3 · ";
    for (int stored = 0; stored <= 7; ++stored)
        EXPECT_TRUE(shown(card + "burning " + std::to_string(stored) + "/7")) << stored;
    EXPECT_TRUE(shown(card + "verified " + verifiedAt(file("records.sqlite"), "ESN-AM3-0001")))
        << cli.transcript();
    EXPECT_TRUE(shown(R"(label: planSummaryLabel "plan.csv — 2 of 4 verified, 1 rejected")"))
        << cli.transcript();
    EXPECT_TRUE(shown(R"(switch: autoSwitch "Auto burn: off" (off))")) << cli.transcript();
    cli.closeInput();
    EXPECT_EQ(cli.waitForExit(kStartUpSeconds), 0) << cli.transcript();
}

// Each record says who and what made it: the handset id made at the first start and kept in the
// settings, the host, the operator named once with --operator and remembered, the version, and
// for an AM of the plan the plan's file name and the row's line.
TEST_F(PlanCli, RecordsSayWhichHandsetOperatorAndPlanRowMadeThem) {
    const std::string config = "XDG_CONFIG_HOME=" + file("config");
    for (const bool named : {true, false}) {
        std::vector<std::string> extra;
        if (named)
            extra = {"--operator", "Li Wei"};
        CliProcess cli(AMFIELD_CLI_PATH, handsetArguments(extra), {config});
        ASSERT_TRUE(cli.started());
        cli.send(
            "wait enabled am1Button\npress am1Button\nwait screen "
            "AMOtherFunctionViewController\npress AMInfoUIButton\nwait dialog\nok\nquit");
        EXPECT_EQ(cli.waitForExit(kBurnSeconds), 0) << cli.transcript();
    }
    const auto rows = rawQuery(file("records.sqlite"),
                               "SELECT handset, host, operator, version, plan_file, plan_line, "
                               "esn FROM records ORDER BY rowid");
    ASSERT_EQ(rows.size(), 2u) << ::testing::PrintToString(rows);
    EXPECT_EQ(rows[0], rows[1]);  // the same handset and operator in both runs
    const std::string settings = file("config") + "/amfield/cli.conf";
    std::ifstream in(settings);
    std::stringstream kept;
    kept << in.rdbuf();
    const auto handset = kept.str().find("handset=");
    ASSERT_NE(handset, std::string::npos) << kept.str();
    const std::string id = kept.str().substr(handset + 8, 36);
    char host[256] = {};
    ::gethostname(host, sizeof host - 1);
    EXPECT_EQ(rows[0], id + "|" + host + "|Li Wei|1.0.0 build 1|plan.csv|2|ESN-AM1-0001");
    EXPECT_NE(kept.str().find("operator=Li Wei"), std::string::npos) << kept.str();
}

// `records backup` while a plan burns: each copy is one file on its own (no write-ahead log
// beside it) that passes the integrity check and holds records of the live file only; a copy
// taken once the burn is over holds every record, those still in the live file's log included.
TEST_F(PlanCli, ABackupTakenWhileAPlanBurnsIsWholeAndOnItsOwn) {
    emulator::ReplyFault slow;
    slow.kind = emulator::ReplyFault::Kind::Delay;
    slow.delaySeconds = 0.3;
    box_.setReplyFault(85, slow);
    CliProcess cli(AMFIELD_CLI_PATH, handsetArguments());
    ASSERT_TRUE(cli.started());
    cli.send("wait enabled am1Button\nwait enabled am3Button\nplan burn\necho burned");
    ASSERT_TRUE(cli.waitForLine(
        [](const std::string& l) {
            return l.rfind("plan: ESN-AM1-0001 burning PORT1 1/7", 0) == 0;
        },
        kBurnSeconds))
        << cli.transcript();
    const auto backup = [&](const std::string& name) {
        CliProcess copy(AMFIELD_CLI_PATH,
                        {"records", "backup", "--records", file("records.sqlite"), file(name)});
        EXPECT_EQ(copy.waitForExit(kStartUpSeconds), 0) << copy.transcript();
        EXPECT_FALSE(std::filesystem::exists(file(name) + "-wal"));
        EXPECT_EQ(rawQuery(file(name), "PRAGMA integrity_check"), std::vector<std::string>{"ok"});
        return rawQuery(file(name), "SELECT id FROM records ORDER BY id");
    };
    const auto during = backup("during.sqlite");
    ASSERT_TRUE(cli.waitForLine("echo: burned", kBurnSeconds)) << cli.transcript();
    // The handset still runs: its last records may be in the write-ahead log only.
    const auto live = rawQuery(file("records.sqlite"), "SELECT id FROM records ORDER BY id");
    const auto after = backup("after.sqlite");
    EXPECT_EQ(after, live);
    EXPECT_FALSE(live.empty());
    EXPECT_TRUE(std::includes(live.begin(), live.end(), during.begin(), during.end()));
    // A backup never writes over a file.
    CliProcess again(AMFIELD_CLI_PATH, {"records", "backup", "--records", file("records.sqlite"),
                                        file("after.sqlite")});
    EXPECT_EQ(again.waitForExit(kStartUpSeconds), 2) << again.transcript();
    cli.closeInput();
    EXPECT_EQ(cli.waitForExit(kStartUpSeconds), 0) << cli.transcript();
}

// Killed in the middle of a plan burn: the records open afterwards, pass the integrity check and
// hold a verified burn for every AM whose outcome the operator was shown.
TEST_F(PlanCli, AKilledRunLosesNoRecordWhoseOutcomeWasShown) {
    emulator::ReplyFault slow;
    slow.kind = emulator::ReplyFault::Kind::Delay;
    slow.delaySeconds = 0.3;
    box_.setReplyFault(85, slow);  // each burn's last item comes late: time to be killed in a burn
    CliProcess cli(AMFIELD_CLI_PATH, handsetArguments({"--one-at-a-time"}));
    ASSERT_TRUE(cli.started());
    cli.send("wait enabled am1Button\nwait enabled am3Button\nplan burn");
    ASSERT_TRUE(cli.waitForLine("plan: ESN-AM1-0001 verified", kBurnSeconds)) << cli.transcript();
    ASSERT_TRUE(cli.waitForLine("plan: ESN-AM3-0001 burning PORT3", kBurnSeconds));
    cli.kill();
    EXPECT_EQ(std::count(cli.lines().begin(), cli.lines().end(), "plan: ESN-AM3-0001 verified"), 0);

    EXPECT_EQ(rawQuery(file("records.sqlite"), "PRAGMA integrity_check"),
              std::vector<std::string>{"ok"});
    auto store = RecordStore::open(file("records.sqlite"));
    ASSERT_TRUE(store) << store.failure().message;
    BurnValues shown;
    shown.ipAdd = (10u << 24) | 1u;
    shown.tpid1 = 33024;
    shown.tpid2 = 34984;
    shown.pevlan = 11;
    shown.cevlan = 21;
    shown.deviceName = "SITE-A1";
    shown.portName = "GE0/1/1";
    auto verified = store.value()->latestVerifiedBurn("ESN-AM1-0001", shown);
    ASSERT_TRUE(verified);
    EXPECT_TRUE(verified.value().has_value());
}

struct StartFailure {
    const char* name;
    std::vector<std::string> arguments;  // after --demo; "@" stands for the test's folder
    const char* message;                 // the start of the message, "@" again for the folder
};

class PlanCliStartFailures : public PlanCli, public ::testing::WithParamInterface<StartFailure> {};

std::string withFolder(std::string text, const std::string& folder) {
    for (auto at = text.find('@'); at != std::string::npos; at = text.find('@'))
        text.replace(at, 1, folder);
    return text;
}

TEST_P(PlanCliStartFailures, EndTheProgramWithStatus2AndTheFileNamed) {
    std::vector<std::string> arguments{"--demo"};
    for (const std::string& a : GetParam().arguments)
        arguments.push_back(withFolder(a, dir_.string()));
    std::ofstream(file("empty.csv"));
    std::ofstream(file("binary.csv"), std::ios::binary) << std::string("\x00\xff\xfe\x01", 4);
    CliProcess cli(AMFIELD_CLI_PATH, arguments);
    ASSERT_TRUE(cli.started());
    cli.closeInput();
    EXPECT_EQ(cli.waitForExit(kStartUpSeconds), 2) << cli.transcript();
    ASSERT_FALSE(cli.lines().empty());
    EXPECT_EQ(cli.lines().front().rfind(withFolder(GetParam().message, dir_.string()), 0), 0u)
        << cli.transcript();
    EXPECT_EQ(cli.transcript().find("screen:"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Start, PlanCliStartFailures,
    ::testing::Values(
        StartFailure{"MissingPlan", {"--plan", "@/none.csv"}, "amfield-cli: @/none.csv: "},
        StartFailure{"EmptyPlan", {"--plan", "@/empty.csv"}, "amfield-cli: @/empty.csv: "},
        StartFailure{"BinaryPlan", {"--plan", "@/binary.csv"}, "amfield-cli: @/binary.csv: "},
        StartFailure{"UnwritableTrace",
                     {"--trace", "@/missing-folder/trace.txt"},
                     "amfield-cli: trace @/missing-folder/trace.txt: cannot be created"}),
    [](const ::testing::TestParamInfo<StartFailure>& info) { return info.param.name; });

// Records that cannot be opened are told at start; a plan is then burned only by a program started
// with --no-records, which runs without records on purpose.
TEST_F(PlanCli, WithoutRecordsAPlanIsBurnedOnlyWhenTheOperatorSaidSo) {
    {
        CliProcess cli(AMFIELD_CLI_PATH,
                       {"--demo", "--records", file("missing-folder/records.sqlite"), "--plan",
                        file("plan.csv")});
        ASSERT_TRUE(cli.started());
        ASSERT_TRUE(cli.waitForLine(
            [](const std::string& line) { return line.rfind("records: none: ", 0) == 0; },
            kStartUpSeconds))
            << cli.transcript();
        cli.send("wait enabled am1Button\nplan burn\necho done");
        ASSERT_TRUE(cli.waitForLine("echo: done", kBurnSeconds)) << cli.transcript();
        const auto lines = planLines(cli, 0);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(
            lines.back().rfind("plan: refused: the records are off (records " +
                                   file("missing-folder/records.sqlite") + ": cannot be opened",
                               0),
            0u)
            << cli.transcript();
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "plan: ESN-AM1-0001 verified"), 0);
        cli.closeInput();
        EXPECT_EQ(cli.waitForExit(kStartUpSeconds), 0) << cli.transcript();
    }
    CliProcess cli(AMFIELD_CLI_PATH, {"--demo", "--no-records", "--plan", file("plan.csv")});
    ASSERT_TRUE(cli.started());
    ASSERT_TRUE(cli.waitForLine("records: none: --no-records", kStartUpSeconds))
        << cli.transcript();
    cli.send("wait enabled am1Button\nplan burn\necho done");
    ASSERT_TRUE(cli.waitForLine("echo: done", kBurnSeconds)) << cli.transcript();
    // The run still burns and verifies; only nothing of it is kept.
    const auto lines = planLines(cli, 0);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "plan: ESN-AM1-0001 verified"), 1)
        << cli.transcript();
    EXPECT_EQ(lines.back(), "plan: 2 of 4 verified, 1 rejected") << cli.transcript();
    cli.closeInput();
    EXPECT_EQ(cli.waitForExit(kStartUpSeconds), 0) << cli.transcript();
}

// A link lost during a plan burn ends it, with its summary, and the program takes commands again.
TEST_F(PlanCli, ALinkLostDuringAPlanBurnEndsItAndCommandsAreTakenAgain) {
    emulator::ReplyFault slow;
    slow.kind = emulator::ReplyFault::Kind::Delay;
    slow.delaySeconds = 0.5;
    box_.setReplyFault(85, slow);
    CliProcess cli(AMFIELD_CLI_PATH, handsetArguments());
    ASSERT_TRUE(cli.started());
    cli.send("wait enabled am1Button\nwait enabled am3Button\nplan burn\necho after");
    ASSERT_TRUE(cli.waitForLine("plan: ESN-AM1-0001 burning PORT1 6/7", kBurnSeconds))
        << cli.transcript();
    box_.injectStreamFault(emulator::StreamFault::CloseNow);
    ASSERT_TRUE(cli.waitForLine("plan: stopped: the link to the box was lost", kBurnSeconds))
        << cli.transcript();
    ASSERT_TRUE(cli.waitForLine("echo: after", kStartUpSeconds)) << cli.transcript();
    cli.send("show\nanswer 0\necho answered");
    ASSERT_TRUE(cli.waitForLine("echo: answered", kStartUpSeconds)) << cli.transcript();
    cli.send("quit");
    EXPECT_EQ(cli.waitForExit(kStartUpSeconds), 0) << cli.transcript();
    EXPECT_NE(
        cli.transcript().find("plan: ESN-AM1-0001 failed: 无法连接烧录器，请检查您的网络设置！"),
        std::string::npos)
        << cli.transcript();
}

TEST_F(PlanCli, HelpListsThePlanCommandsAmongTheOthers) {
    CliProcess cli(AMFIELD_CLI_PATH, {"--demo", "--records", file("records.sqlite")});
    ASSERT_TRUE(cli.started());
    cli.send("help\necho listed");
    ASSERT_TRUE(cli.waitForLine("echo: listed", kStartUpSeconds)) << cli.transcript();
    const auto& lines = cli.lines();
    const auto at = [&](const std::string& prefix) {
        return std::find_if(lines.begin(), lines.end(),
                            [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }) -
               lines.begin();
    };
    const auto textsize = at("  textsize "), plan = at("  plan  "), show = at("  plan show ESN"),
               burn = at("  plan burn");
    EXPECT_LT(textsize, plan) << cli.transcript();
    EXPECT_LT(plan, show);
    EXPECT_LT(show, burn);
    EXPECT_LT(burn, static_cast<long>(lines.size()));
    cli.closeInput();
    EXPECT_EQ(cli.waitForExit(kStartUpSeconds), 0);
}

TEST_F(PlanCli, TheTraceIsExplainedByAmfieldDecode) {
    CliProcess cli(AMFIELD_CLI_PATH,
                   {"--box", "127.0.0.1:" + std::to_string(port_), "--trace", file("trace.txt")});
    ASSERT_TRUE(cli.started());
    cli.send(
        "wait enabled am2Button\npress am2Button\nwait screen AMOtherFunctionViewController\n"
        "press AMInfoUIButton\nwait dialog\nok\necho queried");
    ASSERT_TRUE(cli.waitForLine("trace: " + file("trace.txt"), kStartUpSeconds))
        << cli.transcript();
    ASSERT_TRUE(cli.waitForLine("echo: queried", kStartUpSeconds)) << cli.transcript();
    cli.closeInput();
    ASSERT_EQ(cli.waitForExit(kStartUpSeconds), 0) << cli.transcript();

    CliProcess decoded(AMFIELD_DECODE_PATH, {"--trace", file("trace.txt")});
    ASSERT_TRUE(decoded.started());
    EXPECT_EQ(decoded.waitForExit(kStartUpSeconds), 0) << decoded.transcript();
    const std::string text = decoded.transcript();
    // Both directions, and the query with its answer naming the AM.
    EXPECT_NE(text.find("Z sent (line 2)"), std::string::npos) << text;
    EXPECT_NE(text.find("Z received (line "), std::string::npos) << text;
    EXPECT_NE(text.find("message: AM information request"), std::string::npos) << text;
    EXPECT_NE(text.find("AM-2"), std::string::npos) << text;
}

}  // namespace
}  // namespace amfield::testing
