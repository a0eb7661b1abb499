// A throwaway PostgreSQL server for the tests and the benchmarks: a cluster made with Debian's
// PostgreSQL programs (initdb, pg_ctl) in a temporary folder, listening on 127.0.0.1 at a free
// port, with password logins over TCP only. Run as root (as CI runs), the server runs as the
// unprivileged user `nobody`, since PostgreSQL refuses to run as root.
//
// Two roles: `amfield_admin` (superuser; makes a database per test) and `amfield_pusher` (what a
// handset logs in as: owner of the test databases, nothing more). Their passwords are below.
//
// ctest runs every test case as a process of its own, so one cluster serves a whole test binary:
// a ctest fixture starts it (`amfield-test-postgres start STATE`) and stops it (`... stop
// STATE`), and the cases find it through the file STATE/cluster (AMFIELD_TEST_POSTGRES_STATE).
// A test binary run by hand without that variable starts a cluster of its own for the run.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace amfield::testing {

inline constexpr const char* kAdminRole = "amfield_admin";
inline constexpr const char* kAdminPassword = "admin-pass-7Qz";
inline constexpr const char* kPusherRole = "amfield_pusher";
inline constexpr const char* kPusherPassword = "pusher-pass-K3w";

struct PostgresCluster {
    std::string dataDir;  // the cluster, owned by the server's user
    std::uint16_t port = 0;

    // "host=127.0.0.1 port=P dbname=DB user=ROLE" (no password: the caller adds one or not).
    std::string conninfo(const std::string& database, const std::string& role) const;
};

// Makes and starts a cluster, with `fsync` as the server's fsync setting (off for the tests: a
// throwaway cluster needs no durability; on for the figures). The cluster, or why not.
std::optional<PostgresCluster> startPostgresCluster(bool fsync, std::string* why);
// Stops it (fast shutdown) and removes its folder.
void stopPostgresCluster(const PostgresCluster& cluster);

// The cluster written to / read from STATE/cluster.
bool saveCluster(const PostgresCluster& cluster, const std::string& stateDir);
std::optional<PostgresCluster> loadCluster(const std::string& stateDir);

// The cluster of this test run: the fixture's one when AMFIELD_TEST_POSTGRES_STATE names it,
// otherwise one started at the first call and stopped when the process exits. Nothing (with the
// reason) when no cluster could be had.
const PostgresCluster* testCluster(std::string* why);

// A fresh database owned by amfield_pusher, named after `hint` and made unique; its name, or
// nothing (with why) when it could not be made.
std::optional<std::string> createTestDatabase(const PostgresCluster& cluster,
                                              const std::string& hint, std::string* why);
// Runs `sql` on `database` as amfield_admin; the first column of each row, "|"-joined columns,
// or "error: ..." as the only row.
std::vector<std::string> adminQuery(const PostgresCluster& cluster, const std::string& database,
                                    const std::string& sql);

}  // namespace amfield::testing
