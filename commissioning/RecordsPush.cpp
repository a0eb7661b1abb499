#include "commissioning/RecordsPush.h"

namespace amfield {

Result<PushCounts, ServerError> pushRecords(const RecordStore& store, RecordsServer& server,
                                            const PushOptions& options) {
    auto total = store.count();
    if (!total)
        return ServerError{ServerError::Kind::Failed, total.failure().message};
    if (auto problem = server.prepareTable())
        return *problem;

    PushCounts counts;
    std::optional<ServerError> problem;
    std::vector<Record> batch;
    const std::size_t size = options.batch ? options.batch : 1;
    batch.reserve(size);
    // Only what the server lacks is sent: a second push sends ids, not records.
    const auto flush = [&] {
        if (batch.empty() || problem)
            return;
        if (options.cancel && options.cancel->load()) {
            problem = ServerError{ServerError::Kind::Failed, "the push was cancelled"};
            return;
        }
        std::vector<std::string> ids;
        ids.reserve(batch.size());
        for (const Record& r : batch)
            ids.push_back(r.id);
        auto held = server.present(ids);
        if (!held) {
            problem = held.failure();
            return;
        }
        std::vector<Record> missing;
        for (Record& r : batch) {
            if (!held->count(r.id))
                missing.push_back(std::move(r));
        }
        auto stored = server.insert(missing);
        if (!stored) {
            problem = stored.failure();
            return;
        }
        counts.fresh += stored.value();
        counts.alreadyThere += batch.size() - stored.value();
        batch.clear();
        if (options.progress)
            options.progress(counts.fresh + counts.alreadyThere, total.value());
    };
    RecordQuery all;
    all.oldestFirst = true;
    auto read = store.forEach(all, [&](const Record& record) {
        if (problem)
            return;
        batch.push_back(record);
        if (batch.size() >= size)
            flush();
    });
    if (!read)
        return ServerError{ServerError::Kind::Failed, read.failure().message};
    flush();
    if (problem)
        return *problem;
    return counts;
}

}  // namespace amfield
