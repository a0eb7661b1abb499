// The operator's commands, one per line, from a terminal or a script. A `wait` command holds the
// lines after it until its condition holds or its bound runs out ("timeout: ..."), while the main
// queue goes on running the transport and the timers. Main queue only.
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "apps/console/ConsoleUserInterface.h"
#include "transport/MainQueue.h"

namespace amfield {

class ConsoleCommandInterpreter {
public:
    static constexpr double kDefaultWaitSeconds = 15.0;

    // `finished` is called once, on `quit` or after the end of input has been settled.
    ConsoleCommandInterpreter(MainQueue& queue, ConsoleUserInterface& ui,
                              std::function<void()> finished);
    ~ConsoleCommandInterpreter();
    ConsoleCommandInterpreter(const ConsoleCommandInterpreter&) = delete;
    ConsoleCommandInterpreter& operator=(const ConsoleCommandInterpreter&) = delete;

    // Echo each command as "> LINE" before running it (for transcripts of piped scripts).
    bool echo = false;

    // One line of input (without its line break).
    void lineReceived(const std::string& line);
    // No more input: the lines still held run, then any overlay still shown is given the default
    // bound to go away, then `finished`.
    void endOfInput();

    // Holds the lines after the current one until `condition` holds, or `seconds` run out
    // ("timeout: wait DESCRIPTION"). For commands that take time of their own.
    void waitFor(std::string description, std::function<bool()> condition, double seconds) {
        startWait(std::move(description), std::move(condition), seconds);
    }
    // Commands beyond the interface's own (the site plan's): true when it took the command.
    std::function<bool(const std::string& word, const std::string& rest)> commands;
    // Their lines of `help`, kept beside them.
    std::string commandsHelp;

    bool isFinished() const { return finished_; }
    // Some wait ran out of time.
    bool anyTimedOut() const { return timedOut_; }
    // 0, or 1 when a wait timed out.
    int exitStatus() const { return timedOut_ ? 1 : 0; }

    // Every command, with `applicationCommands` (lines of help) among them.
    static std::string helpText(const std::string& applicationCommands = {});

private:
    struct Wait {
        std::string description;
        std::function<bool()> condition;
        std::shared_ptr<MainQueueTimer> deadline;
        bool settling = false;  // the end-of-input wait for the overlay
    };

    void pump();
    void run(const std::string& line);
    void runWait(const std::string& arguments);
    void startWait(std::string description, std::function<bool()> condition, double seconds,
                   bool settling = false);
    void checkWait();
    void waitTimedOut();
    void endWait();
    void finish();

    MainQueue& queue_;
    ConsoleUserInterface& ui_;
    std::function<void()> finished_callback_;
    std::deque<std::string> pending_;
    std::unique_ptr<Wait> wait_;
    bool resumePosted_ = false;
    bool endOfInput_ = false;
    bool finished_ = false;
    bool timedOut_ = false;
    bool idleMarkerSeen_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace amfield
