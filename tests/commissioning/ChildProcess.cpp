/*
 * Runs a program under fork and execv with its standard output and error on pipes, and gathers
 * what it writes within time limits. The constructor starts the child, and pump polls the open
 * pipes and appends what it reads to outText_ and errText_. readLine takes complete lines from the
 * stdout text, and finish drains both pipes to their end and then reaps the child. Descriptors set
 * to -1 mark closed pipes, and pid_ set to -1 marks a reaped child. The destructor kills and reaps
 * a child that finish did not reap.
 */
#include "ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

namespace amfield::testing {
namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

ChildProcess::ChildProcess(
    const std::string& path, const std::vector<std::string>& arguments,
    const std::vector<std::pair<std::string, std::optional<std::string>>>& environment) {
    // With O_CLOEXEC, the child's copies of the pipe ends close at execv, while the dup2 copies on
    // descriptors 1 and 2 stay open. A failed pipe leaves pid_ at -1, so started() is false.
    int outPipe[2], errPipe[2];
    if (::pipe2(outPipe, O_CLOEXEC) != 0)
        return;
    if (::pipe2(errPipe, O_CLOEXEC) != 0) {
        ::close(outPipe[0]);
        ::close(outPipe[1]);
        return;
    }
    std::vector<std::string> argv{path};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    // If fork fails, pid_ is -1 and started() is false, but the read ends are still kept in out_
    // and err_.
    pid_ = ::fork();
    if (pid_ == 0) {
        ::dup2(outPipe[1], STDOUT_FILENO);
        ::dup2(errPipe[1], STDERR_FILENO);
        // The variables are changed only in the child, after fork, so the test process's own
        // environment is untouched.
        for (const auto& [name, value] : environment) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
        std::vector<char*> raw;
        for (std::string& a : argv)
            raw.push_back(a.data());
        raw.push_back(nullptr);
        ::execv(path.c_str(), raw.data());
        ::_exit(127);
    }
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    // The parent closed its write ends above, so a read returns 0 once the child and everything it
    // spawned have closed theirs.
    out_ = outPipe[0];
    err_ = errPipe[0];
}

// The child is sent SIGKILL and then waited for, so no process or zombie outlives the object.
ChildProcess::~ChildProcess() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0)
        ::close(out_);
    if (err_ >= 0)
        ::close(err_);
}

bool ChildProcess::pump(double seconds) {
    pollfd fds[2];
    nfds_t count = 0;
    if (out_ >= 0)
        fds[count++] = {out_, POLLIN, 0};
    if (err_ >= 0)
        fds[count++] = {err_, POLLIN, 0};
    if (count == 0)
        return false;
    // The timeout is in milliseconds, truncated: 0.0015 seconds polls for 1 ms.
    if (::poll(fds, count, static_cast<int>(seconds * 1000)) <= 0)
        return false;
    for (nfds_t i = 0; i < count; ++i) {
        // POLLHUP and POLLERR are included so that end of file is noticed and the pipe gets
        // closed.
        if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
            continue;
        char buffer[65536];
        const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
        const bool isOut = fds[i].fd == out_;
        // A read of 0 (end of file) or a failed read closes that pipe, and pump then skips it.
        if (n > 0) {
            (isOut ? outText_ : errText_).append(buffer, static_cast<std::size_t>(n));
        } else {
            ::close(fds[i].fd);
            (isOut ? out_ : err_) = -1;
        }
    }
    return true;
}

std::optional<std::string> ChildProcess::readLine(double seconds) {
    const auto start = Clock::now();
    for (;;) {
        // Buffered lines are taken first, so lines already read are returned even after the pipe
        // has closed.
        const auto end = outText_.find('\n');
        if (end != std::string::npos) {
            std::string line = outText_.substr(0, end);
            outText_.erase(0, end + 1);
            return line;
        }
        const double left = seconds - secondsSince(start);
        // A last line without a line break is never returned here; it stays in outText_ for
        // finish.
        if (left <= 0 || out_ < 0)
            return std::nullopt;
        pump(left);
    }
}

void ChildProcess::kill(int signal) {
    if (pid_ > 0)
        ::kill(pid_, signal);
}

std::optional<ChildProcess::Ended> ChildProcess::finish(double seconds) {
    const auto start = Clock::now();
    // Both pipes must reach their end before waiting, or a child blocked on a full pipe would
    // never exit.
    while (out_ >= 0 || err_ >= 0) {
        const double left = seconds - secondsSince(start);
        if (left <= 0)
            return std::nullopt;  // the destructor kills the child
        pump(left);
    }
    int status = 0;
    // The wait polls every 10 ms under the same deadline that the draining used.
    for (;;) {
        const pid_t done = ::waitpid(pid_, &status, WNOHANG);
        if (done == pid_)
            break;
        if (done < 0 || secondsSince(start) > seconds)
            return std::nullopt;
        ::usleep(10'000);
    }
    // pid_ is cleared so that the destructor neither kills nor waits again.
    pid_ = -1;
    Ended ended;
    if (WIFEXITED(status))
        ended.exitStatus = WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        ended.signal = WTERMSIG(status);
    ended.out = std::move(outText_);
    ended.err = std::move(errText_);
    return ended;
}

std::optional<ChildProcess::Ended> runProgram(
    const std::string& path, const std::vector<std::string>& arguments,
    const std::vector<std::pair<std::string, std::optional<std::string>>>& environment,
    double seconds) {
    ChildProcess child(path, arguments, environment);
    if (!child.started())
        return std::nullopt;
    return child.finish(seconds);
}

}  // namespace amfield::testing
