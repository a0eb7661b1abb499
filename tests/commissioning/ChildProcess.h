// A program run as a child process for tests: its standard output and error are pipes, every wait
// is bounded in time, and a child still running at the end is killed.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace amfield::testing {

class ChildProcess {
public:
    // Starts `path` with `arguments`, with `environment` added to (or replacing in) this process's
    // environment; a value of nullopt removes the variable.
    ChildProcess(
        const std::string& path, const std::vector<std::string>& arguments,
        const std::vector<std::pair<std::string, std::optional<std::string>>>& environment = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return pid_ > 0; }

    // The next complete line of standard output (without its line break), within `seconds`;
    // nothing on timeout or at the end of the output.
    std::optional<std::string> readLine(double seconds);

    void kill(int signal);

    struct Ended {
        std::optional<int> exitStatus;  // set when the child exited
        std::optional<int> signal;      // set when a signal ended it
        std::string out;                // standard output not yet taken by readLine
        std::string err;
    };
    // Reads both outputs to their end and reaps the child, within `seconds`; nothing (and the
    // child is killed) on timeout.
    std::optional<Ended> finish(double seconds);

private:
    // Reads what is available on either pipe until `seconds` pass or something was read.
    bool pump(double seconds);

    pid_t pid_ = -1;
    int out_ = -1;
    int err_ = -1;
    std::string outText_;
    std::string errText_;
};

// Runs a program to its end within `seconds`.
std::optional<ChildProcess::Ended> runProgram(
    const std::string& path, const std::vector<std::string>& arguments,
    const std::vector<std::pair<std::string, std::optional<std::string>>>& environment = {},
    double seconds = 20.0);

}  // namespace amfield::testing
