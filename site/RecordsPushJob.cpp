/*
 * Runs one records push on a worker thread and brings its progress and outcome back as tasks
 * posted to the main queue. The job and its tasks share a Shared block: the push reads the atomic
 * cancel, and every posted task checks alive, so a task that reaches a job that is gone or
 * replaced does nothing. running_ is set by start() and cleared only by the outcome task.
 */
#include "site/RecordsPushJob.h"

namespace amfield {

RecordsPushJob::~RecordsPushJob() {
    // alive is cleared first so that queued tasks drop out; the join then blocks until the worker
    // returns.
    if (shared_) {
        shared_->alive = false;
        shared_->cancel = true;
    }
    if (worker_.joinable())
        worker_.join();
}

void RecordsPushJob::cancel() {
    if (shared_)
        shared_->cancel = true;
}

bool RecordsPushJob::start(std::string recordsPath, std::string conninfo,
                           std::optional<std::string> password, Callbacks callbacks) {
    if (running_)
        return false;
    // The worker may still be returning after it posted its outcome, and assigning to a joinable
    // std::thread terminates the program.
    if (worker_.joinable())
        worker_.join();  // the last push, whose outcome has been delivered
    // Retires the previous block so that any of its tasks still queued call nothing.
    if (shared_)
        shared_->alive = false;
    shared_ = std::make_shared<Shared>();
    shared_->callbacks = std::move(callbacks);
    running_ = true;
    std::shared_ptr<Shared> shared = shared_;
    MainQueue* queue = &queue_;
    worker_ =
        std::thread([this, shared, queue, recordsPath = std::move(recordsPath),
                     conninfo = std::move(conninfo), password = std::move(password)]() mutable {
            Result<PushCounts, ServerError> outcome = ServerError{};
            auto store = RecordStore::openForReading(recordsPath);
            if (!store) {
                outcome = ServerError{ServerError::Kind::Failed, store.failure().message};
            } else {
                auto server = RecordsServer::connect(conninfo, password);
                // The password is dropped right after connecting, whether or not the connection
                // succeeded.
                password.reset();
                if (!server) {
                    outcome = server.failure();
                } else {
                    PushOptions options;
                    options.cancel = &shared->cancel;
                    // Captures shared by value, so the block outlives the job while tasks are
                    // queued.
                    options.progress = [shared, queue](std::size_t done, std::size_t total) {
                        queue->post([shared, done, total] {
                            if (shared->alive && shared->callbacks.progress)
                                shared->callbacks.progress(done, total);
                        });
                    };
                    outcome = pushRecords(*store.value(), *server.value(), options);
                }
            }
            // this is touched only after the alive check, which is false once the job has been
            // destroyed or has started another push.
            queue->post([this, shared, outcome = std::move(outcome)] {
                if (!shared->alive)
                    return;
                running_ = false;
                if (shared->callbacks.finished)
                    shared->callbacks.finished(outcome);
            });
        });
    return true;
}

}  // namespace amfield
