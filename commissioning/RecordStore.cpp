/*
 * Keeps the records in an SQLite file that only grows. open takes an exclusive flock on a sibling
 * .lock file, then opens the database, insists on a write-ahead log and full syncing, checks the
 * file and runs the schema steps, and last prepares the one insert statement the store keeps for
 * its life. append and copyIn both write through insert. The readers build SELECTs on kColumns and
 * turn rows into records with readRecord, so kColumns, kInsert, readRecord and bindRecord must
 * list the columns in the same order. openForReading takes no lock and prepares no insert, so the
 * writing methods refuse. backupTo copies the database into a .partial file and renames it into
 * place when done.
 */
#include "commissioning/RecordStore.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "commissioning/BurnRecord.h"
#include "commissioning/Uuid.h"

namespace amfield {
namespace {

namespace fs = std::filesystem;

// Each step takes the schema from version - 1 to version; a step is never changed once released,
// a change is a new step.
struct SchemaStep {
    // The user_version the file carries once this step has run. Steps must be listed in rising
    // order: latestSchemaVersion reads the last entry, and prepareDatabase runs the entries in
    // array order.
    int version;
    const char* sql;
};

// New steps go at the end with the next number. The columns added in steps 3 and 4 have defaults,
// so rows written before them read as empty text or 0.
constexpr SchemaStep kSchemaSteps[] = {
    {1, R"sql(
CREATE TABLE records (
    id TEXT PRIMARY KEY NOT NULL,
    time_ms INTEGER NOT NULL,
    box TEXT NOT NULL,
    port INTEGER NOT NULL,
    esn TEXT NOT NULL,
    mac TEXT NOT NULL,
    operation TEXT NOT NULL,
    details TEXT NOT NULL,
    outcome TEXT NOT NULL,
    alert TEXT NOT NULL
);
CREATE TRIGGER records_no_update BEFORE UPDATE ON records
BEGIN SELECT RAISE(ABORT, 'records are append-only'); END;
CREATE TRIGGER records_no_delete BEFORE DELETE ON records
BEGIN SELECT RAISE(ABORT, 'records are append-only'); END;
)sql"},
    // The ESN filter, the plan's verified look-up and the time filter.
    {2, R"sql(
CREATE INDEX records_by_esn ON records (esn, time_ms);
CREATE INDEX records_by_time ON records (time_ms);
)sql"},
    // The records of one burn (its result, then its verification) share a burn id.
    {3, R"sql(
ALTER TABLE records ADD COLUMN burn_id TEXT NOT NULL DEFAULT '';
)sql"},
    // Why an operation failed, and who and what made each record; records kept from before read
    // these as empty (0 for the plan line).
    {4, R"sql(
ALTER TABLE records ADD COLUMN reason TEXT NOT NULL DEFAULT '';
ALTER TABLE records ADD COLUMN handset TEXT NOT NULL DEFAULT '';
ALTER TABLE records ADD COLUMN host TEXT NOT NULL DEFAULT '';
ALTER TABLE records ADD COLUMN operator TEXT NOT NULL DEFAULT '';
ALTER TABLE records ADD COLUMN version TEXT NOT NULL DEFAULT '';
ALTER TABLE records ADD COLUMN box_mac TEXT NOT NULL DEFAULT '';
ALTER TABLE records ADD COLUMN wifi_name TEXT NOT NULL DEFAULT '';
ALTER TABLE records ADD COLUMN plan_file TEXT NOT NULL DEFAULT '';
ALTER TABLE records ADD COLUMN plan_line INTEGER NOT NULL DEFAULT 0;
)sql"},
};

// readRecord reads columns 0 to 19 in exactly this order; the readers append WHERE and ORDER BY
// clauses to this text.
constexpr const char* kColumns =
    "SELECT id, time_ms, box, port, esn, mac, operation, details, outcome, alert, burn_id, "
    "reason, handset, host, operator, version, box_mac, wifi_name, plan_file, plan_line FROM "
    "records";

// Every column, in the order of kColumns; ON CONFLICT keeps a copied record that is already here.
constexpr const char* kInsert =
    "INSERT INTO records (id, time_ms, box, port, esn, mac, operation, details, outcome, alert, "
    "burn_id, reason, handset, host, operator, version, box_mac, wifi_name, plan_file, plan_line) "
    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT (id) DO "
    "NOTHING";

// Lets Statement finalize its statement on every return path, the early error returns included.
struct StatementDeleter {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementDeleter>;

// Null on failure; the caller reads sqlite3_errmsg(db) for the reason, so nothing may touch the
// connection in between.
Statement prepare(sqlite3* db, const std::string& sql) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
        return nullptr;
    return Statement(statement);
}

// Runs `sql`; the SQLite message on failure.
std::optional<std::string> exec(sqlite3* db, const char* sql) {
    char* message = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &message) == SQLITE_OK)
        return std::nullopt;
    // sqlite3_exec allocates the message, which is freed with sqlite3_free; when it gives none,
    // the connection's last error is used instead.
    std::string text = message ? message : sqlite3_errmsg(db);
    sqlite3_free(message);
    return text;
}

// The rows of a one-column pragma as text; nothing (with the message in `failure`) on failure.
std::optional<std::vector<std::string>> pragmaRows(sqlite3* db, const char* sql,
                                                   std::string& failure) {
    // Also used for single-value SELECTs such as count(*). Only column 0 is read, and a NULL
    // becomes an empty string.
    Statement statement = prepare(db, sql);
    if (!statement) {
        failure = sqlite3_errmsg(db);
        return std::nullopt;
    }
    std::vector<std::string> rows;
    int rc;
    while ((rc = sqlite3_step(statement.get())) == SQLITE_ROW) {
        const auto* text = sqlite3_column_text(statement.get(), 0);
        rows.emplace_back(text ? reinterpret_cast<const char*>(text) : "");
    }
    // Any result other than SQLITE_DONE means stepping stopped on an error; the rows read so far
    // are dropped rather than returned as a whole answer.
    if (rc != SQLITE_DONE) {
        failure = sqlite3_errmsg(db);
        return std::nullopt;
    }
    return rows;
}

// The length comes from sqlite3_column_bytes, called after sqlite3_column_text, so text with
// embedded NUL bytes is kept whole; a NULL column becomes empty.
std::string textColumn(sqlite3_stmt* s, int column) {
    const auto* text = sqlite3_column_text(s, column);
    return text ? std::string(reinterpret_cast<const char*>(text),
                              static_cast<std::size_t>(sqlite3_column_bytes(s, column)))
                : std::string();
}

// Column indices follow kColumns; a column added there needs a matching read here and a matching
// bind in bindRecord.
Record readRecord(sqlite3_stmt* s) {
    Record r;
    r.id = textColumn(s, 0);
    r.timeMs = sqlite3_column_int64(s, 1);
    r.box = textColumn(s, 2);
    r.port = sqlite3_column_int(s, 3);
    r.esn = textColumn(s, 4);
    r.mac = textColumn(s, 5);
    r.operation = textColumn(s, 6);
    r.details = textColumn(s, 7);
    r.outcome = textColumn(s, 8);
    r.alert = textColumn(s, 9);
    r.burnId = textColumn(s, 10);
    r.reason = textColumn(s, 11);
    r.handset = textColumn(s, 12);
    r.host = textColumn(s, 13);
    r.operatorName = textColumn(s, 14);
    r.version = textColumn(s, 15);
    r.boxMac = textColumn(s, 16);
    r.wifiName = textColumn(s, 17);
    r.planFile = textColumn(s, 18);
    r.planLine = sqlite3_column_int(s, 19);
    return r;
}

void bindText(sqlite3_stmt* s, int index, const std::string& text) {
    // SQLITE_TRANSIENT makes SQLite copy the text at bind time. The readers bind temporaries such
    // as std::string(esn), which are gone before the statement is stepped.
    sqlite3_bind_text(s, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

// Bind indices are 1-based, one above readRecord's column indices, and follow the column list of
// kInsert.
void bindRecord(sqlite3_stmt* s, const Record& r) {
    bindText(s, 1, r.id);
    sqlite3_bind_int64(s, 2, r.timeMs);
    bindText(s, 3, r.box);
    sqlite3_bind_int(s, 4, r.port);
    bindText(s, 5, r.esn);
    bindText(s, 6, r.mac);
    bindText(s, 7, r.operation);
    bindText(s, 8, r.details);
    bindText(s, 9, r.outcome);
    bindText(s, 10, r.alert);
    bindText(s, 11, r.burnId);
    bindText(s, 12, r.reason);
    bindText(s, 13, r.handset);
    bindText(s, 14, r.host);
    bindText(s, 15, r.operatorName);
    bindText(s, 16, r.version);
    bindText(s, 17, r.boxMac);
    bindText(s, 18, r.wifiName);
    bindText(s, 19, r.planFile);
    sqlite3_bind_int(s, 20, r.planLine);
}

// Milliseconds since the epoch from the system clock, which can jump back when the clock is set;
// that is why the append-order queries sort by rowid.
std::int64_t wallClockMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// For example "records /home/u/.local/share/amfield/records.sqlite: no such file".
RecordsError errorAt(const std::string& path, const std::string& what) {
    return RecordsError{"records " + path + ": " + what};
}

// Why SQLite could not use the file, in the operator's terms.
std::string describeOpenFailure(sqlite3* db, const std::string& failure) {
    // sqlite3_errcode reports the connection's latest failure, which is the one the caller just
    // met.
    const int code = sqlite3_errcode(db);
    if (code == SQLITE_NOTADB || code == SQLITE_CORRUPT)
        return "not a records database, or damaged (" + failure + ")";
    return "cannot be opened (" + failure + ")";
}

// Checks the file's structure and brings the schema up to date (unless `readOnly`, which only
// accepts a schema it can read). An empty string when all is well, else why not.
std::string prepareDatabase(sqlite3* db, bool readOnly) {
    std::string failure;
    // This runs first because it is the first statement that reads the file, so a file that is not
    // a database fails here with SQLITE_NOTADB.
    const auto check = pragmaRows(db, "PRAGMA quick_check", failure);
    if (!check)
        return describeOpenFailure(db, failure);
    // quick_check answers with one row, "ok", when the file is sound; otherwise its rows describe
    // the damage, and only the first is shown.
    if (check->size() != 1 || check->front() != "ok")
        return "damaged (" + (check->empty() ? std::string("no answer") : check->front()) + ")";

    const auto version = pragmaRows(db, "PRAGMA user_version", failure);
    // The object count tells a new, empty file (version 0, no objects) from another program's
    // database (version 0, some tables). For example, version 0 with a count of "3" is refused as
    // another program's database.
    const auto objects = pragmaRows(db, "SELECT count(*) FROM sqlite_master", failure);
    if (!version || !objects || version->empty() || objects->empty())
        return describeOpenFailure(db, failure);
    const int current = std::atoi(version->front().c_str());
    if (current == 0 && objects->front() != "0")
        return "an SQLite database of another program";
    const int latest = RecordStore::latestSchemaVersion();
    // A newer schema is refused when reading as well as when appending, since its columns may mean
    // things this program does not know.
    if (current > latest) {
        return "written by a newer amfield (schema version " + std::to_string(current) +
               ", this one knows up to " + std::to_string(latest) + ")";
    }
    // Reading never migrates. Version 0 here means a file with no schema at all, so there is
    // nothing to read.
    if (readOnly)
        return current == 0 ? "holds no records yet" : "";
    // Each step runs in its own transaction together with its version bump, so a failure leaves
    // the file at the last step that finished, and the next open carries on from there. For
    // example, a file at version 2 with the latest at 4 runs steps 3 and 4.
    for (const SchemaStep& step : kSchemaSteps) {
        if (step.version <= current)
            continue;
        const std::string setVersion = "PRAGMA user_version = " + std::to_string(step.version);
        // BEGIN IMMEDIATE takes the write lock at the start; open has already set the busy
        // timeout, so another connection's brief lock is waited out.
        std::optional<std::string> problem = exec(db, "BEGIN IMMEDIATE");
        if (!problem)
            problem = exec(db, step.sql);
        if (!problem)
            problem = exec(db, setVersion.c_str());
        if (!problem)
            problem = exec(db, "COMMIT");
        if (problem) {
            // The result is ignored: when BEGIN itself failed there is no transaction to roll
            // back.
            exec(db, "ROLLBACK");
            return "cannot be brought to schema version " + std::to_string(step.version) + " (" +
                   *problem + ")";
        }
    }
    return "";
}

}  // namespace

Result<std::string, RecordsError> defaultRecordsPath(bool createFolder) {
    fs::path base;
    const char* xdg = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    // The XDG base-directory rules say to ignore a relative XDG_DATA_HOME; an empty HOME is
    // treated as unset.
    if (xdg && xdg[0] == '/') {  // a relative XDG_DATA_HOME is to be ignored
        base = xdg;
    } else if (home && home[0] != '\0') {
        base = fs::path(home) / ".local" / "share";
    } else {
        return RecordsError{"records: neither XDG_DATA_HOME nor HOME is set"};
    }
    const fs::path folder = base / "amfield";
    if (createFolder) {
        std::error_code ec;
        // The error_code overload does not throw, and an existing folder is not an error.
        fs::create_directories(folder, ec);
        if (ec)
            return RecordsError{"records: cannot create " + folder.string() + " (" + ec.message() +
                                ")"};
    }
    return (folder / "records.sqlite").string();
}

// The last array entry, which is the highest version because the steps are kept in rising order.
int RecordStore::latestSchemaVersion() {
    return std::end(kSchemaSteps)[-1].version;
}

// The new store owns `db` and `lockFd` even when either is unusable. An empty clock falls back to
// the wall clock.
RecordStore::RecordStore(std::string path, sqlite3* db, int lockFd, Clock clock)
    : path_(std::move(path)), db_(db), lockFd_(lockFd), clock_(std::move(clock)) {
    if (!clock_)
        clock_ = wallClockMs;
}

// insert_ is finalized before the close, because sqlite3_close refuses to close a connection that
// still has unfinalized statements. Finalizing a null statement and closing a null handle both do
// nothing.
RecordStore::~RecordStore() {
    sqlite3_finalize(insert_);
    sqlite3_close(db_);
    if (lockFd_ >= 0)
        ::close(lockFd_);  // releases the lock
}

RecordsError RecordStore::error(const std::string& what) const {
    return errorAt(path_, what);
}

Result<std::unique_ptr<RecordStore>, RecordsError> RecordStore::open(const std::string& path,
                                                                     Clock clock) {
    // The lock lives on a separate file beside the database and is held until the destructor
    // closes it. O_CLOEXEC keeps child processes from inheriting the lock.
    const std::string lockPath = path + ".lock";
    const int lockFd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (lockFd < 0)
        return errorAt(path, std::string("cannot be opened (") + std::strerror(errno) + ")");
    // LOCK_NB makes a second amfield fail at once instead of waiting for the first to exit.
    if (::flock(lockFd, LOCK_EX | LOCK_NB) != 0) {
        // errno is saved before close, which may overwrite it.
        const int e = errno;
        ::close(lockFd);
        if (e == EWOULDBLOCK)
            return errorAt(path, "in use by another amfield process");
        return errorAt(path, std::string("cannot be locked (") + std::strerror(e) + ")");
    }
    sqlite3* db = nullptr;
    // Even on failure this can leave a handle carrying the error message. That handle is passed to
    // the store, which closes it when the failure return drops the store.
    const int rc =
        sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    // From here the store owns the handle and the lock, and its destructor releases both.
    std::unique_ptr<RecordStore> store(new RecordStore(path, db, lockFd, std::move(clock)));
    if (rc != SQLITE_OK)
        return store->error(std::string("cannot be opened (") + sqlite3_errmsg(db) + ")");
    // SQLite opens a file it may not write read-only, without an error: every append would then
    // fail while the operator is shown verified outcomes.
    if (sqlite3_db_readonly(db, "main") != 0)
        return store->error("is read-only: records could not be written");
    // Busy connections are retried for up to 2000 ms before SQLITE_BUSY is returned.
    sqlite3_busy_timeout(db, 2000);

    std::string failure;
    const auto mode = pragmaRows(db, "PRAGMA journal_mode = WAL", failure);
    if (!mode)
        return store->error(describeOpenFailure(db, failure));
    if (mode->empty() || mode->front() != "wal")
        return store->error("cannot keep a write-ahead log beside it");
    if (auto problem = exec(db, "PRAGMA synchronous = FULL"))
        return store->error(describeOpenFailure(db, *problem));
    if (std::string problem = prepareDatabase(db, false); !problem.empty())
        return store->error(problem);
    // This is prepared only after the migration, because kInsert names columns that step 4 adds.
    // release hands the statement to the raw member, which the destructor finalizes.
    store->insert_ = prepare(db, kInsert).release();
    if (!store->insert_)
        return store->error(std::string("cannot be prepared (") + sqlite3_errmsg(db) + ")");
    return store;
}

Result<std::unique_ptr<RecordStore>, RecordsError> RecordStore::openForReading(
    const std::string& path) {
    std::error_code ec;
    // This check gives a clear message for a path that is missing or is a folder before SQLite is
    // asked to open it.
    if (!fs::is_regular_file(path, ec))
        return errorAt(path, fs::exists(path, ec) ? "not a file" : "no such file");
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    // No lock, the wall clock and no insert statement: append and copyIn return "open for reading
    // only". The journal mode and sync setting are left as the file has them.
    std::unique_ptr<RecordStore> store(new RecordStore(path, db, -1, {}));
    if (rc != SQLITE_OK)
        return store->error(std::string("cannot be opened (") + sqlite3_errmsg(db) + ")");
    sqlite3_busy_timeout(db, 2000);
    if (std::string problem = prepareDatabase(db, true); !problem.empty())
        return store->error(problem);
    return store;
}

Result<Record, RecordsError> RecordStore::append(const RecordEntry& entry) {
    if (!insert_)
        return error("open for reading only");
    auto id = randomUuid();
    if (!id)
        return error("no random record id could be made");
    Record record;
    // Copies only the RecordEntry part; the id and time always come from the store, whatever the
    // entry held.
    static_cast<RecordEntry&>(record) = entry;
    record.id = std::move(*id);
    record.timeMs = clock_();

    auto stored = insert(record);
    if (!stored)
        return stored.failure();
    // False means ON CONFLICT DO NOTHING skipped the row because a record with this fresh id
    // already exists; nothing was stored.
    if (!stored.value())
        return error("the new record id " + record.id + " is taken");
    return record;
}

Result<bool, RecordsError> RecordStore::insert(const Record& record) {
    sqlite3_stmt* s = insert_;
    bindRecord(s, record);
    const int rc = sqlite3_step(s);
    // The message is taken before the reset, which can change what sqlite3_errmsg reports.
    const std::string message = rc == SQLITE_DONE ? "" : sqlite3_errmsg(db_);
    // Resetting and clearing the bindings readies the shared statement for the next call, whether
    // this one succeeded or failed.
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);
    if (rc != SQLITE_DONE)
        return error("the record could not be written (" + message + ")");
    // sqlite3_changes counts the rows the last statement inserted: 0 when DO NOTHING skipped the
    // row, 1 when it was stored.
    return sqlite3_changes(db_) == 1;
}

Result<std::size_t, RecordsError> RecordStore::copyIn(const std::vector<Record>& records) {
    if (!insert_)
        return error("open for reading only");
    // All inserts share this one transaction. Any failure rolls it back, so none of the records
    // stay.
    if (auto problem = exec(db_, "BEGIN IMMEDIATE"))
        return error("cannot take the records (" + *problem + ")");
    std::size_t added = 0;
    for (const Record& record : records) {
        auto stored = insert(record);
        if (!stored) {
            exec(db_, "ROLLBACK");
            return stored.failure();
        }
        // For example, 5 records of which 2 ids are already here gives 3. A second copy of the
        // same id within `records` is skipped and counts 0.
        added += stored.value() ? 1 : 0;
    }
    if (auto problem = exec(db_, "COMMIT")) {
        exec(db_, "ROLLBACK");
        return error("the records could not be written (" + *problem + ")");
    }
    return added;
}

Result<std::size_t, RecordsError> RecordStore::forEach(
    const RecordQuery& query, const std::function<void(const Record&)>& visit) const {
    std::string sql = kColumns;
    std::string where;
    // Each filter adds " AND ..."; substr(4) drops the first " AND". With both filters set this
    // gives " WHERE esn = ? AND time_ms >= ?".
    if (query.esn)
        where += query.esnInAnyCase ? " AND esn = ? COLLATE NOCASE" : " AND esn = ?";
    if (query.sinceMs)
        where += " AND time_ms >= ?";
    if (!where.empty())
        sql += " WHERE" + where.substr(4);
    // appendOrder wins over oldestFirst. In the time orders, rowid breaks ties between records
    // with the same millisecond.
    if (query.appendOrder)
        sql += " ORDER BY rowid ASC";
    else
        sql += query.oldestFirst ? " ORDER BY time_ms ASC, rowid ASC"
                                 : " ORDER BY time_ms DESC, rowid DESC";
    if (query.limit)
        sql += " LIMIT ?";
    Statement statement = prepare(db_, sql);
    if (!statement)
        return error(std::string("cannot be read (") + sqlite3_errmsg(db_) + ")");
    // Placeholders are bound in the same order in which their clauses were added above; a limit of
    // 0 selects nothing.
    int index = 1;
    if (query.esn)
        bindText(statement.get(), index++, *query.esn);
    if (query.sinceMs)
        sqlite3_bind_int64(statement.get(), index++, *query.sinceMs);
    if (query.limit)
        sqlite3_bind_int64(statement.get(), index++, static_cast<sqlite3_int64>(*query.limit));

    std::size_t count = 0;
    int rc;
    while ((rc = sqlite3_step(statement.get())) == SQLITE_ROW) {
        visit(readRecord(statement.get()));
        ++count;
    }
    if (rc != SQLITE_DONE)
        return error(std::string("cannot be read (") + sqlite3_errmsg(db_) + ")");
    return count;
}

Result<std::vector<Record>, RecordsError> RecordStore::query(const RecordQuery& query) const {
    std::vector<Record> records;
    auto visited = forEach(query, [&](const Record& r) { records.push_back(r); });
    if (!visited)
        return visited.failure();
    return records;
}

// rowid order is the order of appending, whatever the records' times say.
Result<std::size_t, RecordsError> RecordStore::forEachId(
    const std::function<void(const std::string& id)>& visit) const {
    Statement statement = prepare(db_, "SELECT id FROM records ORDER BY rowid");
    if (!statement)
        return error(std::string("cannot be read (") + sqlite3_errmsg(db_) + ")");
    std::size_t count = 0;
    int rc;
    while ((rc = sqlite3_step(statement.get())) == SQLITE_ROW) {
        visit(textColumn(statement.get(), 0));
        ++count;
    }
    if (rc != SQLITE_DONE)
        return error(std::string("cannot be read (") + sqlite3_errmsg(db_) + ")");
    return count;
}

Result<std::size_t, RecordsError> RecordStore::count() const {
    std::string failure;
    // The count comes back as text and is parsed with strtoull.
    const auto rows = pragmaRows(db_, "SELECT count(*) FROM records", failure);
    if (!rows || rows->size() != 1)
        return error("cannot be read (" + failure + ")");
    return static_cast<std::size_t>(std::strtoull(rows->front().c_str(), nullptr, 10));
}

Result<std::size_t, RecordsError> RecordStore::backupTo(const std::string& destination) const {
    std::error_code ec;
    // An existing file is never overwritten.
    if (fs::exists(destination, ec))
        return RecordsError{"backup " + destination + ": the file exists already"};
    // Written beside the destination and renamed at the end, so that a copy cut short is never
    // taken for a whole one.
    const std::string partial = destination + ".partial";
    // This removes a .partial file left by an earlier attempt that was cut short.
    fs::remove(partial, ec);
    sqlite3* copy = nullptr;
    // Closes the copy (a null handle is harmless) and deletes the partial file, so a failure
    // leaves nothing behind at either path.
    const auto fail = [&](const std::string& why) {
        sqlite3_close(copy);
        fs::remove(partial, ec);
        return RecordsError{"backup " + destination + ": " + why};
    };
    if (sqlite3_open_v2(partial.c_str(), &copy, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                        nullptr) != SQLITE_OK)
        return fail(std::string("cannot be written (") + sqlite3_errmsg(copy) + ")");
    sqlite3_backup* backup = sqlite3_backup_init(copy, "main", db_, "main");
    if (!backup)
        return fail(std::string("cannot be started (") + sqlite3_errmsg(copy) + ")");
    // All pages in one step: the copy is of one moment, whatever the handset appends meanwhile.
    int rc;
    // Passing -1 copies every page in one step. A busy or locked source is retried every 20 ms,
    // with no limit on the number of tries.
    while ((rc = sqlite3_backup_step(backup, -1)) == SQLITE_BUSY || rc == SQLITE_LOCKED)
        sqlite3_sleep(20);
    // This frees the backup object; the copy's error, if any, is then read from the copy's own
    // connection.
    sqlite3_backup_finish(backup);
    if (rc != SQLITE_DONE)
        return fail(std::string("the copy failed (") + sqlite3_errmsg(copy) + ")");
    // One file on its own: no write-ahead log beside it.
    if (auto problem = exec(copy, "PRAGMA journal_mode = DELETE"))
        return fail("cannot be made self-contained (" + *problem + ")");
    std::string failure;
    // Counting the copy also proves that it holds a records table.
    const auto rows = pragmaRows(copy, "SELECT count(*) FROM records", failure);
    if (!rows || rows->size() != 1)
        return fail("holds no records table (" + failure + ")");
    const auto records =
        static_cast<std::size_t>(std::strtoull(rows->front().c_str(), nullptr, 10));
    // The copy is closed before the rename so that all of it is in the file. copy is set to null
    // so fail does not close it a second time.
    if (sqlite3_close(copy) != SQLITE_OK) {
        copy = nullptr;
        return fail("cannot be closed");
    }
    copy = nullptr;
    fs::rename(partial, destination, ec);
    if (ec)
        return fail("cannot be renamed into place (" + ec.message() + ")");
    return records;
}

Result<std::optional<Record>, RecordsError> RecordStore::latestVerifiedBurn(
    std::string_view esn, const BurnValues& values) const {
    // Newest first, so the first row whose sent values match is the latest such burn. Rows are
    // read one at a time until a match is found.
    Statement statement = prepare(db_, std::string(kColumns) +
                                           " WHERE esn = ? AND operation = ? AND outcome = ?"
                                           " ORDER BY time_ms DESC, rowid DESC");
    if (!statement)
        return error(std::string("cannot be read (") + sqlite3_errmsg(db_) + ")");
    bindText(statement.get(), 1, std::string(esn));
    bindText(statement.get(), 2, operation::kBurn);
    bindText(statement.get(), 3, outcome::kVerified);
    int rc;
    while ((rc = sqlite3_step(statement.get())) == SQLITE_ROW) {
        Record record = readRecord(statement.get());
        // sentBurnValues reads the values back out of the record's details; only an exact match of
        // all of them counts.
        if (sentBurnValues(record.details) == values)
            return std::optional<Record>(std::move(record));
    }
    if (rc != SQLITE_DONE)
        return error(std::string("cannot be read (") + sqlite3_errmsg(db_) + ")");
    return std::optional<Record>();
}

Result<std::optional<Record>, RecordsError> RecordStore::latestBurn(std::string_view esn) const {
    // rowid DESC LIMIT 1 selects the burn appended last, whatever its outcome or time stamp.
    Statement statement =
        prepare(db_, std::string(kColumns) +
                         " WHERE esn = ? AND operation = ? ORDER BY rowid DESC LIMIT 1");
    if (!statement)
        return error(std::string("cannot be read (") + sqlite3_errmsg(db_) + ")");
    bindText(statement.get(), 1, std::string(esn));
    bindText(statement.get(), 2, operation::kBurn);
    const int rc = sqlite3_step(statement.get());
    if (rc == SQLITE_ROW)
        return std::optional<Record>(readRecord(statement.get()));
    if (rc != SQLITE_DONE)
        return error(std::string("cannot be read (") + sqlite3_errmsg(db_) + ")");
    return std::optional<Record>();
}

}  // namespace amfield
