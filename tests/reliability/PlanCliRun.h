// amfield-cli burning a site plan against amfield-boxsim, each in a child process, as the kill
// test drives them, and the checks of the records that such a run leaves behind.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "commissioning/BurnFormCheck.h"
#include "tests/apps/console/CliProcess.h"

namespace amfield::testing {

inline constexpr double kStartSeconds = 15.0;
inline constexpr double kBurnSeconds = 60.0;
inline constexpr const char* kRecordsAlert = "alert: Records / The record could not be written: ";

bool startsWith(const std::string& text, const std::string& prefix);
double secondsSince(std::chrono::steady_clock::time_point start);

struct Plan {
    std::string path;
    std::map<std::string, BurnValues> rows;  // by ESN
};

// Plan number `n` for the box's three AMs, written into `folder`: every value differs from plan
// n - 1's.
Plan writePlan(const std::string& folder, int n);

// amfield-boxsim on a free loopback port, driven through its console.
class BoxSim {
public:
    BoxSim();
    int port() const { return port_; }  // 0 when it did not start
    // One command; true once the box answered with a line that starts with `answerStart`.
    bool command(const std::string& line, const std::string& answerStart);

private:
    CliProcess process_;
    int port_ = 0;
};

// What a handset printed of a plan burn.
struct Outcomes {
    std::vector<std::string> verified;                        // ESNs of "plan: ESN verified"
    std::vector<std::pair<std::string, std::string>> failed;  // ESN, TEXT of "failed: TEXT"
    bool recordsAlert = false;                                // "alert: Records / ..." shown
};
Outcomes outcomesIn(const std::vector<std::string>& lines);

std::vector<std::string> argumentsFor(int boxPort, const Plan& plan, const std::string& records);

// Waits until the started handset has opened its records and knows the three AMs, then lists the
// plan. The rows as listed (ESN -> state word), or nothing with `problem` set.
std::optional<std::map<std::string, std::string>> startAndList(CliProcess& cli,
                                                               const std::string& records,
                                                               std::string& problem);

// Runs the handset's plan burn to its end; the lines it printed meanwhile.
std::optional<std::vector<std::string>> burnWhole(CliProcess& cli);

// The ESNs whose last burn record is a verified burn of the plan row's values: the rows a start
// must list as verified.
std::set<std::string> verifiedByRecords(const std::string& records, const Plan& plan,
                                        std::string& problem);

// The records after a run: they open (the ended handset's lock is gone), pass the integrity
// check, still hold every record of `before` in order, and hold each outcome printed in
// `outcomes` among the burns appended after `afterRowid`: the first `verifiedToCheck` verified
// lines, and the failed lines when `checkFailures`. The problems found.
std::vector<std::string> checkRecordsAfter(const std::string& records,
                                           const std::vector<std::string>& before,
                                           std::int64_t afterRowid, const Plan& plan,
                                           const Outcomes& outcomes, std::size_t verifiedToCheck,
                                           bool checkFailures);

}  // namespace amfield::testing
