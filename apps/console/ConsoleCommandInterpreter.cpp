/*
 * Runs operator commands one line at a time, queueing them in pending_ and draining that queue in
 * pump until a command starts a wait or the interpreter finishes. A wait keeps its condition and a
 * one-shot deadline timer. The condition is checked again on every interface event through
 * onEvent. When it holds, the rest of the queue resumes from a posted job. When the deadline fires
 * instead, a timeout line is printed and the queue resumes at once. At end of input, an overlay
 * that is still shown gets a settling wait, after which finish calls the finished callback. Every
 * posted job and timer holds a weak reference to alive_, so any that run after destruction do
 * nothing.
 */
#include "apps/console/ConsoleCommandInterpreter.h"

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <vector>

namespace amfield {

namespace {

// Only these four characters count as blanks. Other whitespace, such as a form feed, stays part of
// a word.
bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string trim(const std::string& text) {
    std::string::size_type begin = 0, end = text.size();
    while (begin < end && isSpace(text[begin]))
        ++begin;
    while (end > begin && isSpace(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

// The first word and the trimmed rest.
std::pair<std::string, std::string> splitWord(const std::string& text) {
    // On input that is all blanks, both parts are empty. For "  wait screen Main " the result is
    // ("wait", "screen Main").
    const std::string t = trim(text);
    std::string::size_type end = 0;
    while (end < t.size() && !isSpace(t[end]))
        ++end;
    return {t.substr(0, end), trim(t.substr(end))};
}

// A positive number of seconds, or nothing.
std::optional<double> parseSeconds(const std::string& word) {
    if (word.empty())
        return std::nullopt;
    char* end = nullptr;
    const double value = std::strtod(word.c_str(), &end);
    // The whole word must be read. "1.5" gives 1.5, while "2s", "0", "-3", "inf", "nan" and "" all
    // give nothing.
    if (end != word.c_str() + word.size() || !std::isfinite(value) || value <= 0)
        return std::nullopt;
    return value;
}

// Splits "REST [SECONDS]": a last word that reads as seconds is the bound when something is left
// before it.
std::pair<std::string, std::optional<double>> splitBound(const std::string& text) {
    const std::string t = trim(text);
    // The bound is taken from the last word only. "Main 5" gives ("Main", 5). "Main" and "Main
    // Menu" give the whole text and no bound. "5" alone has nothing before it, so it is returned
    // as the rest and not as a bound.
    const auto space = t.find_last_of(" \t");
    if (space == std::string::npos)
        return {t, std::nullopt};
    if (auto seconds = parseSeconds(t.substr(space + 1)))
        return {trim(t.substr(0, space)), seconds};
    return {t, std::nullopt};
}

std::string formatSeconds(double seconds) {
    std::ostringstream s;
    // Uses the default stream format, so 15.0 prints as "15" and 1.5 as "1.5".
    s << seconds;
    return s.str();
}

}  // namespace

ConsoleCommandInterpreter::ConsoleCommandInterpreter(MainQueue& queue, ConsoleUserInterface& ui,
                                                     std::function<void()> finished)
    : queue_(queue), ui_(ui), finished_callback_(std::move(finished)) {
    // Assigning onEvent replaces any handler set before. From here on, every interface event may
    // end the current wait.
    ui_.onEvent = [this] { checkWait(); };
}

ConsoleCommandInterpreter::~ConsoleCommandInterpreter() {
    *alive_ = false;
    // Detached so the interface no longer calls back into this object. The pending deadline is
    // cancelled next for the same reason.
    ui_.onEvent = nullptr;
    if (wait_ && wait_->deadline)
        wait_->deadline->invalidate();
}

std::string ConsoleCommandInterpreter::helpText(const std::string& applicationCommands) {
    // The application's lines go between textsize and the wait lines. They are given a closing
    // line break here, so the caller passes them without one.
    return "commands:\n"
           "  show                      list the screen in front and what lies over it\n"
           "  press N|ID|TITLE          press button N of the list (or by id or title)\n"
           "  setting                   the Setting button of the navigation bar\n"
           "  back                      back to the previous screen\n"
           "  answer N                  answer the open alert with button N (0 = cancel)\n"
           "  ok                        press OK of the open alert, or close the result dialog\n"
           "  FIELD=TEXT                set a field: ip= tpid1= tpid2= pevlan= cevlan=\n"
           "                            devname= portname= (or any field id), empty clears\n"
           "  textsize +|-              text size (the terminal has one; nothing changes)\n" +
           (applicationCommands.empty() ? std::string() : applicationCommands + "\n") +
           "  wait alert|dialog [S]     until an alert / a result dialog (or either) is open\n"
           "  wait overlay [S]          until the progress overlay is shown\n"
           "  wait hidden [S]           until no progress overlay is shown\n"
           "  wait screen KIND [S]      until screen KIND is in front\n"
           "  wait enabled|disabled ID [S]   until button ID of the screen in front is so\n"
           "  wait text ID TEXT [S]     until element ID shows TEXT (quote it for spaces)\n"
           "  wait idle [S]             until queued work has run and no overlay is shown\n"
           "                            (S: bound in seconds, default 15; on expiry a\n"
           "                            \"timeout:\" line, and exit status 1 at the end)\n"
           "  echo TEXT                 print \"echo: TEXT\"\n"
           "  # ...                     a comment\n"
           "  help                      this list\n"
           "  quit                      end now (end of input ends too)";
}

void ConsoleCommandInterpreter::lineReceived(const std::string& line) {
    // Once finished, further lines are dropped rather than queued.
    if (finished_)
        return;
    pending_.push_back(line);
    pump();
}

void ConsoleCommandInterpreter::endOfInput() {
    if (finished_)
        return;
    endOfInput_ = true;
    pump();
}

void ConsoleCommandInterpreter::pump() {
    // The resume job drains pending_ itself, so a line that arrives meanwhile is only queued
    // behind the lines already held.
    if (resumePosted_)
        return;  // a resume is on its way; it keeps the order of the lines
    // run may start a wait or call finish, and either one stops the loop before the next line.
    while (!finished_ && !wait_ && !pending_.empty()) {
        const std::string line = pending_.front();
        pending_.pop_front();
        run(line);
    }
    // Settling begins only once input has ended, every line has run and no wait is open.
    if (finished_ || wait_ || !pending_.empty() || !endOfInput_)
        return;
    if (ui_.overlayShown()) {
        // The settling flag makes both the condition coming true and the timeout end in finish
        // rather than in pump.
        startWait(
            "the overlay to go at the end of input", [this] { return !ui_.overlayShown(); },
            kDefaultWaitSeconds, true);
        return;
    }
    finish();
}

void ConsoleCommandInterpreter::run(const std::string& rawLine) {
    std::string line = rawLine;
    // Only trailing line breaks are removed here. Leading and trailing spaces stay in line, which
    // matters for field values below.
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
        line.pop_back();
    const std::string command = trim(line);
    if (command.empty() || command.front() == '#')
        return;
    if (echo)
        ui_.print("> " + command);

    const auto [word, rest] = splitWord(command);
    const auto equals = command.find('=');
    // It counts as a field assignment only when the first word itself holds '='. "echo a=b" is
    // still echo. "ip = 1" has the first word "ip" and falls through to an unknown command.
    if (equals != std::string::npos && word.find('=') != std::string::npos) {
        // KEY=VALUE; the value is taken as typed, spaces included.
        const std::string key = trim(command.substr(0, equals));
        // The first '=' of line is the same one found in command, since trimming removes only
        // blanks. The value keeps every character after it, so "devname= A B" sets " A B" and
        // "ip=" sets the empty text.
        const auto valueStart = line.find('=') + 1;
        ui_.setField(key, line.substr(valueStart));
        return;
    }
    if (word == "help") {
        std::istringstream text(helpText(commandsHelp));
        for (std::string l; std::getline(text, l);)
            ui_.print(l);
    } else if (word == "show") {
        ui_.show();
    } else if (word == "press") {
        if (rest.empty())
            ui_.print("error: press takes a number or an id (show lists them)");
        else
            ui_.press(rest);
    } else if (word == "setting") {
        ui_.pressSetting();
    } else if (word == "back") {
        ui_.back();
    } else if (word == "answer") {
        char* end = nullptr;
        const long index = std::strtol(rest.c_str(), &end, 10);
        // Accepts only a whole decimal number from 0 to 99. "", "3x", "-1" and "100" print the
        // error.
        if (rest.empty() || end != rest.c_str() + rest.size() || index < 0 || index > 99)
            ui_.print("error: answer takes a button number (0 = the cancel button)");
        else
            ui_.answerAlert(static_cast<int>(index));
    } else if (word == "ok") {
        ui_.ok();
    } else if (word == "textsize") {
        ui_.textSize(rest);
    } else if (word == "echo") {
        ui_.print("echo: " + rest);
    } else if (word == "wait") {
        runWait(rest);
    } else if (word == "quit" || word == "exit") {
        finish();
    } else if (commands && commands(word, rest)) {
        // taken by the application's own commands
    } else {
        ui_.print("error: unknown command \"" + word + "\" (help lists the commands)");
    }
}

void ConsoleCommandInterpreter::runWait(const std::string& arguments) {
    const auto [what, rest] = splitWord(arguments);
    ConsoleUserInterface& ui = ui_;
    // Looks the id up on whichever screen is on top when the condition runs, not the one on top
    // when the wait starts. It returns null when there is no screen.
    auto topElement = [&ui](const std::string& id) -> const Element* {
        auto screen = ui.top();
        return screen ? screen->view().find(id) : nullptr;
    };

    if (what == "alert" || what == "dialog" || what == "alert|dialog" || what == "dialog|alert" ||
        what == "overlay" || what == "hidden" || what == "idle") {
        // For these kinds, everything after the kind must be the bound, so "wait alert 2 3" is
        // refused.
        const auto seconds =
            rest.empty() ? std::optional<double>(kDefaultWaitSeconds) : parseSeconds(rest);
        if (!seconds) {
            ui_.print("error: wait " + what + " [SECONDS]");
            return;
        }
        std::function<bool()> condition;
        if (what == "alert")
            condition = [&ui] { return ui.alertOpen(); };
        else if (what == "dialog")
            condition = [&ui] { return ui.dialogOpen(); };
        else if (what == "overlay")
            condition = [&ui] { return ui.overlayShown(); };
        else if (what == "hidden")
            condition = [&ui] { return !ui.overlayShown(); };
        else if (what == "idle") {
            // The condition needs this posted marker to have run and no overlay to be shown. The
            // marker calls checkWait itself, because no interface event may follow it.
            idleMarkerSeen_ = false;
            std::weak_ptr<bool> alive = alive_;
            queue_.post([this, alive] {
                if (!alive.lock())
                    return;
                idleMarkerSeen_ = true;
                checkWait();
            });
            condition = [this, &ui] { return idleMarkerSeen_ && !ui.overlayShown(); };
        } else
            condition = [&ui] { return ui.alertOpen() || ui.dialogOpen(); };
        startWait(what, condition, *seconds);
        return;
    }

    if (what == "screen" || what == "enabled" || what == "disabled") {
        const auto [name, bound] = splitBound(rest);
        // KIND or ID must be one word. "wait screen Main 5" waits for "Main" for 5 s. "wait screen
        // Main Menu" is refused. "wait screen 5" waits for a screen named "5".
        if (name.empty() || name.find_first_of(" \t") != std::string::npos) {
            ui_.print("error: wait " + what + (what == "screen" ? " KIND" : " ID") + " [SECONDS]");
            return;
        }
        std::function<bool()> condition;
        if (what == "screen") {
            // The name is copied into the condition, which outlives this call.
            condition = [&ui, name = name] {
                auto screen = ui.top();
                return screen && screen->kind() == name;
            };
        } else {
            const bool wanted = what == "enabled";
            condition = [topElement, name = name, wanted] {
                const Element* e = topElement(name);
                return e && e->enabled == wanted;
            };
        }
        startWait(what + " " + name, condition, bound.value_or(kDefaultWaitSeconds));
        return;
    }

    if (what == "text") {
        auto [id, textAndBound] = splitWord(rest);
        std::string text;
        std::optional<double> bound;
        // Quoted form: `wait text status "Burn done" 30` gives "Burn done" and 30 s. Anything
        // after the closing quote must be seconds.
        if (!textAndBound.empty() && textAndBound.front() == '"') {
            const auto close = textAndBound.find('"', 1);
            if (close == std::string::npos) {
                ui_.print("error: wait text ID \"TEXT\" [SECONDS]: the quote is not closed");
                return;
            }
            text = textAndBound.substr(1, close - 1);
            const std::string after = trim(textAndBound.substr(close + 1));
            if (!after.empty()) {
                bound = parseSeconds(after);
                if (!bound) {
                    ui_.print("error: wait text ID \"TEXT\" [SECONDS]");
                    return;
                }
            }
        } else {
            // Unquoted form: the last word is the bound only when it reads as seconds. `status
            // done 30` gives "done" and 30. `status Burn done` gives "Burn done" and no bound.
            std::tie(text, bound) = splitBound(textAndBound);
        }
        // An empty quoted text such as "" ends here too.
        if (id.empty() || text.empty()) {
            ui_.print("error: wait text ID TEXT [SECONDS]");
            return;
        }
        startWait(
            "text " + id + " \"" + text + "\"",
            [topElement, id = id, text] {
                const Element* e = topElement(id);
                // A substring match, so "done" also matches "Burn done".
                return e && e->text.find(text) != std::string::npos;
            },
            bound.value_or(kDefaultWaitSeconds));
        return;
    }

    ui_.print(
        "error: wait alert|dialog|overlay|hidden|idle|screen KIND|enabled ID|disabled ID|"
        "text ID TEXT [SECONDS]");
}

void ConsoleCommandInterpreter::startWait(std::string description, std::function<bool()> condition,
                                          double seconds, bool settling) {
    // A condition that already holds starts no timer. For the settling wait, this is where an
    // overlay that is already gone leads straight to finish.
    if (condition()) {
        if (settling)
            finish();
        return;  // already so: the next line runs at once
    }
    wait_ = std::make_unique<Wait>();
    // The bound is part of the description, for example "screen Main (15 s)", so a timeout line
    // shows it.
    wait_->description = std::move(description) + " (" + formatSeconds(seconds) + " s)";
    wait_->condition = std::move(condition);
    wait_->settling = settling;
    std::weak_ptr<bool> alive = alive_;
    wait_->deadline = queue_.scheduleOnce(seconds, [this, alive] {
        if (alive.lock())
            waitTimedOut();
    });
}

void ConsoleCommandInterpreter::checkWait() {
    // Called on every interface event, and with no wait open it does nothing.
    if (!wait_ || !wait_->condition())
        return;
    const bool settling = wait_->settling;
    // The wait ends first, so its deadline is cancelled and pump no longer sees it.
    endWait();
    if (settling) {
        finish();
        return;
    }
    // Events arrive from inside the screens' own calls: the next command runs later, from the
    // queue, never nested in them.
    resumePosted_ = true;
    std::weak_ptr<bool> alive = alive_;
    queue_.post([this, alive] {
        if (!alive.lock())
            return;
        resumePosted_ = false;
        pump();
    });
}

void ConsoleCommandInterpreter::waitTimedOut() {
    // The deadline may fire after the wait has already ended, and then there is nothing to do.
    if (!wait_)
        return;
    // Kept to the end, so the exit status becomes 1 even though the following lines still run.
    timedOut_ = true;
    ui_.print("timeout: wait " + wait_->description);
    const bool settling = wait_->settling;
    endWait();
    if (settling)
        finish();
    else
        pump();
}

void ConsoleCommandInterpreter::endWait() {
    if (!wait_)
        return;
    if (wait_->deadline)
        wait_->deadline->invalidate();
    wait_.reset();
}

void ConsoleCommandInterpreter::finish() {
    // Calling it more than once has no further effect, so the callback runs at most once.
    if (finished_)
        return;
    finished_ = true;
    endWait();
    // The lines still held are dropped and never run.
    pending_.clear();
    if (finished_callback_)
        finished_callback_();
}

}  // namespace amfield
