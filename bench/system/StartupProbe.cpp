// Start-up time of a front end: from the moment its process is created to the first AM state
// request that reaches the burner box. The box is the emulator, in this process, on a free
// loopback port; the front end is started with "{PORT}" in its arguments replaced by that port,
// its standard input held open (a pipe) and its output discarded. Each run uses a fresh emulator
// and a fresh process; the process is ended (SIGTERM) once the request has arrived.
//
// Usage: startup_probe [--runs N] [--block SECONDS] -- COMMAND ARGS...
//   --block  the launch block the front end holds by design (default 2.0), reported apart
// Prints one Markdown table row: | command | runs | median ms | min ms | max ms | median - block |

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "emulator/BurnerBoxEmulator.h"

namespace {

using SteadyClock = std::chrono::steady_clock;
using Millis = std::chrono::duration<double, std::milli>;

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "startup_probe: %s\n", what.c_str());
    std::exit(1);
}

std::string substitutePort(std::string arg, std::uint16_t port) {
    const std::string placeholder = "{PORT}";
    for (auto at = arg.find(placeholder); at != std::string::npos; at = arg.find(placeholder))
        arg.replace(at, placeholder.size(), std::to_string(port));
    return arg;
}

// Starts `command`; its standard input is a pipe whose write end the caller keeps (returned in
// `stdinWriter`), its output goes to /dev/null.
pid_t spawn(const std::vector<std::string>& command, int& stdinWriter) {
    int fds[2];
    if (::pipe(fds) != 0)
        fail("pipe");
    const pid_t pid = ::fork();
    if (pid < 0)
        fail("fork");
    if (pid == 0) {
        ::dup2(fds[0], STDIN_FILENO);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
        ::close(fds[0]);
        ::close(fds[1]);
        std::vector<char*> argv;
        for (const std::string& arg : command)
            argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        ::execvp(argv[0], argv.data());
        std::_Exit(127);
    }
    ::close(fds[0]);
    stdinWriter = fds[1];
    return pid;
}

void stop(pid_t pid) {
    ::kill(pid, SIGTERM);
    for (int i = 0; i < 300; ++i) {
        if (::waitpid(pid, nullptr, WNOHANG) == pid)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

}  // namespace

int main(int argc, char** argv) {
    using amfield::emulator::BurnerBoxEmulator;
    using amfield::emulator::FrameKind;
    int runs = 5;
    double blockSeconds = 2.0;
    std::vector<std::string> command;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--runs" && i + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--block" && i + 1 < argc) {
            blockSeconds = std::atof(argv[++i]);
        } else if (arg == "--") {
            command.assign(argv + i + 1, argv + argc);
            break;
        } else {
            fail("usage: startup_probe [--runs N] [--block SECONDS] -- COMMAND ARGS...");
        }
    }
    if (command.empty())
        fail("no command");

    std::vector<double> samples;
    for (int run = 0; run < runs; ++run) {
        BurnerBoxEmulator box;
        amfield::emulator::EmulatorOptions options;
        options.port = 0;
        const auto started = box.start(options);
        if (!started)
            fail("emulator: " + started.failure().message);
        std::vector<std::string> concrete;
        for (const std::string& arg : command)
            concrete.push_back(substitutePort(arg, started.value()));

        int stdinWriter = -1;
        const auto start = SteadyClock::now();
        const pid_t pid = spawn(concrete, stdinWriter);
        bool seen = false;
        // Polled every millisecond: the figure is good to about a millisecond.
        while (SteadyClock::now() - start < std::chrono::seconds(30)) {
            if (box.receivedCount(FrameKind::AmStateRequest) > 0) {
                seen = true;
                break;
            }
            if (::waitpid(pid, nullptr, WNOHANG) == pid)
                fail(concrete[0] + " ended before it asked the box anything");
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        const double ms = Millis(SteadyClock::now() - start).count();
        stop(pid);
        ::close(stdinWriter);
        if (!seen)
            fail("no AM state request within 30 s");
        samples.push_back(ms);
    }
    std::vector<double> sorted = samples;
    std::sort(sorted.begin(), sorted.end());
    const double median = sorted[sorted.size() / 2];
    std::string shown;
    for (const std::string& arg : command)
        shown += (shown.empty() ? "" : " ") + arg;
    std::printf("| `%s` | %d | %.1f | %.1f | %.1f | %.1f |\n", shown.c_str(), runs, median,
                sorted.front(), sorted.back(), median - blockSeconds * 1000.0);
    return 0;
}
