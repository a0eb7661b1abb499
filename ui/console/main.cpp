// amfield-cli: the operator screens in a terminal, driven line by line from standard input.
#include <unistd.h>

#include <csignal>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "commissioning/RecordsExport.h"
#include "emulator/BurnerBoxEmulator.h"
#include "link/Clock.h"
#include "link/Singleton.h"
#include "screens/AppDelegate.h"
#include "screens/AppEnvironment.h"
#include "transport/AsioMainQueue.h"
#include "ui/console/ConsoleCommandInterpreter.h"
#include "ui/console/ConsoleOptions.h"
#include "ui/console/ConsoleUserInterface.h"
#include "ui/console/StdinLineReader.h"

using namespace amfield;

namespace {

std::string describe(const BoxAddress& box) {
    const bool ipv6 = box.host.find(':') != std::string::npos;
    return (ipv6 ? "[" + box.host + "]" : box.host) + ":" + std::to_string(box.port);
}

}  // namespace

// A first argument of "records" runs the records export with the remaining arguments and returns
// its status, before any option parsing.
int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "records")
        return runRecordsExport(std::vector<std::string>(argv + 2, argv + argc), std::cout,
                                std::cerr);
    const auto parsed = ConsoleOptions::parse(std::vector<std::string>(argv + 1, argv + argc));
    // A bad command line prints the parse error and the usage to standard error and exits with
    // status 2; help exits with 0.
    if (!parsed.options) {
        std::cerr << "amfield-cli: " << parsed.error << "\n\n" << ConsoleOptions::usage();
        return 2;
    }
    const ConsoleOptions& options = *parsed.options;
    if (options.help) {
        std::cout << ConsoleOptions::usage();
        return 0;
    }
    // A reader that goes away must not kill the program in the middle of a write.
    std::signal(SIGPIPE, SIG_IGN);

    // The demo box is declared outside the inner block so it is stopped only after the queue, the
    // interface and the link state are gone.
    std::unique_ptr<emulator::BurnerBoxEmulator> demo;
    std::optional<BoxAddress> box = options.box;
    if (options.demo) {
        demo = std::make_unique<emulator::BurnerBoxEmulator>();
        emulator::BurnerBoxEmulator::Options demoOptions;
        demoOptions.listenAddress = "127.0.0.1";
        // Port 0 lets the emulator choose a free port; started.value() returns it, and it replaces
        // any box given on the command line.
        demoOptions.port = 0;
        auto started = demo->start(demoOptions);
        if (!started) {
            std::cerr << "amfield-cli: the demo burner box did not start: "
                      << started.failure().message << "\n";
            return 1;
        }
        box = BoxAddress{"127.0.0.1", started.value()};
    }

    int status = 0;
    {
        AsioMainQueue queue;
        SystemClock clock;
        AppEnvironment env;
        ConsoleUserInterface ui(queue, std::cout);
        env.mainQueue = &queue;
        env.ui = &ui;
        env.clock = &clock;
        env.boxOverride = box;
        // Wraps the system lookup so that its result, or the lack of one, is printed as a "box:"
        // line for scripts before it is returned.
        env.gatewayLookup = [&ui] {
            auto gateway = systemGatewayLookup();
            ui.print(gateway ? "box: default gateway " + *gateway + ":2222"
                             : std::string("box: no default gateway on the Wi-Fi interface"));
            return gateway;
        };
        env.shortVersion = AMFIELD_VERSION;
        env.buildNumber = AMFIELD_BUILD_NUMBER;

        // The interpreter's quit callback stops the queue, which makes queue.run() below return.
        ConsoleCommandInterpreter interpreter(queue, ui, [&queue] { queue.stop(); });
        // Input is echoed only when standard input is not a terminal, so a piped script's commands
        // appear among the output lines.
        interpreter.echo = !::isatty(STDIN_FILENO);
        StdinLineReader reader(
            queue, STDIN_FILENO,
            [&interpreter](std::string line) { interpreter.lineReceived(line); },
            [&interpreter] { interpreter.endOfInput(); });

        // Printed before the delegate launches, so the start line and the box line come before any
        // screen output.
        ui.print(std::string("start: amfield-cli ") + AMFIELD_VERSION + " build " +
                 AMFIELD_BUILD_NUMBER + " (help lists the commands)");
        if (demo)
            ui.print("box: " + describe(*box) + " (demo burner box, AMs on PORT1, PORT2, PORT3)");
        else if (box)
            ui.print("box: " + describe(*box));

        AppDelegate app(env);
        app.applicationDidFinishLaunchingWithOptions();
        queue.run();

        // The reader is stopped before the interpreter it calls into leaves scope, and the exit
        // status is taken once the queue has stopped.
        reader.stop();
        status = interpreter.exitStatus();
        // The link state is process-wide: its timers and transport go before the queue does.
        Singleton::resetSharedInstance();
    }
    if (demo)
        demo->stop();
    std::cout.flush();
    return status;
}
