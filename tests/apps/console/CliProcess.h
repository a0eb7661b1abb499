// amfield-cli as a child process for tests: its standard input and output are pipes, every wait
// is bounded in time, and a child still running at the end is killed.
#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace amfield::testing {

class CliProcess {
public:
    // Spawns `path` with `arguments`; standard error goes to the same pipe as standard output.
    // The child gets an XDG_DATA_HOME and an XDG_CONFIG_HOME of its own unless
    // `extraEnvironment` ("NAME=VALUE" entries, which replace the inherited ones) names them.
    CliProcess(const std::string& path, const std::vector<std::string>& arguments,
               const std::vector<std::string>& extraEnvironment = {});
    ~CliProcess();
    CliProcess(const CliProcess&) = delete;
    CliProcess& operator=(const CliProcess&) = delete;

    bool started() const { return pid_ > 0; }
    // The child's XDG_DATA_HOME (its default records live there); removed with the process.
    const std::string& dataHome() const { return dataHome_; }

    // Writes `text` to the child's input, with a line break at the end if it has none.
    void send(const std::string& text);
    void closeInput();

    // The first line after the cursor that `match` accepts, read within `seconds`; the cursor
    // moves past it. Nothing on timeout or end of output (the cursor stays).
    std::optional<std::string> waitForLine(const std::function<bool(const std::string&)>& match,
                                           double seconds);
    std::optional<std::string> waitForLine(const std::string& exact, double seconds);
    // The `count` lines after the cursor (fewer if the output ends or time runs out first); the
    // cursor moves past them.
    std::vector<std::string> nextLines(std::size_t count, double seconds);
    // Every line read so far, and the position of the cursor in them.
    const std::vector<std::string>& lines() const { return lines_; }
    std::size_t cursor() const { return cursor_; }
    // The lines from `from` up to the cursor.
    std::vector<std::string> linesSince(std::size_t from) const;

    // Reads the rest of the output and waits for the exit status, within `seconds`; nothing (and
    // the child is killed) on timeout.
    std::optional<int> waitForExit(double seconds);
    // Kills the child at once (SIGKILL), as a power cut would end it, and reaps it; the output it
    // wrote before stays readable.
    void kill();
    // The whole output, for failure messages.
    std::string transcript() const;

private:
    // Reads what is available until `deadline`; false at end of output or timeout.
    bool readMore(double secondsLeft);

    std::string dataHome_;
    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
    std::string partial_;
    std::vector<std::string> lines_;
    std::size_t cursor_ = 0;
    bool outputEnded_ = false;
};

}  // namespace amfield::testing
