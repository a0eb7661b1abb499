/*
 * Reads a handset's records file straight through SQLite, opening a fresh connection for each
 * query. eachRow opens the existing file, prepares one statement, binds at most one integer
 * parameter, and hands every result row to a callback, returning the SQLite message on any
 * failure. Each public reader builds on it, collecting rows into a vector or one number and
 * passing eachRow's error through as the Result's failure. No connection is held between calls, so
 * each reader sees the file as it stands at that moment, including whatever a killed handset left
 * behind.
 */
#include "tests/reliability/RecordsOnDisk.h"

#include <sqlite3.h>

#include <functional>
#include <memory>

#include "commissioning/BurnRecord.h"
#include "commissioning/Record.h"

namespace amfield::testing {
namespace {

// One deleter for both handle kinds, so every early return in eachRow still finalizes the
// statement and closes the database.
struct Closer {
    void operator()(sqlite3* db) const { sqlite3_close(db); }
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Database = std::unique_ptr<sqlite3, Closer>;
using Statement = std::unique_ptr<sqlite3_stmt, Closer>;

// SQLite gives a null pointer for a NULL column; mapping it to an empty string keeps std::string
// from being built from null.
std::string columnText(sqlite3_stmt* s, int column) {
    const auto* text = sqlite3_column_text(s, column);
    return text ? reinterpret_cast<const char*>(text) : "";
}

// Runs `sql` on the existing file at `path`, calling `row` for each row; the error, if any.
std::optional<std::string> eachRow(const std::string& path, const std::string& sql,
                                   const std::function<void(sqlite3_stmt*)>& row,
                                   std::int64_t parameter = 0) {
    sqlite3* raw = nullptr;
    // Read-write without create: a missing file is an error, and a reader of a WAL file needs
    // to write its shared-memory index.
    const int opened = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr);
    // Owned before the result is checked, because sqlite3_open_v2 can hand back a handle even when
    // it fails, and that handle must still be closed; the error message is read from it first.
    Database db(raw);
    if (opened != SQLITE_OK)
        return path + ": " + sqlite3_errmsg(raw);
    // The handset may still hold a lock; waiting up to 5000 ms lets a check get through rather
    // than fail at once with SQLITE_BUSY.
    sqlite3_busy_timeout(db.get(), 5000);
    sqlite3_stmt* rawStatement = nullptr;
    if (sqlite3_prepare_v2(db.get(), sql.c_str(), -1, &rawStatement, nullptr) != SQLITE_OK)
        return path + ": " + sqlite3_errmsg(db.get());
    Statement statement(rawStatement);
    // Binds only when the SQL has a placeholder, so callers without one never touch the default 0;
    // only placeholder 1 is bound.
    if (sql.find('?') != std::string::npos)
        sqlite3_bind_int64(statement.get(), 1, parameter);
    int rc;
    while ((rc = sqlite3_step(statement.get())) == SQLITE_ROW)
        row(statement.get());
    // Any step result other than SQLITE_ROW ends the loop; anything but SQLITE_DONE is reported,
    // and rows already delivered stay in the caller's collection.
    if (rc != SQLITE_DONE)
        return path + ": " + sqlite3_errmsg(db.get());
    return std::nullopt;
}

// Keeps the first column of the last row, or 0 when there is none; the count and coalesce queries
// below always yield exactly one row.
Result<std::int64_t, std::string> singleNumber(const std::string& path, const std::string& sql) {
    std::int64_t value = 0;
    if (auto error =
            eachRow(path, sql, [&](sqlite3_stmt* s) { value = sqlite3_column_int64(s, 0); }))
        return *error;
    return value;
}

}  // namespace

// integrity_check yields one row per problem or a single "ok"; rows are joined with "; ", and an
// open or run failure replaces the result with its error text.
std::string integrityCheck(const std::string& path) {
    std::string found;
    auto error = eachRow(path, "PRAGMA integrity_check", [&](sqlite3_stmt* s) {
        found += (found.empty() ? "" : "; ") + columnText(s, 0);
    });
    return error ? *error : found;
}

Result<std::int64_t, std::string> recordCount(const std::string& path) {
    return singleNumber(path, "SELECT count(*) FROM records");
}

Result<std::int64_t, std::string> lastRowid(const std::string& path) {
    // coalesce turns the NULL max of an empty table into 0, so passing this to burnsAfter before a
    // run selects only burns appended later.
    return singleNumber(path, "SELECT coalesce(max(rowid), 0) FROM records");
}

Result<std::vector<StoredBurn>, std::string> burnsAfter(const std::string& path,
                                                        std::int64_t afterRowid) {
    std::vector<StoredBurn> burns;
    // The operation name is spliced in as a literal while the rowid goes in as the bound
    // parameter; ORDER BY rowid gives appending order.
    const std::string sql =
        "SELECT rowid, esn, outcome, details, alert FROM records WHERE operation = '" +
        std::string(operation::kBurn) + "' AND rowid > ? ORDER BY rowid";
    auto error = eachRow(
        path, sql,
        [&](sqlite3_stmt* s) {
            // The details column is turned into the sent values by sentBurnValues before being
            // stored.
            burns.push_back(StoredBurn{sqlite3_column_int64(s, 0), columnText(s, 1),
                                       columnText(s, 2), sentBurnValues(columnText(s, 3)),
                                       columnText(s, 4)});
        },
        afterRowid);
    if (error)
        return *error;
    return burns;
}

Result<std::vector<StoredOutcome>, std::string> burnOutcomes(const std::string& path) {
    std::vector<StoredOutcome> outcomes;
    // Succeeded records are dropped in SQL since they do not end a burn; the query has no
    // placeholder, so eachRow binds nothing.
    const std::string sql = std::string("SELECT rowid, esn, operation, outcome, burn_id, alert ") +
                            "FROM records WHERE operation IN ('" + operation::kBurn + "', '" +
                            operation::kVerify + "') AND outcome != '" + outcome::kSucceeded +
                            "' ORDER BY rowid";
    auto error = eachRow(path, sql, [&](sqlite3_stmt* s) {
        outcomes.push_back(StoredOutcome{sqlite3_column_int64(s, 0), columnText(s, 1),
                                         columnText(s, 2), columnText(s, 3), columnText(s, 4),
                                         columnText(s, 5)});
    });
    if (error)
        return *error;
    return outcomes;
}

// Lets a checker compare ids from before and after a run to see that earlier records remain, in
// order.
Result<std::vector<std::string>, std::string> recordIds(const std::string& path) {
    std::vector<std::string> ids;
    if (auto error = eachRow(path, "SELECT id FROM records ORDER BY rowid",
                             [&](sqlite3_stmt* s) { ids.push_back(columnText(s, 0)); }))
        return *error;
    return ids;
}

}  // namespace amfield::testing
