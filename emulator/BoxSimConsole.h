// The command console of amfield-boxsim: one line in, the emulator changed, the text to print out.
#pragma once

#include <string>
#include <string_view>

#include "emulator/BurnerBoxEmulator.h"

namespace amfield::emulator {

struct ConsoleReply {
    std::string text;  // what to print (may be empty); ends with a newline when not empty
    bool quit = false;
};

// The command summary that `help` prints and --help includes.
std::string consoleCommandHelp();

// Runs one command line against `emulator`. Unknown or malformed commands change nothing and
// say why.
ConsoleReply runConsoleCommand(BurnerBoxEmulator& emulator, std::string_view line);

}  // namespace amfield::emulator
