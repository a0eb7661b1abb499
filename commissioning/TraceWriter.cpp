/*
 * Writes frames to the trace file through a queue, so the recording thread never waits for the
 * disk. record() stamps and copies each frame under mutex_; the thread started in the constructor
 * swaps out the whole queue, writes it without the lock, and then counts it as done. Comparing
 * recorded_ with done_ lets flush() wait for exactly the frames recorded before the call.
 * Comparing dropped_ with droppedNoted_ tells the writer how many drops the next note must report.
 * After the first failure, frames are counted as done without being written.
 */
#include "commissioning/TraceWriter.h"

#include <cerrno>
#include <cstring>

#include "commissioning/UtcTime.h"

namespace amfield {

Result<std::unique_ptr<TraceWriter>, TraceError> TraceWriter::open(const std::string& path,
                                                                   Options options) {
    // Mode "w" creates the file, or empties one that already exists.
    std::FILE* file = std::fopen(path.c_str(), "we");
    if (!file)
        return TraceError{"trace " + path + ": cannot be created (" + std::strerror(errno) + ")"};
    // The default clock is filled in here, so record() can call clockMicros without checking it.
    if (!options.clockMicros)
        options.clockMicros = utcNowMicros;
    return std::unique_ptr<TraceWriter>(new TraceWriter(path, file, std::move(options)));
}

TraceWriter::TraceWriter(std::string path, std::FILE* file, Options options)
    : path_(std::move(path)),
      file_(file),
      options_(std::move(options)),
      thread_([this] { run(); }) {}

TraceWriter::~TraceWriter() {
    {
        std::lock_guard lock(mutex_);
        // stopping_ is set under the lock so that the writer cannot miss the wake-up between
        // checking its condition and waiting.
        stopping_ = true;
    }
    wake_.notify_one();
    // The writer leaves its loop only once the queue is empty and every drop has been noted, so
    // everything recorded before destruction is written before the file is closed.
    thread_.join();
    std::fclose(file_);
}

void TraceWriter::record(Direction direction, ByteView frame) {
    // The time is read before taking the lock, so the stamp marks the call itself rather than the
    // moment the lock was won.
    const std::int64_t now = options_.clockMicros();
    {
        std::lock_guard lock(mutex_);
        ++recorded_;
        if (error_) {
            // After a failure each frame counts as done at once, so flush() does not wait for
            // frames that will never be written.
            ++done_;
            return;
        }
        // With the default 4 194 304 bytes and 4 194 000 already queued, a 400-byte frame is
        // dropped and a 300-byte one fits. The count resets to 0 when the writer takes a batch.
        if (queuedBytes_ + frame.size() > options_.maxQueuedBytes) {
            ++dropped_;
            ++done_;
            return;
        }
        queue_.push_back(Pending{now, direction, Bytes(frame.begin(), frame.end())});
        queuedBytes_ += frame.size();
    }
    wake_.notify_one();
}

void TraceWriter::flush() {
    std::unique_lock lock(mutex_);
    // done_ only grows, so the snapshot makes flush() ignore frames recorded after it started.
    const std::uint64_t target = recorded_;
    wake_.notify_one();
    written_.wait(lock, [&] { return done_ >= target; });
}

std::optional<std::string> TraceWriter::lastError() const {
    std::lock_guard lock(mutex_);
    return error_;
}

std::uint64_t TraceWriter::droppedFrames() const {
    std::lock_guard lock(mutex_);
    return dropped_;
}

void TraceWriter::fail(const std::string& message) {
    // The callback is copied under the lock but called outside it, so a callback that calls
    // lastError() does not deadlock on mutex_.
    std::function<void(const std::string&)> report;
    {
        std::lock_guard lock(mutex_);
        if (error_)
            return;
        error_ = message;
        report = options_.onError;
    }
    if (report)
        report(message);
}

bool TraceWriter::writeBatch(const std::deque<Pending>& batch, std::uint64_t droppedBefore) {
    std::string text;
    // The note comes before this batch's lines and reports the drops since the previous batch.
    if (droppedBefore > 0) {
        text += "# " + std::to_string(droppedBefore) +
                " frames left out here: the disk did not keep up\n";
    }
    for (const Pending& p : batch) {
        text += formatTraceLine(p.timeMicros, p.direction, p.frame);
        text += '\n';
    }
    if (std::fwrite(text.data(), 1, text.size(), file_) != text.size() || std::fflush(file_) != 0) {
        fail("trace " + path_ + ": cannot be written (" + std::strerror(errno) + ")");
        return false;
    }
    return true;
}

void TraceWriter::run() {
    // The header goes out before any batch. If it fails, error_ is set and every later batch is
    // skipped.
    const std::string firstLine = std::string(kTraceFirstLine) + "\n";
    if (std::fwrite(firstLine.data(), 1, firstLine.size(), file_) != firstLine.size() ||
        std::fflush(file_) != 0) {
        fail("trace " + path_ + ": cannot be written (" + std::strerror(errno) + ")");
    }
    std::unique_lock lock(mutex_);
    for (;;) {
        // Drops alone also wake the writer, so a note is written even when no frame is queued.
        wake_.wait(lock, [&] { return stopping_ || !queue_.empty() || dropped_ > droppedNoted_; });
        if (queue_.empty() && dropped_ == droppedNoted_ && stopping_)
            break;
        std::deque<Pending> batch;
        // The swap leaves queue_ empty, so record() can refill it while this batch is written
        // unlocked.
        batch.swap(queue_);
        queuedBytes_ = 0;
        const std::uint64_t newlyDropped = dropped_ - droppedNoted_;
        droppedNoted_ = dropped_;
        const bool failedBefore = error_.has_value();
        lock.unlock();
        if (!failedBefore)
            writeBatch(batch, newlyDropped);
        lock.lock();
        // Dropped frames were already counted in record(); together with these, done_ catches up
        // with recorded_.
        done_ += batch.size();
        written_.notify_all();
    }
}

}  // namespace amfield
