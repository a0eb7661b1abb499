// Pushing the records to the team's server: the server is first asked which of the records' ids it
// holds (ids only, 10,000 a question), then every record that it lacks is sent, in batches, each
// batch stored all or none with the record id as the key, so that a push cut off and run again, two
// handsets pushing at once, or the same records pushed twice all end with each record on the server
// once. The local records are only read.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>

#include "commissioning/RecordStore.h"
#include "commissioning/RecordsServer.h"

namespace amfield {

struct PushCounts {
    std::size_t fresh = 0;         // stored by this push
    std::size_t alreadyThere = 0;  // held by the server before (or pushed meanwhile by another)
};

struct PushOptions {
    std::size_t batch = 2000;  // records per statement
    // Called once the server has said which records it holds, then after each batch, with the
    // records dealt with so far and their number in all.
    std::function<void(std::size_t done, std::size_t total)> progress;
    // Set (from any thread) to stop after the batch in progress.
    const std::atomic<bool>* cancel = nullptr;
};

// Pushes every record of `store` to `server`, making or bringing up to date its table first.
Result<PushCounts, ServerError> pushRecords(const RecordStore& store, RecordsServer& server,
                                            const PushOptions& options = {});

}  // namespace amfield
