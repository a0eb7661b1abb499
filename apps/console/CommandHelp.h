// How each command of amfield-cli's input is written and what it does. Every group of commands
// keeps its rows beside its own code (ConsoleCommandInterpreter, PlanCommands);
// amfieldCliCommands() gathers them into the one table from which both the `help` command and
// `--help` list the commands, and so the man page, which help2man makes from `--help`.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace amfield {

struct CommandHelp {
    std::string_view usage;    // "press N|ID|TITLE"
    std::string_view summary;  // what it does, unwrapped
};

// Every command of amfield-cli's standard input, in the order they are listed: the interpreter's
// own, then the site plan's.
std::vector<CommandHelp> amfieldCliCommands();

// One row a command: the usage indented by two, the summary beside it from column 29, wrapped at
// 79 columns (and starting on the next line when the usage is too wide to leave it room). Lines
// end with '\n'.
std::string formatCommandHelp(std::span<const CommandHelp> rows);

}  // namespace amfield
