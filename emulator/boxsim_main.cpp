// amfield-boxsim: the burner-box emulator on its own, with a command console on standard input.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>

#include "amfield/Version.h"
#include "emulator/BoxSimConsole.h"
#include "emulator/BurnerBoxEmulator.h"
#include "protocol/NumberText.h"

namespace {

using amfield::emulator::BurnerBoxEmulator;

// The text is built on each call and ends with the console's command help. main sends it to
// standard output for --help and to standard error for a bad argument.
std::string usageText() {
    return "Usage: amfield-boxsim [OPTION]...\n"
           "\n"
           "Runs a burner box with an AM online on each of its three ports, for handsets to "
           "connect\n"
           "to over TCP. Every frame received is checked; each departure is printed as a "
           "violation\n"
           "as it happens.\n"
           "\n"
           "Options:\n"
           "  --listen ADDR      address to listen on (default 127.0.0.1)\n"
           "  --port N           TCP port (default 2222; 0 picks a free port, printed at start)\n"
           "  --kr-interval S    seconds between an AM's keepalive requests (default 3)\n"
           "  --ams N            a site: N further AMs (0..9999, default 0) wait beside the box\n"
           "                     for the swap command, ESN-SITE-0001 ... on MACs\n"
           "                     02:00:00:01:00:01 ..., each with the factory settings\n"
           "  --am-latency MS    each AM takes MS milliseconds over each request it answers,\n"
           "                     one request after another in the order they arrived, as an AM\n"
           "                     writing its flash does (0..60000, default 0: at once)\n"
           "  --help             this text\n"
           "  --version          the version of this program\n"
           "\n" +
           amfield::emulator::consoleCommandHelp() +
           "\n"
           "End of input keeps the emulator running until SIGINT or SIGTERM.\n";
}

// Reads each argument as "--name=value" or as "--name value". An unknown option, or a known one
// whose value is empty or out of range, returns false at once. help and version are only set here;
// main decides what they mean.
bool parseArguments(int argc, char** argv, BurnerBoxEmulator::Options& options, bool& help,
                    bool& version) {
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        std::string value;
        const auto eq = arg.find('=');
        // The "=" form is taken only for arguments that start with "--". For any other argument
        // except help and version, the next argument is taken as the value, so "--port --help"
        // fails when "--help" does not parse as a number.
        if (arg.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = arg.substr(eq + 1);
            arg = arg.substr(0, eq);
        } else if (arg != "--help" && arg != "-h" && arg != "--version" && i + 1 < argc) {
            value = argv[++i];
        }
        if (arg == "--help" || arg == "-h") {
            help = true;
        } else if (arg == "--version") {
            version = true;
        } else if (arg == "--listen" && !value.empty()) {
            options.listenAddress = value;
        } else if (arg == "--port" && !value.empty()) {
            // A port of 0 is accepted; the usage text has it pick a free port, and main prints the
            // one that start reports.
            const auto port = amfield::text::parseDecimal<std::uint16_t>(value);
            if (!port)
                return false;
            options.port = *port;
        } else if (arg == "--ams" && !value.empty()) {
            const auto count = amfield::text::parseDecimal<int>(value);
            if (!count || *count < 0 || *count > amfield::emulator::kMaxSiteAms)
                return false;
            options.queuedAms = *count;
        } else if (arg == "--am-latency" && !value.empty()) {
            const auto millis = amfield::text::parseDecimal<int>(value);
            if (!millis || *millis < 0 || *millis > 60000)
                return false;
            options.amLatency = std::chrono::milliseconds(*millis);
        } else if (arg == "--kr-interval" && !value.empty()) {
            const auto seconds = amfield::text::parseNumber(value);
            // Writing the test as !(x > 0.0) also rejects NaN, because every comparison with NaN
            // is false. The accepted range is more than 0 and at most 3600 seconds.
            if (!seconds || !(*seconds > 0.0) || *seconds > 3600.0)
                return false;
            options.krIntervalSeconds = *seconds;
        } else {
            // Unknown options end up here. So does a known option left with no value, such as a
            // trailing "--port" with nothing after it.
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    BurnerBoxEmulator::Options options;
    bool help = false;
    bool version = false;
    // Help and version are acted on only after every argument has parsed, so "--help --bogus"
    // still prints the usage to standard error and exits with 2. Help is checked before version
    // when both are given.
    if (!parseArguments(argc, argv, options, help, version)) {
        std::cerr << usageText();
        return 2;
    }
    if (help) {
        std::cout << usageText();
        return 0;
    }
    if (version) {
        std::cout << "amfield-boxsim " << amfield::kShortVersion << " build "
                  << amfield::kBuildNumber << "\n";
        return 0;
    }

    // Signals are taken by one thread with sigwait; every other thread inherits the block.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    // The mask is set before the emulator starts any thread. Every thread made afterwards inherits
    // the blocked set, so SIGINT and SIGTERM reach only the sigwait below and never take their
    // default action on some other thread.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    BurnerBoxEmulator emulator;
    // One mutex covers the violation listener, the start-up lines and the console replies, so
    // their lines do not interleave. The listener is called from inside the emulator while the
    // console loop is writing.
    std::mutex outputMutex;
    emulator.setViolationListener([&outputMutex](const amfield::emulator::Violation& v) {
        std::lock_guard lock(outputMutex);
        // std::endl flushes, so each violation appears as it happens.
        std::cout << "VIOLATION " << v.describe() << std::endl;
    });
    // On success started holds the bound port, which is the real one when --port 0 was given. On
    // failure it holds a message, and the program exits with status 1.
    const auto started = emulator.start(options);
    if (!started) {
        std::cerr << "amfield-boxsim: " << started.failure().message << "\n";
        return 1;
    }
    {
        std::lock_guard lock(outputMutex);
        std::cout << "amfield-boxsim listening on " << options.listenAddress << ":"
                  << amfield::text::decimal(started.value()) << " (type help for commands)"
                  << std::endl;
        if (options.queuedAms > 0 || options.amLatency.count() > 0) {
            std::cout << amfield::text::decimal(options.queuedAms)
                      << " AM(s) in the queue, AM latency "
                      << amfield::text::decimal(options.amLatency.count()) << " ms" << std::endl;
        }
    }

    // signals is captured by copy. _Exit runs no static destructors and does not flush stdio, so
    // stdout is flushed by hand first. The process then ends with status 0, even while main is
    // blocked in getline.
    std::thread signalWaiter([&emulator, signals] {
        int received = 0;
        sigwait(&signals, &received);
        emulator.stop();
        std::fflush(stdout);
        std::_Exit(0);
    });

    for (std::string line; std::getline(std::cin, line);) {
        const auto reply = amfield::emulator::runConsoleCommand(emulator, line);
        {
            std::lock_guard lock(outputMutex);
            std::cout << reply.text << std::flush;
        }
        // The waiter is still blocked in sigwait. It is detached because returning from main with
        // a joinable std::thread would call std::terminate.
        if (reply.quit) {
            emulator.stop();
            signalWaiter.detach();
            return 0;
        }
    }
    // The join never returns normally, because the waiter ends the process with _Exit.
    signalWaiter.join();  // end of input: run until a signal
    return 0;
}
