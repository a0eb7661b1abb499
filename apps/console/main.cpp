// amfield-cli: the operator screens in a terminal, driven line by line from standard input.
#include <unistd.h>

#include <csignal>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "apps/common/HandsetApplication.h"
#include "apps/common/LanguageCatalogues.h"
#include "apps/console/ConsoleCommandInterpreter.h"
#include "apps/console/ConsoleOptions.h"
#include "apps/console/ConsoleUserInterface.h"
#include "apps/console/PlanCommands.h"
#include "apps/console/StdinLineReader.h"
#include "commissioning/RecordsExport.h"
#include "link/Clock.h"
#include "transport/AsioMainQueue.h"

using namespace amfield;

namespace {

std::string describe(const BoxAddress& box) {
    const bool ipv6 = box.host.find(':') != std::string::npos;
    return (ipv6 ? "[" + box.host + "]" : box.host) + ":" + std::to_string(box.port);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "records")
        return runRecordsExport(std::vector<std::string>(argv + 2, argv + argc), std::cout,
                                std::cerr);
    const auto parsed = ConsoleOptions::parse(std::vector<std::string>(argv + 1, argv + argc));
    if (!parsed.options) {
        std::cerr << "amfield-cli: " << parsed.error << "\n\n" << ConsoleOptions::usage();
        return 2;
    }
    const ConsoleOptions& options = *parsed.options;
    if (options.help) {
        std::cout << ConsoleOptions::usage();
        return 0;
    }
    if (options.version) {
        std::cout << "amfield-cli " << HandsetApplication::versionText() << "\n";
        return 0;
    }
    auto translator = loadTranslator(options.language);
    if (!translator.translator) {
        std::cerr << "amfield-cli: --lang " << languageCode(options.language) << ": "
                  << translator.error << "\n";
        return 1;
    }
    // A reader that goes away must not kill the program in the middle of a write.
    std::signal(SIGPIPE, SIG_IGN);

    int status = 0;
    {
        AsioMainQueue queue;
        SystemClock clock;
        ConsoleUserInterface ui(queue, std::cout);
        HandsetApplication handset(queue, ui, clock);
        handset.setLanguage(options.language, std::move(*translator.translator));
        AppEnvironment& env = handset.environment();
        if (options.demo) {
            auto started = handset.startDemoBox();
            if (!started) {
                std::cerr << "amfield-cli: the demo burner box did not start: "
                          << started.failure().message << "\n";
                return 1;
            }
        } else if (options.box) {
            env.link.boxOverride = options.box;
        }
        env.link.gatewayLookup = [&ui] {
            auto gateway = systemGatewayLookup();
            ui.print(gateway ? "box: default gateway " + *gateway + ":2222"
                             : std::string("box: no default gateway on the Wi-Fi interface"));
            return gateway;
        };

        if (options.plan) {
            if (auto problem = handset.loadPlan(*options.plan)) {
                std::cerr << "amfield-cli: " << *problem << "\n";
                return 2;
            }
        }
        if (options.trace) {
            auto problem = handset.startTrace(*options.trace, [&ui](const std::string& error) {
                ui.print("trace: stopped: " + error);
            });
            if (problem) {
                std::cerr << "amfield-cli: " << *problem << "\n";
                return 2;
            }
        }
        const auto recordsProblem = handset.openRecords(options.records);

        ConsoleCommandInterpreter interpreter(queue, ui, [&queue] { queue.stop(); });
        interpreter.echo = !::isatty(STDIN_FILENO);
        PlanCommands planCommands(env, ui, interpreter);
        interpreter.commands = [&planCommands](const std::string& word, const std::string& rest) {
            return planCommands.run(word, rest);
        };
        interpreter.commandsHelp = PlanCommands::helpText();
        StdinLineReader reader(
            queue, STDIN_FILENO,
            [&interpreter](std::string line) { interpreter.lineReceived(line); },
            [&interpreter] { interpreter.endOfInput(); });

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
        if (options.trace)
            ui.print("trace: " + *options.trace);

        handset.launch();
        queue.run();

        reader.stop();
        status = interpreter.exitStatus();
        handset.shutdown();
    }
    std::cout.flush();
    return status;
}
