/*
 * Holds the one table of options shared by both programs and derives the parser and the options
 * part of --help from it. parseHandsetOptions looks each argument up in the table and takes its
 * value from `=VALUE` or from the next argument. It stores the value through the row's target: a
 * bool member set true, a text member set to the value, or a reader that converts the value and
 * may refuse it. Combinations that exclude each other are checked only after every argument has
 * been read. optionsPart walks the same table in order to lay out each help paragraph in two
 * columns, and handsetUsage surrounds it with each program's fixed text.
 */
#include "apps/common/HandsetOptions.h"

#include <array>

namespace amfield {
namespace {

// A refused value also leaves box empty, but the parse stops with the returned error anyway.
std::optional<std::string> readBox(HandsetOptions& options, const std::string& value) {
    options.box = parseBoxAddress(value);
    if (!options.box)
        return "--box: not HOST, HOST:PORT or [IPV6]:PORT: " + value;
    return std::nullopt;
}

// The error names the accepted codes, matching the `needs` text of the --lang row.
std::optional<std::string> readLanguage(HandsetOptions& options, const std::string& value) {
    options.language = languageOfCode(value);
    if (!options.language)
        return "--lang: not original, en or zh: " + value;
    return std::nullopt;
}

using O = HandsetOptions;

// Row order is --help order. Each row with an empty value is a switch aimed at a bool member. Each
// row with a value aims at a text member or a reader; --lang is the one row with its own `needs`
// text.
const std::array kOptions{
    HandsetOption{"--demo", "", "", "",
                  "start an emulated burner box with three AMs in this process (on a free "
                  "loopback port) and connect to it",
                  &O::demo},
    HandsetOption{"--box", "", "HOST[:PORT]", "",
                  "connect to this burner box (port 2222 when not given)", readBox},
    HandsetOption{"--fullscreen", "", "", "",
                  "amfield: fill the screen (the default on the eglfs and linuxfb platforms); "
                  "amfield-cli takes it and ignores it, so that one command line starts either",
                  &O::fullScreen},
    HandsetOption{"--plan", "", "FILE", "", "a site plan (CSV) to burn from, loaded at start",
                  &O::plan},
    HandsetOption{"--records", "", "PATH", "",
                  "the records of every operation (default: "
                  "$XDG_DATA_HOME/amfield/records.sqlite)",
                  &O::records},
    HandsetOption{"--no-records", "", "", "",
                  "keep no records, and burn a plan all the same (otherwise burning a plan while "
                  "the records are off is refused by amfield-cli and asked about by amfield)",
                  &O::noRecords},
    HandsetOption{"--auto", "", "", "",
                  "with --plan: auto mode from the start, every planned AM whose row is not "
                  "verified is burned and verified as soon as it is identified, with no tap and "
                  "no key (off unless given; amfield's switch and amfield-cli's `plan auto` turn "
                  "it on and off)",
                  &O::autoBurn},
    HandsetOption{"--one-at-a-time", "", "", "",
                  "burn one AM after another, for a box that cannot take three burns at once "
                  "(Burn plan and auto mode burn the three ports at the same time otherwise)",
                  &O::oneAtATime},
    HandsetOption{"--trace", "", "FILE", "",
                  "write every frame sent and received to FILE (amfield-decode --trace FILE "
                  "explains it)",
                  &O::trace},
    HandsetOption{"--lang", "", "LANGUAGE", "original, en or zh",
                  "the language of the screens, alerts and messages: original (as built, English "
                  "and Chinese), en or zh. Without it amfield shows the one chosen under Setting > "
                  "Language, amfield-cli the original texts; amfield-cli's commands and line "
                  "prefixes stay as they are",
                  readLanguage},
    HandsetOption{"--operator", "", "NAME", "",
                  "who works the handset: written into every record and remembered for the next "
                  "runs",
                  &O::operatorName},
    HandsetOption{"--help", "-h", "", "", "this text", &O::help},
    HandsetOption{"--help-all", "", "", "", "this text; amfield adds Qt's own options",
                  &O::helpAll},
    HandsetOption{"--version", "-v", "", "", "the program's version", &O::version},
};

// Linear search on the long name or the short one. The emptiness check keeps an empty argument
// from matching every row without a short name, so "" falls through to "unexpected argument".
const HandsetOption* optionNamed(std::string_view word) {
    for (const HandsetOption& option : kOptions) {
        if (word == option.name || (!option.shortName.empty() && word == option.shortName))
            return &option;
    }
    return nullptr;
}

// Dispatches on the variant's alternative; a switch ignores `value`, which the parser passes
// empty.
std::optional<std::string> store(const HandsetOption& option, HandsetOptions& options,
                                 const std::string& value) {
    if (const auto* flag = std::get_if<bool HandsetOptions::*>(&option.target)) {
        options.*(*flag) = true;
        return std::nullopt;
    }
    if (const auto* text =
            std::get_if<std::optional<std::string> HandsetOptions::*>(&option.target)) {
        options.*(*text) = value;
        return std::nullopt;
    }
    // The only alternative left is a reader, whose refusal is passed back as the parse error.
    return std::get<HandsetOption::Reader>(option.target)(options, value);
}

// `left` in a column of its own, then `text` wrapped at 79 columns from column 21.
void appendOptionLine(std::string& out, const std::string& left, std::string_view text) {
    // Help text starts at column 21 and wraps before column 79.
    constexpr std::size_t kColumn = 21, kWidth = 79;
    out += left;
    std::size_t at = left.size();
    // Needs at least two spaces between the columns. "  --box HOST[:PORT]" is 19 wide, so it fits
    // with exactly two spaces; a 20-wide left column would push the text onto the next line.
    if (at + 2 > kColumn) {
        out += '\n';
        at = 0;
    }
    out.append(kColumn - at, ' ');
    at = kColumn;
    bool first = true;
    // Splits on single spaces, one word at a time; the last word is the one without a space after
    // it.
    while (!text.empty()) {
        const std::size_t end = text.find(' ');
        const std::string_view word = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        // A word that would pass column 79, counting its leading space, starts a new line at
        // column 21. At column 75, "loopback" needs 75 + 1 + 8 = 84 and wraps. The first word is
        // always placed where it stands.
        if (!first && at + 1 + word.size() > kWidth) {
            out += '\n';
            out.append(kColumn, ' ');
            at = kColumn;
        } else if (!first) {
            out += ' ';
            ++at;
        }
        out += word;
        at += word.size();
        first = false;
    }
    out += '\n';
}

// The left column is two spaces, then the short name with ", ", the long name and the value name,
// e.g. "  -h, --help" or "  --plan FILE".
std::string optionsPart() {
    std::string out;
    for (const HandsetOption& option : kOptions) {
        std::string left = "  ";
        if (!option.shortName.empty())
            left += std::string(option.shortName) + ", ";
        left += option.name;
        if (!option.value.empty())
            left += " " + std::string(option.value);
        appendOptionLine(out, left, option.help);
    }
    return out;
}

}  // namespace

// A view over the static table, valid for the whole program.
std::span<const HandsetOption> handsetOptions() {
    return kOptions;
}

std::string_view programName(HandsetProgram program) {
    return program == HandsetProgram::Amfield ? "amfield" : "amfield-cli";
}

HandsetOptionsParse parseHandsetOptions(const std::vector<std::string>& arguments) {
    HandsetOptions options;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // '=' is looked for only in arguments starting with "--", so "-h=x" is looked up whole and
        // is unknown. The first '=' splits, so "--records=a=b" gives the value "a=b".
        const std::size_t equals =
            argument.rfind("--", 0) == 0 ? argument.find('=') : std::string::npos;
        const std::string word = argument.substr(0, equals);
        const HandsetOption* option = optionNamed(word);
        if (!option) {
            // A lone "-" counts as an unexpected argument, not an unknown option.
            const bool optionLike = argument.size() > 1 && argument[0] == '-';
            return {std::nullopt,
                    (optionLike ? "unknown option: " : "unexpected argument: ") + argument};
        }
        std::string value;
        // "--demo=1" is refused as "--demo takes no value".
        if (option->value.empty()) {
            if (equals != std::string::npos)
                return {std::nullopt, word + " takes no value"};
        } else if (equals != std::string::npos) {
            value = argument.substr(equals + 1);
        } else if (i + 1 < arguments.size()) {
            value = arguments[++i];
        } else {
            // A trailing "--lang" gives "--lang needs original, en or zh"; a trailing "--plan"
            // gives "--plan needs FILE".
            const std::string_view needs = option->needs.empty() ? option->value : option->needs;
            return {std::nullopt, word + " needs " + std::string(needs)};
        }
        if (auto refused = store(*option, options, value))
            return {std::nullopt, *refused};
    }
    // Checked after the loop, so order does not matter: "--auto --plan x" is accepted.
    if (options.demo && options.box)
        return {std::nullopt, "--demo and --box exclude each other"};
    if (options.noRecords && options.records)
        return {std::nullopt, "--records and --no-records exclude each other"};
    if (options.autoBurn && !options.plan)
        return {std::nullopt, "--auto needs --plan FILE"};
    // On success the error is empty.
    return {options, {}};
}

std::string handsetUsage(HandsetProgram program) {
    if (program == HandsetProgram::Amfield) {
        return "Usage: amfield [OPTION]...\n"
               "  Qt's own options, such as -platform offscreen, may come among them.\n"
               "\n"
               "amfield: commission and service the AMs behind a burner box.\n"
               "\n" +
               optionsPart() +
               "\n"
               "Without --demo or --box it connects to the default gateway of the Wi-Fi\n"
               "interface on port 2222. Qt's own options (-platform offscreen|vnc|linuxfb|eglfs\n"
               "...) work as usual; --help-all lists them.\n"
               "Exit status: 0; 1 when the demo burner box cannot start; 2 for bad options or a\n"
               "plan, trace or language that cannot be used.\n";
    }
    return "Usage: amfield-cli [OPTION]...\n"
           "  or:  amfield-cli records export [EXPORT OPTION]...\n"
           "  or:  amfield-cli records push|merge|backup [--records PATH] ...\n"
           "  or:  amfield-cli report --plan FILE (--records PATH | --server CONNINFO) ...\n"
           "\n"
           "The AM field tool in a terminal. Commands are read line by line from standard input\n"
           "(a terminal or a script); `help` lists them. Every event is printed as a line with a\n"
           "stable prefix (screen:, nav:, button:, alert:, overlay:, progress:, hidden, dialog:).\n"
           "\n" +
           optionsPart() +
           "\n"
           "Export options:\n"
           "  --records PATH     the records to export (default as above)\n"
           "  --format csv|json  CSV with a header row (default), or a JSON array\n"
           "  --since TIME       records at or after TIME (UTC, 2026-12-13T08:00:00Z, or a date)\n"
           "  --esn ESN          the records of this AM only (in any letter case)\n"
           "\n"
           "Without --demo or --box the burner box is the default gateway of the Wi-Fi\n"
           "interface, port 2222. The start-up keeps the launch screen for 2.0 s.\n"
           "`records export` writes the records to standard output as CSV or JSON; `records\n"
           "push`, `records merge`, `records backup` and `report` bring a team's records\n"
           "together and match a site plan against them (run them alone for their usage).\n"
           "Exit status: 0, 1 when a wait command timed out or the demo burner box cannot\n"
           "start, 2 for bad options or a plan, trace or language that cannot be used.\n";
}

// For example "amfield-cli: unknown option: --x" followed by "(amfield-cli --help lists the
// options)".
std::string handsetOptionsErrorText(HandsetProgram program, std::string_view error) {
    const std::string name(programName(program));
    return name + ": " + std::string(error) + "\n(" + name + " --help lists the options)\n";
}

}  // namespace amfield
