// The site plan's commands of amfield-cli, with their own stable prefix "plan: ":
//   plan           one line per row (ESN and state word), then "plan: K of N verified"
//   plan show ESN  the row's state and line, then each of its values as "plan:   COLUMN: VALUE"
//                  (nothing after the colon for an empty value), or the row's problems
//   plan burn      burns every online AM whose row is pending, one after another, printing
//                  "plan: ESN verified" or "plan: ESN failed: TEXT" for each, then the summary;
//                  the lines after it wait until it is over
// The problems of a rejected row are told in the operator's language; the state words and the
// summaries stay the same in every language, for scripts.
// Main queue only.
#pragma once

#include <functional>
#include <string>

#include "apps/console/ConsoleCommandInterpreter.h"
#include "apps/console/ConsoleUserInterface.h"
#include "screens/AppEnvironment.h"

namespace amfield {

class PlanCommands {
public:
    PlanCommands(AppEnvironment& env, ConsoleUserInterface& ui,
                 ConsoleCommandInterpreter& interpreter);
    ~PlanCommands();

    // Runs `plan ...`; false for any other command.
    bool run(const std::string& word, const std::string& rest);
    // What loading the plan found: "plan: FILE: N rows, K rejected", how many rows leave values
    // empty, and each problem of a rejected row ("plan: line N, COLUMN: MESSAGE (ESN)").
    void printLoaded();

    // The lines of `help` for these commands.
    static std::string helpText();

    // The state words of the CLI: pending, online PORTn, burning PORTn, verified,
    // failed: TEXT, rejected: TEXT.
    static std::string stateWord(const SiteSession::RowStatus& status);

private:
    void list();
    void show(const std::string& esn);
    void burn();
    void summary();

    AppEnvironment& env_;
    ConsoleUserInterface& ui_;
    ConsoleCommandInterpreter& interpreter_;
    bool burning_ = false;
};

}  // namespace amfield
