// The command line of both handset programs, amfield and amfield-cli: one table of options from
// which both parse their arguments and both make the options part of --help, so that the two take
// the same words and give the same error texts. Toolkit-free. amfield's Qt options (-platform ...)
// are taken by QApplication before this parser sees the arguments.
//
// Adding an option: a member of HandsetOptions and one row of the table in HandsetOptions.cpp.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "i18n/Language.h"
#include "link/DefaultGateway.h"

namespace amfield {

enum class HandsetProgram { Amfield, AmfieldCli };

struct HandsetOptions {
    bool help = false;
    // amfield lists Qt's own options as well; amfield-cli shows its --help.
    bool helpAll = false;
    bool version = false;
    // Start the emulated burner box in this process and connect to it.
    bool demo = false;
    // `--box HOST[:PORT]`: connect there instead of the Wi-Fi default gateway.
    std::optional<BoxAddress> box;
    // Fill the screen (amfield); amfield-cli takes it and ignores it.
    bool fullScreen = false;
    // `--plan FILE`: the site plan to burn from.
    std::optional<std::string> plan;
    // `--records PATH`: the records instead of the default place.
    std::optional<std::string> records;
    // `--no-records`: keep no records, and burn a plan all the same.
    bool noRecords = false;
    // `--auto`: with --plan, burn planned AMs as they come online (auto mode on from the start).
    bool autoBurn = false;
    // `--one-at-a-time`: burn one AM after another rather than the three ports at once.
    bool oneAtATime = false;
    // `--trace FILE`: every frame sent and received, for amfield-decode --trace.
    std::optional<std::string> trace;
    // `--operator NAME`: who works the handset, written into every record and remembered.
    std::optional<std::string> operatorName;
    // `--lang original|en|zh`: the language of this run; without it amfield takes the one chosen
    // in its settings and amfield-cli the original texts.
    std::optional<Language> language;
};

// One option: its words, its value, its paragraph in --help and where what it says goes.
struct HandsetOption {
    // Reads a value into the options; why the value is refused, or nothing.
    using Reader = std::optional<std::string> (*)(HandsetOptions&, const std::string& value);
    // A switch (set to true), a text value kept as given, or a value read by a function.
    using Target =
        std::variant<bool HandsetOptions::*, std::optional<std::string> HandsetOptions::*, Reader>;

    std::string_view name;       // "--box"
    std::string_view shortName;  // "-h", or empty
    std::string_view value;      // its name in --help ("HOST[:PORT]"); empty for a switch
    // What "--X needs ..." names when the value is missing; empty: `value`.
    std::string_view needs;
    std::string_view help;  // one paragraph, wrapped where --help shows it
    Target target;
};

// Every option, in the order --help lists them.
std::span<const HandsetOption> handsetOptions();

struct HandsetOptionsParse {
    std::optional<HandsetOptions> options;
    std::string error;  // when there are none: what is wrong, naming the argument
};

// The arguments after the program's name. `--NAME VALUE` and `--NAME=VALUE` both give a value; a
// later option overrides an earlier one.
HandsetOptionsParse parseHandsetOptions(const std::vector<std::string>& arguments);

// The whole --help text of `program`, its options part made from the table.
std::string handsetUsage(HandsetProgram program);

// What a program prints on standard error for options it cannot take.
std::string handsetOptionsErrorText(HandsetProgram program, std::string_view error);

std::string_view programName(HandsetProgram program);

}  // namespace amfield
