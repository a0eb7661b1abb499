// amfield-cli: the operator screens in a terminal, driven line by line from standard input.
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "apps/common/HandsetApplication.h"
#include "apps/common/HandsetOptions.h"
#include "apps/common/LanguageCatalogues.h"
#include "apps/console/CliSettings.h"
#include "apps/console/CommandHelp.h"
#include "apps/console/ConsoleCommandInterpreter.h"
#include "apps/console/ConsoleUserInterface.h"
#include "apps/console/PlanCommands.h"
#include "apps/console/StdinLineReader.h"
#include "commissioning/RecordsCommands.h"
#include "commissioning/SiteReport.h"
#include "link/Clock.h"
#include "transport/AsioMainQueue.h"

using namespace amfield;

namespace {

std::string describe(const BoxAddress& box) {
    const bool ipv6 = box.host.find(':') != std::string::npos;
    return (ipv6 ? "[" + box.host + "]" : box.host) + ":" + std::to_string(box.port);
}

// The server's password read from the terminal without echo, as psql asks for it; nothing when
// standard input is not a terminal.
std::optional<std::string> askPassword(const std::string& server) {
    // When input is not a terminal nothing is prompted and nothing is read from standard input.
    if (!::isatty(STDIN_FILENO))
        return std::nullopt;
    // The prompt goes to standard error, so standard output holds only the command's own output.
    std::cerr << server << "\nPassword: " << std::flush;
    termios saved{};
    // If the terminal settings cannot be read, echo is left unchanged and the password is read
    // visibly.
    const bool quiet = ::tcgetattr(STDIN_FILENO, &saved) == 0;
    if (quiet) {
        termios silent = saved;
        // Only ECHO is cleared, so canonical input still lets getline read one whole line;
        // TCSAFLUSH discards input typed before the change.
        silent.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &silent);
    }
    std::string password;
    const bool read = static_cast<bool>(std::getline(std::cin, password));
    // The saved settings are restored whether or not the read succeeded.
    if (quiet)
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    // Ends the prompt line, since the user's Return was not echoed.
    std::cerr << "\n";
    // An empty answer counts the same as no password.
    if (!read || password.empty())
        return std::nullopt;
    return password;
}

}  // namespace

int main(int argc, char** argv) {
    // The records and report subcommands run before option parsing and return their own status
    // without starting the handset.
    if (argc > 1 && std::string(argv[1]) == "records")
        return runRecordsCommand(std::vector<std::string>(argv + 2, argv + argc), std::cout,
                                 std::cerr, askPassword);
    if (argc > 1 && std::string(argv[1]) == "report")
        return runReportCommand(std::vector<std::string>(argv + 2, argv + argc), std::cout,
                                std::cerr);
    const auto parsed = parseHandsetOptions(std::vector<std::string>(argv + 1, argv + argc));
    // Bad options print their error text and exit with status 2.
    if (!parsed.options) {
        std::cerr << handsetOptionsErrorText(HandsetProgram::AmfieldCli, parsed.error);
        return 2;
    }
    // --fullscreen is taken and ignored: a terminal has no screen to fill.
    const HandsetOptions& options = *parsed.options;
    // Usage and the command list both go to standard output, with status 0.
    if (options.help || options.helpAll) {
        std::cout << handsetUsage(HandsetProgram::AmfieldCli) << "\n"
                  << "Commands (one a line on standard input; `help` lists them too):\n"
                  << formatCommandHelp(amfieldCliCommands());
        return 0;
    }
    if (options.version) {
        std::cout << "amfield-cli " << HandsetApplication::versionText() << "\n";
        return 0;
    }
    // A reader that goes away must not kill the program in the middle of a write.
    std::signal(SIGPIPE, SIG_IGN);

    // Declared outside the block so it can be returned after every object of the block has been
    // destroyed.
    int status = 0;
    {
        AsioMainQueue queue;
        SystemClock clock;
        ConsoleUserInterface ui(queue, std::cout);
        HandsetApplication handset(queue, ui, clock);
        AppEnvironment& env = handset.environment();
        // Wraps the system lookup so each lookup also prints what it found, with port 2222 added
        // to the printed address.
        env.link.gatewayLookup = [&ui] {
            auto gateway = systemGatewayLookup();
            ui.print(gateway ? "box: default gateway " + *gateway + ":2222"
                             : std::string("box: no default gateway on the Wi-Fi interface"));
            return gateway;
        };
        // Who works this handset, kept with its settings for the next runs.
        CliSettings settings(CliSettings::defaultPath());
        std::string settingsProblem;
        // A problem found here is kept and printed only after the start lines.
        env.site.origin.handset = settings.handsetId(&settingsProblem);
        if (options.operatorName) {
            // A problem from saving the operator name replaces any earlier one.
            if (auto problem = settings.set("operator", *options.operatorName))
                settingsProblem = *problem;
        }
        // Read back after the set above, so a name given on the command line is the one used.
        env.site.origin.operatorName = settings.value("operator").value_or("");
        StartUp how;
        how.traceStopped = [&ui](const std::string& error) {
            ui.print("trace: stopped: " + error);
        };
        const auto started = handset.start(options, how);
        // A failed start prints its message to standard error and exits with the failure's status.
        if (!started) {
            std::cerr << "amfield-cli: " << started.failure().message << "\n";
            return started.failure().exitStatus;
        }
        const auto& recordsProblem = started->recordsProblem;

        // The quit callback stops the queue, which makes queue.run() below return.
        ConsoleCommandInterpreter interpreter(queue, ui, [&queue] { queue.stop(); });
        // Echo is on when input is not a terminal, so piped commands appear in the output.
        interpreter.echo = !::isatty(STDIN_FILENO);
        PlanCommands planCommands(env, ui, interpreter);
        // Commands the interpreter does not handle itself are offered to the plan commands.
        interpreter.commands = [&planCommands](const std::string& word, const std::string& rest) {
            return planCommands.run(word, rest);
        };
        interpreter.helpRows = amfieldCliCommands();
        // Reading starts at once, but the posted lines run only once queue.run() is processing
        // tasks.
        StdinLineReader reader(
            queue, STDIN_FILENO,
            [&interpreter](std::string line) { interpreter.lineReceived(line); },
            [&interpreter] { interpreter.endOfInput(); });

        // These start lines are printed before the handset launches and before any command is run.
        ui.print("start: amfield-cli " + HandsetApplication::versionText() +
                 " (help lists the commands)");
        if (handset.demoBox())
            ui.print("box: " + describe(*env.link.boxOverride) +
                     " (demo burner box, AMs on PORT1, PORT2, PORT3)");
        else if (env.link.boxOverride)
            ui.print("box: " + describe(*env.link.boxOverride));
        ui.print(recordsProblem ? "records: none: " + *recordsProblem
                                : "records: " + env.site.records()->path());
        planCommands.printLoaded();
        // A refused auto mode is reported instead of the auto mode line.
        if (started->autoNeedsConsent)
            ui.print(
                "plan: refused: auto mode with the records off; start amfield-cli with "
                "--no-records to burn without keeping a record");
        else if (env.autoBurn.enabled())
            ui.print(std::string("plan: auto on") +
                     (options.oneAtATime ? ", one AM at a time" : ", three AMs at a time"));
        if (options.trace)
            ui.print("trace: " + *options.trace);
        if (!settingsProblem.empty())
            ui.print("settings: " + settingsProblem);

        // Runs until the interpreter's quit callback or something else stops the queue.
        handset.launch();
        queue.run();

        // The reader thread is joined before the handset shuts down, so no further lines are
        // posted.
        reader.stop();
        // The status comes from the interpreter, after input and the queue are done.
        status = interpreter.exitStatus();
        handset.shutdown();
    }
    // Flushes after the block, so anything printed while the objects were destroyed is out before
    // exit.
    std::cout.flush();
    return status;
}
