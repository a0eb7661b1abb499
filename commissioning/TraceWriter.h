// Writes the trace (see TraceFormat.h) without ever making its caller wait for the disk: record()
// stamps the frame and queues a copy, and a writer thread of its own formats and writes the lines.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "commissioning/TraceFormat.h"

namespace amfield {

struct TraceError {
    std::string message;  // names the file
};

class TraceWriter {
public:
    struct Options {
        // Frames waiting for the disk, in bytes. A frame that would go beyond is left out and a
        // note in the trace says how many were; the main queue is never held up instead.
        std::size_t maxQueuedBytes = 4 * 1024 * 1024;
        // The time stamped on each frame, UTC microseconds; the wall clock by default.
        std::function<std::int64_t()> clockMicros;
        // Called once, on the writer thread, with the first write failure: post it to the main
        // queue to tell the operator. Optional; lastError() holds the same text.
        std::function<void(const std::string&)> onError;
    };

    // Creates (or empties) the file at `path` and starts the writer thread. Fails when the file
    // cannot be created.
    static Result<std::unique_ptr<TraceWriter>, TraceError> open(const std::string& path,
                                                                 Options options);
    static Result<std::unique_ptr<TraceWriter>, TraceError> open(const std::string& path) {
        return open(path, Options{});
    }

    // Writes out what was recorded, then closes the file.
    ~TraceWriter();
    TraceWriter(const TraceWriter&) = delete;
    TraceWriter& operator=(const TraceWriter&) = delete;

    // Records one whole frame. Called on the main queue; takes a lock only to queue the copy.
    // After a write failure frames are no longer kept.
    void record(Direction direction, ByteView frame);

    // Blocks until every frame recorded so far has been written (or has failed to be). For
    // shutdown and tests, not for the main queue during a run.
    void flush();

    // The first write failure, if there was one: the trace stops at it.
    std::optional<std::string> lastError() const;
    // Frames left out because the queue was full.
    std::uint64_t droppedFrames() const;

private:
    struct Pending {
        std::int64_t timeMicros;
        Direction direction;
        Bytes frame;
    };

    TraceWriter(std::string path, std::FILE* file, Options options);
    void run();
    // Formats and writes one batch; false (with the error recorded) when the file refused it.
    bool writeBatch(const std::deque<Pending>& batch, std::uint64_t droppedBefore);
    void fail(const std::string& message);

    const std::string path_;
    std::FILE* file_;
    Options options_;

    mutable std::mutex mutex_;
    std::condition_variable wake_;     // work for the writer, or stop
    std::condition_variable written_;  // a batch is done, for flush()
    std::deque<Pending> queue_;
    std::size_t queuedBytes_ = 0;
    std::uint64_t recorded_ = 0;      // frames queued or dropped so far
    std::uint64_t done_ = 0;          // of those, the ones written, dropped or given up
    std::uint64_t dropped_ = 0;       // all frames left out for lack of room
    std::uint64_t droppedNoted_ = 0;  // of those, the ones a note in the file tells of
    std::optional<std::string> error_;
    bool stopping_ = false;
    std::thread thread_;  // last: started once everything above exists
};

}  // namespace amfield
