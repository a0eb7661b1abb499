// The site plan's commands of amfield-cli, with their own stable prefix "plan: ":
//   plan        one line per row (ESN and state word), then "plan: K of N verified"
//   plan burn   burns every online AM whose row is pending, one after another, printing
//               "plan: ESN verified" or "plan: ESN failed: TEXT" for each, then the summary;
//               the lines after it wait until it is over
// Main queue only.
#pragma once

#include <functional>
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
    ~PlanCommands();

    // The plan's commands, for `help` and `--help`.
    static std::span<const CommandHelp> commandHelp();
    // Runs `plan ...`; false for any other command.
    bool run(const std::string& word, const std::string& rest);
    // The rows the plan refused, one line each ("plan: line N, COLUMN: MESSAGE (ESN)").
    void printRejections();

    // The state words of the CLI: pending, online PORTn, burning PORTn, verified,
    // failed: TEXT, rejected: TEXT.
    static std::string stateWord(const SiteSession::RowStatus& status);

private:
    void list();
    void burn();
    void summary();

    AppEnvironment& env_;
    ConsoleUserInterface& ui_;
    ConsoleCommandInterpreter& interpreter_;
    bool burning_ = false;
};

}  // namespace amfield
