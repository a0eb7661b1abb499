/*
 * Turns the command-line arguments into a ConsoleOptions, or into an error message that stops at
 * the first bad argument. It also holds the usage text that --help prints. Options are read left
 * to right, and a value given again replaces the earlier one.
 */
#include "apps/console/ConsoleOptions.h"

namespace amfield {

ConsoleOptions::Parsed ConsoleOptions::parse(const std::vector<std::string>& arguments) {
    ConsoleOptions options;
    // --help and --version only set flags, so later arguments are still checked and "--help
    // --bogus" is an error.
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& a = arguments[i];
        if (a == "--help" || a == "-h") {
            options.help = true;
        } else if (a == "--version") {
            options.version = true;
        } else if (a == "--demo") {
            options.demo = true;
        } else if (a == "--box" || a.rfind("--box=", 0) == 0) {
            std::string value;
            if (a == "--box") {
                if (i + 1 >= arguments.size())
                    return {std::nullopt, "--box needs HOST[:PORT]"};
                value = arguments[++i];
            } else {
                // 6 is the length of "--box=", so "--box=host:2222" gives "host:2222".
                value = a.substr(6);
            }
            options.box = parseBoxAddress(value);
            if (!options.box)
                return {std::nullopt, "--box: not HOST, HOST:PORT or [IPV6]:PORT: " + value};
        } else if (a == "--lang" || a.rfind("--lang=", 0) == 0) {
            std::string value;
            if (a == "--lang") {
                if (i + 1 >= arguments.size())
                    return {std::nullopt, "--lang needs original, en or zh"};
                value = arguments[++i];
            } else {
                // 7 is the length of "--lang=".
                value = a.substr(7);
            }
            const auto language = languageOfCode(value);
            if (!language)
                return {std::nullopt, "--lang: not original, en or zh: " + value};
            options.language = *language;
        } else if (a == "--plan" || a == "--records" || a == "--trace") {
            if (i + 1 >= arguments.size())
                return {std::nullopt, a + " needs " + (a == "--records" ? "PATH" : "FILE")};
            // Binds to whichever of the three optionals this option fills, so one assignment
            // serves all of them.
            std::optional<std::string>& target =
                a == "--plan" ? options.plan : (a == "--records" ? options.records : options.trace);
            target = arguments[++i];
        } else {
            return {std::nullopt, "unknown option: " + a};
        }
    }
    // Checked after the loop, so the conflict is found in either order.
    if (options.demo && options.box)
        return {std::nullopt, "--demo and --box exclude each other"};
    return {options, {}};
}

std::string ConsoleOptions::usage() {
    // The text ends with a line break. Its exit statuses match exitStatus of the interpreter: 1
    // for a timed-out wait.
    return "Usage: amfield-cli [OPTION]...\n"
           "  or:  amfield-cli records export [EXPORT OPTION]...\n"
           "\n"
           "The AM field tool in a terminal. Commands are read line by line from standard input\n"
           "(a terminal or a script); `help` lists them. Every event is printed as a line with a\n"
           "stable prefix (screen:, nav:, button:, alert:, overlay:, progress:, hidden, dialog:).\n"
           "\n"
           "  --demo             start an emulated burner box with three AMs in this process\n"
           "                     (on a free loopback port) and connect to it\n"
           "  --box HOST[:PORT]  connect to this burner box (port 2222 when not given)\n"
           "  --plan FILE        a site plan (CSV) to burn from: the plan commands\n"
           "  --records PATH     the records of every operation (default:\n"
           "                     $XDG_DATA_HOME/amfield/records.sqlite)\n"
           "  --trace FILE       write every frame sent and received to FILE\n"
           "                     (amfield-decode --trace FILE explains it)\n"
           "  --lang LANGUAGE    the language of the screens, alerts and messages: original\n"
           "                     (the default: as built, English and Chinese), en or zh; the\n"
           "                     commands and the line prefixes stay as they are\n"
           "  --help             this text\n"
           "  --version          the program's version\n"
           "\n"
           "Export options:\n"
           "  --records PATH     the records to export (default as above)\n"
           "  --format csv|json  CSV with a header row (default), or a JSON array\n"
           "  --since TIME       records at or after TIME (UTC, 2026-12-13T08:00:00Z, or a date)\n"
           "  --esn ESN          the records of this AM only (in any letter case)\n"
           "\n"
           "Without --demo or --box the burner box is the default gateway of the Wi-Fi\n"
           "interface, port 2222. The start-up keeps the launch screen for 2.0 s.\n"
           "`records export` writes the records to standard output as CSV or JSON.\n"
           "Exit status: 0, 1 when a wait command timed out, 2 for bad options or a plan or\n"
           "trace file that cannot be used.\n";
}

}  // namespace amfield
