#include "commissioning/RecordsPush.h"

#include <unordered_set>

namespace amfield {
namespace {

// Ids asked about in one statement: a few hundred kilobytes.
constexpr std::size_t kIdsPerQuestion = 10'000;

}  // namespace

Result<PushCounts, ServerError> pushRecords(const RecordStore& store, RecordsServer& server,
                                            const PushOptions& options) {
    const auto local = [](const RecordsError& e) {
        return ServerError{ServerError::Kind::Failed, e.message};
    };
    if (auto problem = server.prepareTable())
        return *problem;
    const auto cancelled = [&] { return options.cancel && options.cancel->load(); };

    // First the ids only: which records does the server lack? A push when all are there sends
    // ids and reads no record.
    std::unordered_set<std::string> missing;
    std::size_t total = 0;
    std::optional<ServerError> problem;
    std::vector<std::string> ids;
    const auto ask = [&] {
        if (ids.empty() || problem)
            return;
        auto held = server.present(ids);
        if (!held) {
            problem = held.failure();
            return;
        }
        for (std::string& id : ids) {
            if (!held->count(id))
                missing.insert(std::move(id));
        }
        ids.clear();
    };
    auto listed = store.forEachId([&](const std::string& id) {
        ++total;
        if (problem)
            return;
        ids.push_back(id);
        if (ids.size() >= kIdsPerQuestion)
            ask();
    });
    if (!listed)
        return local(listed.failure());
    ask();
    if (problem)
        return *problem;

    PushCounts counts;
    counts.alreadyThere = total - missing.size();
    if (options.progress)
        options.progress(counts.alreadyThere, total);
    if (missing.empty())
        return counts;

    // Then the records it lacks, in batches, each stored whole or not at all. Another push may
    // store some of them meanwhile: the server keeps its copy and they count as already there.
    std::vector<Record> batch;
    const std::size_t size = options.batch ? options.batch : 1;
    const auto flush = [&] {
        if (batch.empty() || problem)
            return;
        if (cancelled()) {
            problem = ServerError{ServerError::Kind::Failed, "the push was cancelled"};
            return;
        }
        auto stored = server.insert(batch);
        if (!stored) {
            problem = stored.failure();
            return;
        }
        counts.fresh += stored.value();
        counts.alreadyThere += batch.size() - stored.value();
        batch.clear();
        if (options.progress)
            options.progress(counts.fresh + counts.alreadyThere, total);
    };
    RecordQuery all;
    all.oldestFirst = true;
    auto read = store.forEach(all, [&](const Record& record) {
        if (problem || !missing.count(record.id))
            return;
        batch.push_back(record);
        if (batch.size() >= size)
            flush();
    });
    if (!read)
        return local(read.failure());
    flush();
    if (problem)
        return *problem;
    return counts;
}

}  // namespace amfield
