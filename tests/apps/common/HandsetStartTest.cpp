// The start-up that amfield and amfield-cli share (HandsetApplication::start): each row is a
// command line and what the handset holds afterwards, or the message and status that end the
// program.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "apps/common/HandsetApplication.h"
#include "link/Clock.h"
#include "tests/support/RecordingUserInterface.h"
#include "transport/AsioMainQueue.h"

namespace amfield {
namespace {

// One start-up row: the arguments, with "@" for the test's folder; whether to open records; and
// then either a check of the handset after a start that goes on (failure null) or the expected
// start of the message and the exit status.
struct StartCase {
    const char* name;
    std::vector<std::string> arguments;  // "@" stands for the test's folder
    // Copied into StartUp::openRecords before the start.
    bool openRecords;
    // A start that goes on: what the handset holds.
    std::function<bool(HandsetApplication&, const StartNotes&)> holds;
    // A start that ends the program: the start of its message, and its status.
    const char* failure;
    int status;
};

void PrintTo(const StartCase& c, std::ostream* os) {
    *os << c.name;
}

class HandsetStart : public ::testing::TestWithParam<StartCase> {
protected:
    // Each test gets its own folder, keyed by process id and test name. The parameterized name
    // holds a '/' (e.g. StartsWhatTheOptionsAskOrSaysWhyNot/DemoBoxAndPlan), which becomes '-' so
    // that the name stays one path component.
    void SetUp() override {
        std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::replace(test.begin(), test.end(), '/', '-');
        dir_ = std::filesystem::temp_directory_path() /
               ("amfield-start-" + std::to_string(::getpid()) + "-" + test);
        // Removing the folder first clears anything left behind by an earlier run with the same
        // process id and name.
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        // A plan with a header and one row; DemoBoxAndPlan expects it to load as exactly one row.
        std::ofstream(dir_ / "plan.csv") << "esn,ip\nESN-AM1-0001,10.0.0.1\n";
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    // Replaces each '@' with the folder, e.g. "@/plan.csv" becomes FOLDER/plan.csv.
    std::string withFolder(std::string text) const {
        for (auto at = text.find('@'); at != std::string::npos; at = text.find('@'))
            text.replace(at, 1, dir_.string());
        return text;
    }

    std::filesystem::path dir_;
};

TEST_P(HandsetStart, StartsWhatTheOptionsAskOrSaysWhyNot) {
    const StartCase& c = GetParam();
    std::vector<std::string> arguments;
    for (const std::string& a : c.arguments)
        arguments.push_back(withFolder(a));
    // The arguments must parse: this table covers what the start does with valid options, not
    // parse errors.
    const auto parsed = parseHandsetOptions(arguments);
    ASSERT_TRUE(parsed.options) << parsed.error;

    AsioMainQueue queue;
    RecordingUserInterface ui(queue);
    // A fixed clock gives the start-up the same time on every run.
    FixedClock clock(1797148800.0);
    HandsetApplication handset(queue, ui, clock);
    StartUp how;
    how.openRecords = c.openRecords;
    const auto started = handset.start(*parsed.options, how);
    if (c.failure) {
        ASSERT_FALSE(started.ok());
        // Only the beginning of the message is compared, because the full message can go on; the
        // console test shows a system reason such as "(No such file or directory)" added after it.
        EXPECT_EQ(started.failure().message.rfind(withFolder(c.failure), 0), 0u)
            << started.failure().message;
        EXPECT_EQ(started.failure().exitStatus, c.status);
    } else {
        ASSERT_TRUE(started.ok()) << started.failure().message;
        EXPECT_TRUE(c.holds(handset, started.value()));
    }
    // Shuts the handset down before the queue, the interface and the clock it was given are
    // destroyed.
    handset.shutdown();
}

// Both failure rows expect exit status 2, the same status the console test expects for
// command-line errors.
INSTANTIATE_TEST_SUITE_P(
    Table, HandsetStart,
    ::testing::Values(StartCase{"DemoBoxAndPlan",
                                {"--demo", "--plan", "@/plan.csv", "--records", "@/records.sqlite"},
                                true,
                                [](HandsetApplication& h, const StartNotes& notes) {
                                    const auto& box = h.environment().link.boxOverride;
                                    return h.demoBox() && box && box->host == "127.0.0.1" &&
                                           box->port != 0 && h.environment().site.plan() &&
                                           h.environment().site.plan()->rows.size() == 1 &&
                                           h.environment().site.records() && !notes.recordsProblem;
                                },
                                nullptr,
                                0},
                      StartCase{"BoxNamed",
                                {"--box", "192.168.4.1:2300"},
                                false,
                                [](HandsetApplication& h, const StartNotes&) {
                                    // A named box is used as given, without the demo box; since
                                    // this row does not open records, none are open.
                                    const auto& box = h.environment().link.boxOverride;
                                    return !h.demoBox() && box && box->host == "192.168.4.1" &&
                                           box->port == 2300 && !h.environment().site.records();
                                },
                                nullptr,
                                0},
                      StartCase{"LanguageNamed",
                                {"--lang", "original"},
                                false,
                                [](HandsetApplication& h, const StartNotes& notes) {
                                    // "original" needs no catalogue, so the start notes no
                                    // language problem.
                                    return h.environment().language == Language::Original &&
                                           !notes.languageProblem;
                                },
                                nullptr,
                                0},
                      StartCase{"LanguageFromTheBuildsCatalogue",
                                {"--lang", "en"},
                                false,
                                [](HandsetApplication& h, const StartNotes&) {
                                    // "en" must come with a catalogue read from the folders the
                                    // start searches.
                                    return h.environment().language == Language::English &&
                                           h.environment().translator.catalogue() != nullptr;
                                },
                                nullptr,
                                0},
                      StartCase{"RecordsThatCannotBeOpenedDoNotStopIt",
                                {"--records", "@/missing-folder/records.sqlite"},
                                true,
                                [](HandsetApplication& h, const StartNotes& notes) {
                                    // Records that cannot be opened do not end the start: the
                                    // problem goes into the notes, and the session runs without
                                    // records.
                                    return notes.recordsProblem && !h.environment().site.records();
                                },
                                nullptr,
                                0},
                      StartCase{"PlanThatCannotBeRead",
                                {"--demo", "--plan", "@/none.csv"},
                                true,
                                nullptr,
                                "@/none.csv: cannot be read",
                                2},
                      StartCase{"TraceThatCannotBeCreated",
                                {"--trace", "@/missing-folder/trace.txt"},
                                true,
                                nullptr,
                                "trace @/missing-folder/trace.txt: cannot be created",
                                2}),
    [](const ::testing::TestParamInfo<StartCase>& info) { return info.param.name; });

}  // namespace
}  // namespace amfield
