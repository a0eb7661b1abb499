/*
 * Talks to the team's PostgreSQL server through libpq to push and read records. connect opens a
 * connection and sorts a failure into NeedsPassword, LoginRefused or Unreachable. prepareTable
 * holds a transaction-scoped advisory lock while it creates or upgrades amfield_records through
 * kServerSteps, recording the version in amfield_records_schema. present and insert send whole
 * columns as binary array parameters built by BinaryArray and BinaryParameters; insert prepares
 * its statement once per connection and relies on ON CONFLICT to skip ids already stored.
 * forEachOfPlan streams rows in single-row mode and rebuilds each Record in kColumns order. Its
 * error messages name the server as user@host:port/db.
 */
#include "commissioning/RecordsServer.h"

#include <libpq-fe.h>

#include <cstdint>
#include <cstring>
#include <iterator>

namespace amfield {
namespace {

// PostgreSQL's fixed type identifiers of the parameters sent in binary form.
constexpr Oid kByteaOid = 17;
constexpr Oid kInt8Oid = 20;
constexpr Oid kInt4Oid = 23;
constexpr Oid kTextOid = 25;
// Each array type is paired with its element type in insert's choice of parameter types.
constexpr Oid kInt4ArrayOid = 1007;
constexpr Oid kTextArrayOid = 1009;
constexpr Oid kByteaArrayOid = 1001;
constexpr Oid kInt8ArrayOid = 1016;

// One key for every amfield that prepares the table, so that two of them never make it at once.
constexpr const char* kSchemaLockKey = "7231988412";

// Each step takes the table from version - 1 to version; a released step is never changed. Step 1
// holds the columns that the local records had before they said who made them; step 2 adds those.
struct ServerStep {
    // The version a step brings the table to; steps must stay in ascending order, because
    // prepareTable applies them in array order and latestSchemaVersion reads the last one.
    int version;
    const char* sql;
};
// Step 1 seeds the version row at 0, and the UPDATE after each step moves it on. Step 2's columns
// all have defaults, so rows stored at version 1 read as empty text and plan_line 0.
constexpr ServerStep kServerSteps[] = {
    {1, R"sql(
CREATE TABLE amfield_records_schema (version integer NOT NULL);
INSERT INTO amfield_records_schema (version) VALUES (0);
CREATE TABLE amfield_records (
    id text PRIMARY KEY,
    time_ms bigint NOT NULL,
    box text NOT NULL,
    port integer NOT NULL,
    esn bytea NOT NULL,
    mac text NOT NULL,
    operation text NOT NULL,
    details bytea NOT NULL,
    outcome text NOT NULL,
    alert bytea NOT NULL,
    burn_id text NOT NULL,
    pushed_at timestamptz NOT NULL DEFAULT now()
);
CREATE INDEX amfield_records_by_esn ON amfield_records (esn, time_ms);
)sql"},
    {2, R"sql(
ALTER TABLE amfield_records
    ADD COLUMN reason text NOT NULL DEFAULT '',
    ADD COLUMN handset text NOT NULL DEFAULT '',
    ADD COLUMN host bytea NOT NULL DEFAULT '',
    ADD COLUMN operator bytea NOT NULL DEFAULT '',
    ADD COLUMN version text NOT NULL DEFAULT '',
    ADD COLUMN box_mac text NOT NULL DEFAULT '',
    ADD COLUMN wifi_name bytea NOT NULL DEFAULT '',
    ADD COLUMN plan_file bytea NOT NULL DEFAULT '',
    ADD COLUMN plan_line integer NOT NULL DEFAULT 0;
CREATE INDEX amfield_records_by_plan_file ON amfield_records (plan_file);
CREATE INDEX amfield_records_by_box_mac ON amfield_records (box_mac);
)sql"},
};

// recordOf reads these columns by index 0 to 19, so their order must match it.
constexpr const char* kColumns =
    "id, time_ms, box, port, esn, mac, operation, details, outcome, alert, burn_id, reason, "
    "handset, host, operator, version, box_mac, wifi_name, plan_file, plan_line";

// unnest zips the twenty arrays element by element into rows. ON CONFLICT (id) DO NOTHING skips
// ids already held, so the affected-row count is the number newly stored.
constexpr const char* kInsert =
    "INSERT INTO amfield_records (id, time_ms, box, port, esn, mac, operation, details, outcome, "
    "alert, burn_id, reason, handset, host, operator, version, box_mac, wifi_name, plan_file, "
    "plan_line) SELECT * FROM unnest($1::text[], $2::bigint[], $3::text[], $4::integer[], "
    "$5::bytea[], $6::text[], $7::text[], $8::bytea[], $9::text[], $10::bytea[], $11::text[], "
    "$12::text[], $13::text[], $14::bytea[], $15::bytea[], $16::text[], $17::text[], "
    "$18::bytea[], $19::bytea[], $20::integer[]) ON CONFLICT (id) DO NOTHING";
// Equals the $1 to $20 of kInsert and the size of insert's types array.
constexpr int kInsertParameters = 20;

// Wrapping each PGresult in QueryResult frees it with PQclear on every return path.
struct ResultDeleter {
    void operator()(PGresult* r) const { PQclear(r); }
};
using QueryResult = std::unique_ptr<PGresult, ResultDeleter>;

// Writes the low `bytes` bytes of value, most significant first: 258 with bytes 4 gives 00 00 01
// 02.
void putBigEndian(std::string& out, std::uint64_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// The inverse of putBigEndian for up to 8 bytes: 00 00 01 02 gives 258.
std::uint64_t bigEndian(const char* data, int bytes) {
    std::uint64_t value = 0;
    for (int i = 0; i < bytes; ++i)
        value = (value << 8) | static_cast<unsigned char>(data[i]);
    return value;
}

// A one-dimensional array parameter in PostgreSQL's binary form: the number of dimensions, a
// null flag, the element type, the length and lower bound, then each element as its length and
// bytes.
class BinaryArray {
public:
    explicit BinaryArray(Oid elementType) : elementType_(elementType) {}
    // Each element is a 4-byte length and then its raw bytes, the same for text and bytea.
    void add(std::string_view bytes) {
        putBigEndian(elements_, bytes.size(), 4);
        elements_.append(bytes);
        ++count_;
    }
    // The cast keeps the two's-complement bits, so -1 goes as eight ff bytes after the length 8.
    void addInt64(std::int64_t value) {
        putBigEndian(elements_, 8, 4);
        putBigEndian(elements_, static_cast<std::uint64_t>(value), 8);
        ++count_;
    }
    void addInt32(std::int32_t value) {
        putBigEndian(elements_, 4, 4);
        putBigEndian(elements_, static_cast<std::uint32_t>(value), 4);
        ++count_;
    }
    // A one-element text array holding "ab" gives 00000001 00000000 00000019 00000001 00000001
    // then 00000002 61 62, where 0x19 is 25, the text OID. An empty array is just the first three
    // words.
    std::string bytes() const {
        std::string out;
        putBigEndian(out, count_ ? 1 : 0, 4);  // dimensions: none for an empty array
        putBigEndian(out, 0, 4);               // no nulls
        putBigEndian(out, elementType_, 4);
        if (count_) {
            putBigEndian(out, count_, 4);
            putBigEndian(out, 1, 4);  // lower bound
        }
        return out + elements_;
    }

private:
    Oid elementType_;
    std::string elements_;
    // Unsigned 32-bit, matching the 4-byte length field written in bytes().
    std::uint32_t count_ = 0;
};

// The parameters of one statement, each in binary form.
struct BinaryParameters {
    std::vector<Oid> types;
    std::vector<std::string> values;

    // types and values grow together, so index i of each describes parameter i.
    void add(Oid type, std::string value) {
        types.push_back(type);
        values.push_back(std::move(value));
    }
    // Pointers into `values`: valid while this object is unchanged.
    struct View {
        std::vector<const char*> values;
        std::vector<int> lengths;
        std::vector<int> formats;
    };
    // Format 1 marks every parameter as binary, which the encodings above need.
    View view() const {
        View v;
        for (const std::string& value : values) {
            v.values.push_back(value.data());
            v.lengths.push_back(static_cast<int>(value.size()));
            v.formats.push_back(1);
        }
        return v;
    }
};

// libpq's message on one line.
std::string oneLine(const char* message) {
    // Trailing newlines and spaces are cut, then each inner newline and the indentation after it
    // becomes "; ". For example, "FATAL:  x\nDETAIL:  y\n" becomes "FATAL:  x; DETAIL:  y".
    std::string text = message ? message : "";
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at)) {
        std::size_t end = at + 1;
        while (end < text.size() && (text[end] == ' ' || text[end] == '\t'))
            ++end;
        text.replace(at, end - at, "; ");
    }
    return text;
}

std::string serverName(const PGconn* connection) {
    const auto text = [](const char* value) { return std::string(value ? value : ""); };
    // An empty host becomes "localhost" in the name shown.
    std::string host = text(PQhost(connection));
    if (host.empty())
        host = "localhost";
    return text(PQuser(connection)) + "@" + host + ":" + text(PQport(connection)) + "/" +
           text(PQdb(connection));
}

// Uses the reported length, so binary values holding zero bytes are kept whole.
std::string cell(const PGresult* result, int row, int column) {
    return std::string(PQgetvalue(result, row, column),
                       static_cast<std::size_t>(PQgetlength(result, row, column)));
}

// Reads the value as int4 or int8 by its length and sign-extends int4: ff ff ff fe gives -2. Any
// other length, such as 0, gives 0.
std::int64_t integerCell(const PGresult* result, int row, int column) {
    const int length = PQgetlength(result, row, column);
    if (length != 4 && length != 8)
        return 0;
    const std::uint64_t value = bigEndian(PQgetvalue(result, row, column), length);
    return length == 4 ? static_cast<std::int32_t>(value) : static_cast<std::int64_t>(value);
}

// A row of kColumns, fetched in binary form.
Record recordOf(const PGresult* result, int row) {
    // The result must have been fetched in binary form with the columns in kColumns order.
    Record r;
    r.id = cell(result, row, 0);
    r.timeMs = integerCell(result, row, 1);
    r.box = cell(result, row, 2);
    r.port = static_cast<int>(integerCell(result, row, 3));
    r.esn = cell(result, row, 4);
    r.mac = cell(result, row, 5);
    r.operation = cell(result, row, 6);
    r.details = cell(result, row, 7);
    r.outcome = cell(result, row, 8);
    r.alert = cell(result, row, 9);
    r.burnId = cell(result, row, 10);
    r.reason = cell(result, row, 11);
    r.handset = cell(result, row, 12);
    r.host = cell(result, row, 13);
    r.operatorName = cell(result, row, 14);
    r.version = cell(result, row, 15);
    r.boxMac = cell(result, row, 16);
    r.wifiName = cell(result, row, 17);
    r.planFile = cell(result, row, 18);
    r.planLine = static_cast<int>(integerCell(result, row, 19));
    return r;
}

}  // namespace

Result<std::unique_ptr<RecordsServer>, ServerError> RecordsServer::connect(
    const std::string& conninfo, const std::optional<std::string>& password) {
    // Defaults before the connection string (which may change them), the password after it.
    std::vector<const char*> keywords = {"connect_timeout", "fallback_application_name", "dbname"};
    std::vector<const char*> values = {"10", "amfield", conninfo.c_str()};
    if (password) {
        keywords.push_back("password");
        values.push_back(password->c_str());
    }
    // libpq needs both arrays to end with a null pointer.
    keywords.push_back(nullptr);
    values.push_back(nullptr);
    // The final 1 tells libpq to read the dbname value as a connection string or URI; later
    // keywords then override earlier ones, which is why the defaults come first.
    PGconn* connection = PQconnectdbParams(keywords.data(), values.data(), 1);
    if (!connection)
        return ServerError{ServerError::Kind::Unreachable, "server: out of memory"};
    // Taken before PQfinish, which would free the connection it reads from.
    const std::string name = serverName(connection);
    if (PQstatus(connection) != CONNECTION_OK) {
        const std::string why = oneLine(PQerrorMessage(connection));
        ServerError error;
        // Checked first, so a missing password gives NeedsPassword, which lets push ask for one
        // and retry. Other messages that contain FATAL count as a refused login; the rest count as
        // unreachable.
        if (PQconnectionNeedsPassword(connection)) {
            error = {ServerError::Kind::NeedsPassword,
                     "server " + name + ": needs a password (" + why + ")"};
        } else if (why.find("FATAL") != std::string::npos) {
            error = {ServerError::Kind::LoginRefused,
                     "server " + name + ": refused the login (" + why + ")"};
        } else {
            error = {ServerError::Kind::Unreachable,
                     "server " + name + ": cannot be reached (" + why + ")"};
        }
        PQfinish(connection);
        return error;
    }
    // The RecordsServer takes ownership of the connection, and its destructor calls PQfinish.
    return std::unique_ptr<RecordsServer>(new RecordsServer(connection, name));
}

RecordsServer::RecordsServer(pg_conn* connection, std::string name)
    : connection_(connection), name_(std::move(name)) {}

RecordsServer::~RecordsServer() {
    PQfinish(connection_);
}

// Reads the last step; with the steps shown, this is 2.
int RecordsServer::latestSchemaVersion() {
    return std::end(kServerSteps)[-1].version;
}

ServerError RecordsServer::failure(const std::string& what, ServerError::Kind kind) const {
    return ServerError{kind, "server " + name_ + ": " + what};
}

// Runs in a single transaction: any failure rolls back every step taken so far. The advisory lock
// is released at commit or rollback, so a second amfield waits on it, then finds the tables
// already made.
std::optional<ServerError> RecordsServer::prepareTable(int version) {
    // PQexec runs all the statements of a step's text in one call.
    const auto run = [this](const char* sql) -> std::optional<std::string> {
        QueryResult result(PQexec(connection_, sql));
        const auto status = PQresultStatus(result.get());
        if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK)
            return std::nullopt;
        return oneLine(PQerrorMessage(connection_));
    };
    // Rolls back before returning, so the connection does not stay inside a failed transaction.
    const auto fail = [&](const std::string& what, ServerError::Kind kind) {
        run("ROLLBACK");
        return failure(what, kind);
    };
    if (auto problem = run("BEGIN"))
        return failure("cannot begin (" + *problem + ")");
    {
        // The key goes as text and the server casts it to bigint.
        const char* key[] = {kSchemaLockKey};
        QueryResult locked(PQexecParams(connection_, "SELECT pg_advisory_xact_lock($1::bigint)", 1,
                                        nullptr, key, nullptr, nullptr, 0));
        if (PQresultStatus(locked.get()) != PGRES_TUPLES_OK)
            return fail(
                "cannot take the table's lock (" + oneLine(PQerrorMessage(connection_)) + ")",
                ServerError::Kind::Failed);
    }
    // to_regclass gives NULL for a missing table rather than raising an error, so this works
    // whether or not the tables exist. The booleans come back as text "t" or "f".
    QueryResult tables(PQexec(connection_,
                              "SELECT to_regclass('amfield_records_schema') IS NOT NULL, "
                              "to_regclass('amfield_records') IS NOT NULL"));
    if (PQresultStatus(tables.get()) != PGRES_TUPLES_OK || PQntuples(tables.get()) != 1)
        return fail("cannot look for the table (" + oneLine(PQerrorMessage(connection_)) + ")",
                    ServerError::Kind::Failed);
    const bool hasSchema = cell(tables.get(), 0, 0) == "t";
    const bool hasRecords = cell(tables.get(), 0, 1) == "t";
    int current = 0;
    // Both tables or neither; anything else is refused as incompatible before any change.
    if (hasSchema != hasRecords) {
        return fail(hasRecords ? "holds a table amfield_records that amfield did not make"
                               : "holds amfield_records_schema without amfield_records",
                    ServerError::Kind::Incompatible);
    }
    if (hasSchema) {
        QueryResult found(PQexec(connection_, "SELECT max(version) FROM amfield_records_schema"));
        if (PQresultStatus(found.get()) != PGRES_TUPLES_OK || PQntuples(found.get()) != 1 ||
            PQgetisnull(found.get(), 0, 0))
            return fail("the version of table amfield_records cannot be read (" +
                            oneLine(PQerrorMessage(connection_)) + ")",
                        ServerError::Kind::Incompatible);
        current = std::atoi(PQgetvalue(found.get(), 0, 0));
    }
    // A newer table is refused before any change, so an older amfield never writes to it.
    if (current > latestSchemaVersion()) {
        return fail("table amfield_records is of a newer amfield (version " +
                        std::to_string(current) + ", this one knows up to " +
                        std::to_string(latestSchemaVersion()) + ")",
                    ServerError::Kind::Incompatible);
    }
    // Only steps above current and up to version run: current 1 runs step 2; current 0 runs both
    // steps; current 2 runs none and only commits.
    for (const ServerStep& step : kServerSteps) {
        if (step.version <= current || step.version > version)
            continue;
        std::optional<std::string> problem = run(step.sql);
        if (!problem) {
            const std::string number = std::to_string(step.version);
            const char* value[] = {number.c_str()};
            QueryResult set(PQexecParams(connection_,
                                         "UPDATE amfield_records_schema SET version = $1::integer",
                                         1, nullptr, value, nullptr, nullptr, 0));
            if (PQresultStatus(set.get()) != PGRES_COMMAND_OK)
                problem = oneLine(PQerrorMessage(connection_));
        }
        // Failed when building from nothing, Incompatible when an existing table could not be
        // upgraded.
        if (problem) {
            return fail("table amfield_records cannot be brought to version " +
                            std::to_string(step.version) + " (" + *problem + ")",
                        current == 0 ? ServerError::Kind::Failed : ServerError::Kind::Incompatible);
        }
    }
    if (auto problem = run("COMMIT"))
        return fail("cannot commit the table (" + *problem + ")", ServerError::Kind::Failed);
    return std::nullopt;
}

// Asks about all ids in one statement and returns only those the server holds; an empty list sends
// no query.
Result<std::unordered_set<std::string>, ServerError> RecordsServer::present(
    const std::vector<std::string>& ids) {
    std::unordered_set<std::string> found;
    if (ids.empty())
        return found;
    BinaryArray array(kTextOid);
    for (const std::string& id : ids)
        array.add(id);
    BinaryParameters parameters;
    parameters.add(kTextArrayOid, array.bytes());
    const auto v = parameters.view();
    QueryResult result(PQexecParams(
        connection_, "SELECT id FROM amfield_records WHERE id = ANY($1::text[])", 1,
        parameters.types.data(), v.values.data(), v.lengths.data(), v.formats.data(), 1));
    if (PQresultStatus(result.get()) != PGRES_TUPLES_OK)
        return failure("cannot read the records held (" + oneLine(PQerrorMessage(connection_)) +
                       ")");
    for (int row = 0; row < PQntuples(result.get()); ++row)
        found.insert(cell(result.get(), row, 0));
    return found;
}

// The statement is prepared once per RecordsServer under "amfield_insert", and insertPrepared_
// skips it after that. Record k goes to element k of all twenty column arrays.
Result<std::size_t, ServerError> RecordsServer::insert(const std::vector<Record>& records) {
    if (records.empty())
        return std::size_t{0};
    if (!insertPrepared_) {
        QueryResult prepared(
            PQprepare(connection_, "amfield_insert", kInsert, kInsertParameters, nullptr));
        if (PQresultStatus(prepared.get()) != PGRES_COMMAND_OK)
            return failure("table amfield_records does not take records (" +
                               oneLine(PQerrorMessage(connection_)) + ")",
                           ServerError::Kind::Incompatible);
        insertPrepared_ = true;
    }
    // In the order of kInsert's $1 to $20.
    const Oid types[kInsertParameters] = {kTextOid, kInt8Oid, kTextOid,  kInt4Oid,  kByteaOid,
                                          kTextOid, kTextOid, kByteaOid, kTextOid,  kByteaOid,
                                          kTextOid, kTextOid, kTextOid,  kByteaOid, kByteaOid,
                                          kTextOid, kTextOid, kByteaOid, kByteaOid, kInt4Oid};
    std::vector<BinaryArray> columns;
    for (Oid type : types)
        columns.emplace_back(type);
    for (const Record& r : records) {
        columns[0].add(r.id);
        columns[1].addInt64(r.timeMs);
        columns[2].add(r.box);
        columns[3].addInt32(r.port);
        columns[4].add(r.esn);
        columns[5].add(r.mac);
        columns[6].add(r.operation);
        columns[7].add(r.details);
        columns[8].add(r.outcome);
        columns[9].add(r.alert);
        columns[10].add(r.burnId);
        columns[11].add(r.reason);
        columns[12].add(r.handset);
        columns[13].add(r.host);
        columns[14].add(r.operatorName);
        columns[15].add(r.version);
        columns[16].add(r.boxMac);
        columns[17].add(r.wifiName);
        columns[18].add(r.planFile);
        columns[19].addInt32(r.planLine);
    }
    BinaryParameters parameters;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const Oid type = types[i];
        // Only four element types occur, so the last branch gives int4 arrays for kInt4Oid.
        const Oid arrayType = type == kTextOid    ? kTextArrayOid
                              : type == kByteaOid ? kByteaArrayOid
                              : type == kInt8Oid  ? kInt8ArrayOid
                                                  : kInt4ArrayOid;
        parameters.add(arrayType, columns[i].bytes());
    }
    const auto v = parameters.view();
    QueryResult result(PQexecPrepared(connection_, "amfield_insert", kInsertParameters,
                                      v.values.data(), v.lengths.data(), v.formats.data(), 0));
    if (PQresultStatus(result.get()) != PGRES_COMMAND_OK)
        return failure("the records could not be stored (" + oneLine(PQerrorMessage(connection_)) +
                       ")");
    return static_cast<std::size_t>(std::strtoull(PQcmdTuples(result.get()), nullptr, 10));
}

// Two passes. The first visits rows whose esn is among esns or whose plan_file is planFile.
// boxMacsAfterFirstPass is called after that pass, so it can use what visit saw. The second pass
// then visits rows with those box_mac values, leaving out the first pass's rows so that none is
// visited twice. The return value is the total for both passes.
Result<std::size_t, ServerError> RecordsServer::forEachOfPlan(
    const std::vector<std::string>& esns, const std::string& planFile,
    const std::function<std::vector<std::string>()>& boxMacsAfterFirstPass,
    const std::function<void(const Record&)>& visit) {
    BinaryArray esnArray(kByteaOid);
    for (const std::string& esn : esns)
        esnArray.add(esn);
    std::size_t visited = 0;
    // Streams the rows one at a time rather than holding them all in memory.
    const auto stream = [&](const std::string& sql,
                            const BinaryParameters& parameters) -> std::optional<ServerError> {
        const auto v = parameters.view();
        // Single-row mode must be set right after sending: each row then arrives as its own
        // PGRES_SINGLE_TUPLE result, and a final PGRES_TUPLES_OK result follows.
        if (!PQsendQueryParams(connection_, sql.c_str(), static_cast<int>(v.values.size()),
                               parameters.types.data(), v.values.data(), v.lengths.data(),
                               v.formats.data(), 1) ||
            !PQsetSingleRowMode(connection_)) {
            return failure("cannot read the records (" + oneLine(PQerrorMessage(connection_)) +
                           ")");
        }
        std::optional<ServerError> problem;
        // Drains every result until null, even after an error, because the connection cannot take
        // another query until it does; only the first error is kept.
        while (PGresult* raw = PQgetResult(connection_)) {
            QueryResult result(raw);
            const auto status = PQresultStatus(raw);
            if (status == PGRES_SINGLE_TUPLE) {
                visit(recordOf(raw, 0));
                ++visited;
            } else if (status != PGRES_TUPLES_OK && !problem) {
                problem =
                    failure("cannot read the records (" + oneLine(PQresultErrorMessage(raw)) + ")");
            }
        }
        return problem;
    };
    BinaryParameters first;
    first.add(kByteaArrayOid, esnArray.bytes());
    first.add(kByteaOid, planFile);
    if (auto problem = stream(std::string("SELECT ") + kColumns +
                                  " FROM amfield_records WHERE esn = ANY($1::bytea[]) OR "
                                  "plan_file = $2::bytea",
                              first))
        return *problem;
    const std::vector<std::string> macs = boxMacsAfterFirstPass();
    // With no box MACs, the second query is never sent.
    if (macs.empty())
        return visited;
    BinaryArray macArray(kTextOid);
    for (const std::string& mac : macs)
        macArray.add(mac);
    // Copying first sends $1 and $2 again, so the second query can leave out the rows they
    // matched; $3 is the MAC array.
    BinaryParameters second = first;
    second.add(kTextArrayOid, macArray.bytes());
    if (auto problem = stream(std::string("SELECT ") + kColumns +
                                  " FROM amfield_records WHERE box_mac = ANY($3::text[]) AND NOT "
                                  "(esn = ANY($1::bytea[]) OR plan_file = $2::bytea)",
                              second))
        return *problem;
    return visited;
}

}  // namespace amfield
