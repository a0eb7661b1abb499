// The records: an append-only SQLite database of every operation that read or changed an AM.
//
// The file is opened once per run and locked for it (a flock on PATH.lock), so two amfield
// processes never append to the same records; exporting opens it for reading only, without the
// lock, while the handset runs. WAL journal, synchronous=FULL: append() returns once the record is
// on disk, so a record is never lost to a crash or a power cut after the operator saw the outcome.
// Triggers refuse UPDATE and DELETE. The schema carries its version (PRAGMA user_version) and is
// brought up to date at open by a list of steps, each from version N to N+1.
//
// A RecordStore is used from one thread at a time (the main queue). Every failure is a value; none
// is dropped silently.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commissioning/BurnFormCheck.h"
#include "commissioning/Record.h"
#include "protocol/Result.h"

struct sqlite3;
struct sqlite3_stmt;

namespace amfield {

// $XDG_DATA_HOME/amfield/records.sqlite, else ~/.local/share/amfield/records.sqlite. With
// `createFolder` the amfield folder is made if it is missing.
Result<std::string, RecordsError> defaultRecordsPath(bool createFolder);

struct RecordQuery {
    std::optional<std::string> esn = std::nullopt;  // exactly this ESN
    bool esnInAnyCase = false;                      // the ESN's letters A to Z match in either case
    std::optional<std::int64_t> sinceMs = std::nullopt;  // at or after this UTC time
    std::optional<std::size_t> limit = std::nullopt;     // at most this many
    bool oldestFirst = false;                            // newest first unless set
    // In the order the records were appended (which a wall clock set back cannot upset) rather
    // than by their time; oldest first.
    bool appendOrder = false;
};

class RecordStore {
public:
    // The clock that stamps appended records, in UTC milliseconds; the wall clock by default.
    using Clock = std::function<std::int64_t()>;

    // Opens (creating it if missing) the records at `path` for appending, for the whole run. Fails
    // when the folder is missing or unwritable, another process holds the records, the file is not
    // a records database or is damaged (PRAGMA quick_check), or its schema is newer than this
    // program's. The caller then runs without records.
    static Result<std::unique_ptr<RecordStore>, RecordsError> open(const std::string& path,
                                                                   Clock clock = {});
    // Opens existing records for reading only (queries and export); takes no lock and changes
    // nothing.
    static Result<std::unique_ptr<RecordStore>, RecordsError> openForReading(
        const std::string& path);

    ~RecordStore();
    RecordStore(const RecordStore&) = delete;
    RecordStore& operator=(const RecordStore&) = delete;

    const std::string& path() const { return path_; }
    // The schema version of the newest step this program knows.
    static int latestSchemaVersion();

    // Gives the entry a new id and the current time and stores it durably. The stored record on
    // success; on failure (disk full, file-size limit, I/O error, opened for reading) nothing is
    // stored and the error says why.
    Result<Record, RecordsError> append(const RecordEntry& entry);

    // Stores copies of records made elsewhere (another handset's file), keeping their ids and
    // times; a record whose id is already here is left as it is. All or none, in one transaction.
    // The number of records that were new here.
    Result<std::size_t, RecordsError> copyIn(const std::vector<Record>& records);

    // Calls `visit` for each record that `query` selects, in its order, one at a time (the
    // records are not all held in memory). The number of records visited.
    Result<std::size_t, RecordsError> forEach(
        const RecordQuery& query, const std::function<void(const Record&)>& visit) const;
    Result<std::vector<Record>, RecordsError> query(const RecordQuery& query) const;
    // Calls `visit` with the id of every record, in the order of appending; cheaper than forEach
    // when the ids are all that is needed.
    Result<std::size_t, RecordsError> forEachId(
        const std::function<void(const std::string& id)>& visit) const;
    // The number of records held.
    Result<std::size_t, RecordsError> count() const;
    // Writes a copy of the whole records, the part still in the write-ahead log included, to a new
    // self-contained file at `destination` (SQLite's online backup, while a handset may be
    // appending). The number of records in the copy.
    Result<std::size_t, RecordsError> backupTo(const std::string& destination) const;

    // The latest burn of `esn` that was verified and sent exactly `values`, if there is one.
    Result<std::optional<Record>, RecordsError> latestVerifiedBurn(std::string_view esn,
                                                                   const BurnValues& values) const;
    // The burn of `esn` appended last, whatever its outcome, if there is one: what the AM was last
    // given. In the order of appending, which a wall clock set back cannot upset.
    Result<std::optional<Record>, RecordsError> latestBurn(std::string_view esn) const;

private:
    RecordStore(std::string path, sqlite3* db, int lockFd, Clock clock);
    // True when stored, false when a record with its id is already here.
    Result<bool, RecordsError> insert(const Record& record);
    RecordsError error(const std::string& what) const;

    std::string path_;
    sqlite3* db_ = nullptr;
    int lockFd_ = -1;  // -1 when opened for reading
    Clock clock_;
    sqlite3_stmt* insert_ = nullptr;
};

}  // namespace amfield
