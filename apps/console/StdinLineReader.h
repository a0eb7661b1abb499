// Reads lines from a file descriptor (a terminal, a pipe or a file) on its own thread and hands
// each one to the main queue, so that the main queue never blocks on input. Lines reach
// `onLine` in order, then `onEnd` once at the end of input; both run on the main queue.
#pragma once

#include <functional>
#include <string>
#include <thread>

#include "queue/MainQueue.h"

namespace amfield {

class StdinLineReader {
public:
    // Starts reading `fd` at once. The callbacks must stay valid until stop() has returned, and
    // `queue` must not run tasks of this reader after they are gone.
    StdinLineReader(MainQueue& queue, int fd, std::function<void(std::string)> onLine,
                    std::function<void()> onEnd);
    // stop()
    ~StdinLineReader();
    StdinLineReader(const StdinLineReader&) = delete;
    StdinLineReader& operator=(const StdinLineReader&) = delete;

    // Ends reading and joins the thread; lines not yet posted are dropped. Idempotent.
    void stop();

private:
    void readLoop();

    MainQueue& queue_;
    int fd_;
    int wakeRead_ = -1;
    int wakeWrite_ = -1;
    std::function<void(std::string)> onLine_;
    std::function<void()> onEnd_;
    std::thread thread_;
};

}  // namespace amfield
