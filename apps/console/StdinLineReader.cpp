/*
 * Runs a thread that polls the input descriptor together with a wake pipe, splits what it reads at
 * newlines and posts each complete line to the main queue, then posts the end callback once input
 * is over. stop() writes one byte into the pipe to wake the poll, then joins the thread, so
 * nothing is posted after stop() has returned. If the pipe cannot be made, the loop polls the
 * input alone and stop() has to wait until a read returns.
 */
#include "apps/console/StdinLineReader.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace amfield {

StdinLineReader::StdinLineReader(MainQueue& queue, int fd, std::function<void(std::string)> onLine,
                                 std::function<void()> onEnd)
    : queue_(queue), fd_(fd), onLine_(std::move(onLine)), onEnd_(std::move(onEnd)) {
    int wake[2];
    // O_CLOEXEC keeps both pipe ends out of any program this process executes.
    if (::pipe2(wake, O_CLOEXEC) == 0) {
        wakeRead_ = wake[0];
        wakeWrite_ = wake[1];
    }
    // The thread starts last because readLoop reads wakeRead_, which must already be set.
    thread_ = std::thread([this] { readLoop(); });
}

StdinLineReader::~StdinLineReader() {
    // The thread is joined before the pipe is closed, so it never polls a closed descriptor.
    stop();
    if (wakeRead_ >= 0)
        ::close(wakeRead_);
    if (wakeWrite_ >= 0)
        ::close(wakeWrite_);
}

void StdinLineReader::stop() {
    // After the first join the thread is no longer joinable, which makes further calls return at
    // once.
    if (!thread_.joinable())
        return;
    if (wakeWrite_ >= 0) {
        const char byte = 1;
        // Only the pipe becoming readable matters; the byte is never read, so the pipe stays
        // readable.
        [[maybe_unused]] auto written = ::write(wakeWrite_, &byte, 1);
    }
    thread_.join();
}

void StdinLineReader::readLoop() {
    std::string buffer;
    char chunk[4096];
    while (true) {
        // Waits for input or for stop(); a regular file always reads as ready.
        pollfd fds[2] = {{fd_, POLLIN, 0}, {wakeRead_, POLLIN, 0}};
        // A timeout of -1 waits without limit; with no wake pipe only the first entry is polled.
        const int ready = ::poll(fds, wakeRead_ >= 0 ? 2 : 1, -1);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        // The stop check comes first, so a stop wins even when input is also ready; the partial
        // line and onEnd are then not posted.
        if (wakeRead_ >= 0 && (fds[1].revents & POLLIN))
            return;  // stopped: nothing more is posted
        // A hang-up or error still goes on to read(), which then returns 0 or fails and ends the
        // loop.
        if (!(fds[0].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)))
            continue;
        const ssize_t n = ::read(fd_, chunk, sizeof chunk);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n <= 0)
            break;
        buffer.append(chunk, static_cast<std::size_t>(n));
        std::string::size_type start = 0;
        // Example: with buffer "ab\ncd", "ab" is posted, start becomes 3, and the erase leaves
        // "cd" to be completed by the next chunk.
        for (auto end = buffer.find('\n'); end != std::string::npos;
             end = buffer.find('\n', start)) {
            std::string line = buffer.substr(start, end - start);
            start = end + 1;
            queue_.post([this, line = std::move(line)] { onLine_(line); });
        }
        buffer.erase(0, start);
    }
    // A last line without a trailing newline is still delivered.
    if (!buffer.empty())
        queue_.post([this, line = std::move(buffer)] { onLine_(line); });
    // onEnd is posted after every line of this reader.
    queue_.post([this] { onEnd_(); });
}

}  // namespace amfield
