/*
 * Runs a child program behind two pipes so a test can talk to it. The constructor spawns it with
 * data and config directories of its own. send writes to its input, and readMore pulls its output
 * into lines_, keeping any unfinished tail in partial_. waitForLine and nextLines consume lines_
 * through cursor_, which only moves forward, while linesSince and transcript look back over what
 * was read. waitForExit and kill reap the child and set pid_ to -1, so the destructor's SIGKILL
 * and waitpid run only for a child not yet reaped.
 */
#include "CliProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <thread>

extern char** environ;

namespace amfield::testing {

namespace {

using Clock = std::chrono::steady_clock;

// The result is negative once the deadline has passed; callers treat zero or below as time up.
double secondsUntil(Clock::time_point deadline) {
    return std::chrono::duration<double>(deadline - Clock::now()).count();
}

Clock::time_point after(double seconds) {
    return Clock::now() +
           std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

}  // namespace

CliProcess::CliProcess(const std::string& path, const std::vector<std::string>& arguments,
                       const std::vector<std::string>& extraEnvironment) {
    // `in` carries the test's writes to the child's standard input, and `out` carries its output
    // back. O_CLOEXEC keeps these ends out of other children, and the dup2 copies at 0, 1 and 2 do
    // not carry the flag.
    int in[2], out[2];
    // If a pipe cannot be made, pid_, input_ and output_ stay -1 and dataHome_ stays empty, so
    // started() is false and the destructor does nothing.
    if (::pipe2(in, O_CLOEXEC) != 0)
        return;
    if (::pipe2(out, O_CLOEXEC) != 0) {
        ::close(in[0]);
        ::close(in[1]);
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDERR_FILENO);
    // argv[0] is the path itself. The char pointers point into argv0, so argv0 must outlive the
    // posix_spawn call.
    std::vector<std::string> argv0{path};
    argv0.insert(argv0.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& a : argv0)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    // Records of its own for each child, never the user's, and none shared between tests that
    // run at once.
    char dataHome[] = "/tmp/amfield-cli-test-XXXXXX";
    // mkdtemp fills in the XXXXXX in place. If it fails, dataHome_ stays empty and the destructor
    // has no directory to remove.
    if (::mkdtemp(dataHome))
        dataHome_ = dataHome;
    // Settings of its own too (the handset id, the operator), unless the test gives them.
    std::vector<std::string> given = {"XDG_DATA_HOME=" + dataHome_,
                                      "XDG_CONFIG_HOME=" + dataHome_ + "/config"};
    for (const std::string& e : extraEnvironment) {
        // The name keeps its '=', so "XDG_DATA=..." does not match "XDG_DATA_HOME=". An entry
        // without '=' gives npos + 1 == 0, an empty name that matches, and so erases, every
        // earlier given entry. A later entry for a name replaces an earlier one.
        const std::string name = e.substr(0, e.find('=') + 1);
        given.erase(std::remove_if(given.begin(), given.end(),
                                   [&](const std::string& g) { return g.rfind(name, 0) == 0; }),
                    given.end());
        given.push_back(e);
    }
    std::vector<std::string> environment;
    // Inherited entries with a given name are dropped and the given ones are appended, so the
    // child sees one value for each of those names.
    for (char** e = environ; *e; ++e) {
        const std::string entry(*e);
        const std::string name = entry.substr(0, entry.find('=') + 1);
        if (std::none_of(given.begin(), given.end(),
                         [&](const std::string& g) { return g.rfind(name, 0) == 0; }))
            environment.push_back(entry);
    }
    environment.insert(environment.end(), given.begin(), given.end());
    std::vector<char*> envp;
    for (auto& e : environment)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = -1;
    // If spawning fails, pid_ stays -1 but the pipes below are still kept, so send and the waits
    // simply find nothing.
    if (posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), envp.data()) == 0)
        pid_ = pid;
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    input_ = in[1];
    output_ = out[0];
    // A child that has gone must not kill the test with SIGPIPE.
    ::signal(SIGPIPE, SIG_IGN);
}

// Closing input first gives the child end of file. A child still running after that is killed and
// reaped, so no zombie is left.
CliProcess::~CliProcess() {
    closeInput();
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    if (output_ >= 0)
        ::close(output_);
    if (!dataHome_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(dataHome_, ignored);
    }
}

void CliProcess::send(const std::string& text) {
    if (input_ < 0)
        return;
    std::string data = text;
    // Every send ends in exactly one added line break at most: "x" becomes "x\n", and an empty
    // text sends a lone "\n".
    if (data.empty() || data.back() != '\n')
        data += '\n';
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(input_, data.data() + done, data.size() - done);
        // EINTR is retried. A failed or zero-length write gives up silently, possibly after part
        // of the data has gone out.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        done += static_cast<std::size_t>(n);
    }
}

void CliProcess::closeInput() {
    if (input_ >= 0) {
        ::close(input_);
        input_ = -1;
    }
}

// Returns true when data was consumed or poll or read was interrupted, so callers loop again.
// Returns false on timeout, end of output, or when output is already known to have ended.
bool CliProcess::readMore(double secondsLeft) {
    if (outputEnded_ || output_ < 0)
        return false;
    if (secondsLeft <= 0)
        return false;
    pollfd fd{output_, POLLIN, 0};
    // The +1 keeps a sub-millisecond remainder from becoming a zero-timeout poll: 0.0004 s gives 0
    // + 1 = 1 ms.
    const int ready = ::poll(&fd, 1, static_cast<int>(secondsLeft * 1000) + 1);
    if (ready <= 0)
        return ready < 0 && errno == EINTR;
    char chunk[4096];
    const ssize_t n = ::read(output_, chunk, sizeof chunk);
    if (n < 0)
        return errno == EINTR;
    // At end of file, a last line without a line break still becomes a line, and outputEnded_
    // makes every later call return false at once.
    if (n == 0) {
        outputEnded_ = true;
        if (!partial_.empty()) {
            lines_.push_back(partial_);
            partial_.clear();
        }
        return false;
    }
    partial_.append(chunk, static_cast<std::size_t>(n));
    // Splits complete lines off the buffer. For example, "a\nb\nc" yields lines "a" and "b", and
    // partial_ keeps "c" for the next chunk.
    std::string::size_type start = 0;
    for (auto end = partial_.find('\n'); end != std::string::npos;
         end = partial_.find('\n', start)) {
        lines_.push_back(partial_.substr(start, end - start));
        start = end + 1;
    }
    partial_.erase(0, start);
    return true;
}

std::optional<std::string> CliProcess::waitForLine(
    const std::function<bool(const std::string&)>& match, double seconds) {
    const auto deadline = after(seconds);
    // Lines before cursor_ are never matched again. scanned persists across reads, so lines
    // already rejected are not tested twice.
    std::size_t scanned = cursor_;
    while (true) {
        for (; scanned < lines_.size(); ++scanned) {
            if (match(lines_[scanned])) {
                cursor_ = scanned + 1;
                return lines_[scanned];
            }
        }
        // The loop stops only when readMore yielded nothing and either the output has ended or the
        // deadline has passed. An interrupted wait goes round again.
        if (!readMore(secondsUntil(deadline)) && (outputEnded_ || secondsUntil(deadline) <= 0))
            return std::nullopt;
    }
}

std::optional<std::string> CliProcess::waitForLine(const std::string& exact, double seconds) {
    return waitForLine([&exact](const std::string& line) { return line == exact; }, seconds);
}

std::vector<std::string> CliProcess::nextLines(std::size_t count, double seconds) {
    const auto deadline = after(seconds);
    // With count 0 the loop does not run, and an empty vector comes back without reading.
    while (lines_.size() < cursor_ + count) {
        if (!readMore(secondsUntil(deadline)) && (outputEnded_ || secondsUntil(deadline) <= 0))
            break;
    }
    const std::size_t end = std::min(lines_.size(), cursor_ + count);
    std::vector<std::string> result(lines_.begin() + static_cast<long>(cursor_),
                                    lines_.begin() + static_cast<long>(end));
    cursor_ = end;
    return result;
}

std::vector<std::string> CliProcess::linesSince(std::size_t from) const {
    // A `from` past the cursor is clamped, so the result is empty rather than a reversed range.
    from = std::min(from, cursor_);
    return {lines_.begin() + static_cast<long>(from), lines_.begin() + static_cast<long>(cursor_)};
}

std::optional<int> CliProcess::waitForExit(double seconds) {
    const auto deadline = after(seconds);
    // Output is drained first, because a child blocked writing to a full pipe could not exit.
    while (!outputEnded_ && secondsUntil(deadline) > 0)
        readMore(secondsUntil(deadline));
    while (pid_ > 0) {
        int status = 0;
        const pid_t done = ::waitpid(pid_, &status, WNOHANG);
        if (done == pid_) {
            pid_ = -1;
            if (WIFEXITED(status))
                return WEXITSTATUS(status);
            // A signalled child reports 128 plus the signal number; for example, SIGKILL (9) gives
            // 137.
            return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
        }
        if (secondsUntil(deadline) <= 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
            pid_ = -1;
            return std::nullopt;
        }
        // Polls every 5 ms until the deadline, then kills and reaps the child and reports nothing.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Reached when the child was already reaped, for example on a second call or after kill().
    return std::nullopt;
}

void CliProcess::kill() {
    if (pid_ <= 0)
        return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
    // Reads whatever the killed child left in the pipe, at most 1 s per read, until end of file.
    // This way lines() and transcript() hold everything it wrote.
    while (!outputEnded_ && readMore(1.0)) {
    }
}

std::string CliProcess::transcript() const {
    std::string text;
    for (const auto& line : lines_)
        text += line + "\n";
    // An unfinished last line is appended as it stands, without a line break.
    return text + partial_;
}

}  // namespace amfield::testing
