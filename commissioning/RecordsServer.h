// The team's records on a PostgreSQL server: one table, amfield_records, that every handset pushes
// its records into, each record once (its id is the key), and that the site report reads.
//
// The table is versioned like the local records (a list of steps, each from version N to N+1; the
// version in the one-row table amfield_records_schema) and is made or brought up to date by
// prepareTable(), under an advisory lock so that two handsets pushing at once do not both make it.
// The texts that amfield makes itself (id, box, mac, operation, outcome, burn_id, reason, handset,
// version, box_mac) are `text`; every text that comes from an AM, the operator, the system or a
// file (esn, details, alert, host, operator, wifi_name, plan_file) is `bytea`, so that it arrives
// byte for byte, NUL bytes and text that is not UTF-8 included, which `text` would refuse.
//
// Every statement is parameterised: no record text is ever part of the SQL. Failures are values
// whose message names the server (user@host:port/database), never the password. One thread at a
// time.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "commissioning/Record.h"
#include "protocol/Result.h"

struct pg_conn;

namespace amfield {

struct ServerError {
    enum class Kind {
        Unreachable,    // no connection (server down, wrong host or port)
        NeedsPassword,  // the server asks for a password and none was given
        LoginRefused,   // wrong password, unknown role or database
        Incompatible,   // a table amfield cannot use (another program's, or a newer amfield's)
        Failed,         // a statement failed (rights, the connection lost meanwhile ...)
    };
    Kind kind = Kind::Failed;
    std::string message;  // names the server
};

class RecordsServer {
public:
    // Connects with a libpq connection string or postgresql:// URI (the PG* environment variables
    // and ~/.pgpass apply as for psql); `password`, when given, is used instead of any in them.
    static Result<std::unique_ptr<RecordsServer>, ServerError> connect(
        const std::string& conninfo, const std::optional<std::string>& password = std::nullopt);
    ~RecordsServer();
    RecordsServer(const RecordsServer&) = delete;
    RecordsServer& operator=(const RecordsServer&) = delete;

    // user@host:port/database, without the password.
    const std::string& name() const { return name_; }

    // The newest version of the server table that this program knows.
    static int latestSchemaVersion();
    // Makes the table when it is missing and brings it to `version` (the latest by default; a
    // lower one is for tests of older tables). Fails when the table is not amfield's, is of a
    // newer version, or cannot be changed (the role's rights).
    std::optional<ServerError> prepareTable(int version = latestSchemaVersion());

    // Which of `ids` the server holds.
    Result<std::unordered_set<std::string>, ServerError> present(
        const std::vector<std::string>& ids);
    // Stores the records in one statement (all or none); those whose id the server holds already
    // are left as they are. The number stored.
    Result<std::size_t, ServerError> insert(const std::vector<Record>& records);

    // The records whose ESN is one of `esns` or whose plan file is `planFile`, then (a second
    // pass) those made on a box whose MAC is one of `boxMacs` that the first pass did not give;
    // `visit` sees each once. The number visited.
    Result<std::size_t, ServerError> forEachOfPlan(
        const std::vector<std::string>& esns, const std::string& planFile,
        const std::function<std::vector<std::string>()>& boxMacsAfterFirstPass,
        const std::function<void(const Record&)>& visit);

private:
    RecordsServer(pg_conn* connection, std::string name);
    ServerError failure(const std::string& what,
                        ServerError::Kind kind = ServerError::Kind::Failed) const;

    pg_conn* connection_;
    std::string name_;
    bool insertPrepared_ = false;
};

}  // namespace amfield
