// The site plan's commands of amfield-cli, with their own stable prefix "plan: ":
//   plan        the rejected rows, then one line per row (ESN and state word), then
//               "plan: K of N verified, R rejected"
//   plan show ESN  the row's state and line, then each of its values as "plan:   COLUMN: VALUE"
//               (nothing after the colon for an empty value), or the row's problems
//   plan burn   burns every online AM whose row is not verified, printing for each
//               "plan: ESN burning PORTn", "plan: ESN burning PORTn k/7" as items are stored,
//               "plan: ESN verifying PORTn", then "plan: ESN verified" or "plan: ESN failed: TEXT";
//               then the summary; the lines after it wait until it is over. Refused while the
//               records are off, unless the program was started with --no-records.
//   plan stop   starts no further burn; the plan burn ends once its burns under way have ended
//   plan auto on|off   auto mode: planned AMs are burned as they come online ("plan: ESN
//               verified", "plan: ESN already set", "plan: ESN failed: TEXT", and
//               "port N: ESN not in plan" for an AM it leaves alone)
//   plan retry ESN     burns again an AM whose burn failed, without a re-plug
// Main queue only.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "apps/console/CommandHelp.h"
#include "apps/console/ConsoleCommandInterpreter.h"
#include "apps/console/ConsoleUserInterface.h"
#include "screens/AppEnvironment.h"

namespace amfield {

class PlanCommands {
public:
    PlanCommands(AppEnvironment& env, ConsoleUserInterface& ui,
                 ConsoleCommandInterpreter& interpreter);

    // The plan's commands, for `help` and `--help`.
    static std::span<const CommandHelp> commandHelp();
    // Runs `plan ...`; false for any other command.
    bool run(const std::string& word, const std::string& rest);
    // What the plan holds, at start: "plan: FILE: N rows, R rejected", how many rows leave values
    // empty, then each problem of a rejected row ("plan: line N, COLUMN: MESSAGE (ESN)").
    void printLoaded();

    // The state words of the CLI: pending, online PORTn, burning PORTn, verified, already set,
    // failed: TEXT.
    static std::string stateWord(const SiteSession::RowStatus& status);

private:
    class Printer;
    void list();
    void show(const std::string& esn);
    void burn();
    void autoMode(bool on);
    void count();

    AppEnvironment& env_;
    ConsoleUserInterface& ui_;
    ConsoleCommandInterpreter& interpreter_;
    std::shared_ptr<Printer> printer_;
};

}  // namespace amfield
