// A push of the records to the team's server that runs on a worker thread of its own, so that the
// front end's event loop never waits for the network: progress and the outcome come back as tasks
// posted to the main queue. One push at a time. The job must outlive nothing it posts to: its
// destructor (main queue) asks the push to stop after the batch in progress and waits for the
// worker, so that no task reaches a callback that is gone.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "commissioning/RecordsPush.h"
#include "queue/MainQueue.h"

namespace amfield {

class RecordsPushJob {
public:
    struct Callbacks {
        std::function<void(std::size_t done, std::size_t total)> progress;
        std::function<void(const Result<PushCounts, ServerError>& outcome)> finished;
    };

    // `queue` outlives the job.
    explicit RecordsPushJob(MainQueue& queue) : queue_(queue) {}
    ~RecordsPushJob();
    RecordsPushJob(const RecordsPushJob&) = delete;
    RecordsPushJob& operator=(const RecordsPushJob&) = delete;

    // Starts pushing the records at `recordsPath` to `conninfo` (with `password` when given; it is
    // kept nowhere once the connection is made). False when a push is running already.
    bool start(std::string recordsPath, std::string conninfo, std::optional<std::string> password,
               Callbacks callbacks);
    bool running() const { return running_; }
    // Stops after the batch in progress; `finished` follows.
    void cancel();

private:
    struct Shared {
        std::atomic<bool> cancel{false};
        bool alive = true;  // main queue only: cleared when the job goes
        Callbacks callbacks;
    };

    MainQueue& queue_;
    std::shared_ptr<Shared> shared_;
    std::thread worker_;
    bool running_ = false;
};

}  // namespace amfield
