/*
 * Makes, starts and stops throwaway PostgreSQL clusters by running initdb and pg_ctl as child
 * processes, which drop to an unprivileged user when this process is root, and talks to a cluster
 * through libpq as the admin role. startPostgresCluster builds a temporary folder holding the data
 * directory, the log and a password file, initialises the cluster, starts it on a probed loopback
 * port and then creates the pusher role. stopPostgresCluster finds that folder again as the parent
 * of dataDir. testCluster keeps one cluster per process in function statics, either read from the
 * state file that saveCluster writes or started at the first call. createTestDatabase and
 * adminQuery open a new admin connection on each call.
 */
#include "tests/support/PostgresCluster.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <libpq-fe.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>
#include <vector>

namespace amfield::testing {
namespace {

namespace fs = std::filesystem;

// Debian installs each major version's programs under /usr/lib/postgresql/VERSION/bin; the newest
// found is used.
std::string postgresBin() {
    // The environment variable wins and is used as given, without checking for initdb there.
    if (const char* given = std::getenv("AMFIELD_POSTGRES_BIN"))
        return given;
    std::vector<fs::path> found;
    std::error_code ec;
    // The error_code overload means a missing /usr/lib/postgresql gives an empty loop instead of
    // throwing.
    for (const auto& entry : fs::directory_iterator("/usr/lib/postgresql", ec)) {
        if (fs::exists(entry.path() / "bin" / "initdb", ec))
            found.push_back(entry.path() / "bin");
    }
    if (found.empty())
        return {};
    // Sorts numerically by the version folder's name, so "16" comes after "9.6" (atoi gives 16 and
    // 9). A name that is not a number counts as 0.
    std::sort(found.begin(), found.end(), [](const fs::path& a, const fs::path& b) {
        return std::atoi(a.parent_path().filename().c_str()) <
               std::atoi(b.parent_path().filename().c_str());
    });
    return found.back().string();
}

// Whom the server runs as when this process is root.
std::optional<std::pair<uid_t, gid_t>> serverUser() {
    // When this process is not root, there is no user to switch to and the children keep this
    // process's user.
    if (::geteuid() != 0)
        return std::nullopt;
    const passwd* user = ::getpwnam("nobody");
    // Without a "nobody" entry in the user database, fixed ids are used.
    if (!user)
        return std::pair<uid_t, gid_t>{65534, 65534};
    return std::pair<uid_t, gid_t>{user->pw_uid, user->pw_gid};
}

// Runs the program as the server's user, its output appended to `log`; its exit status, or -1.
// Bounded: killed after `seconds`.
int runAsServerUser(const std::vector<std::string>& argv, const std::string& log,
                    double seconds = 120) {
    const auto user = serverUser();
    const pid_t child = ::fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        // This branch runs in the child. Output and errors are appended, so every run shares one
        // log. If the open fails, the child keeps the output it inherited.
        const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (out >= 0) {
            ::dup2(out, STDOUT_FILENO);
            ::dup2(out, STDERR_FILENO);
        }
        // Standard input comes from /dev/null, so the program reads end-of-file instead of the
        // test's input.
        const int in = ::open("/dev/null", O_RDONLY);
        if (in >= 0)
            ::dup2(in, STDIN_FILENO);
        // Groups are dropped before the user id changes, since after setuid to an unprivileged
        // user the group could no longer be changed. Any failure exits with 126, which the parent
        // returns.
        if (user && (::setgroups(0, nullptr) != 0 || ::setgid(user->second) != 0 ||
                     ::setuid(user->first) != 0))
            ::_exit(126);
        // execv does no PATH search, so argv[0] must be a full path. A failed exec exits with 127.
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    // Polls with WNOHANG every 20 ms so that the deadline can be enforced. Past the deadline, the
    // child is killed and reaped, and the result is -1.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    int status = 0;
    for (;;) {
        const pid_t done = ::waitpid(child, &status, WNOHANG);
        if (done == child)
            break;
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // A child ended by a signal gives -1; otherwise its exit code is returned.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void giveToServerUser(const fs::path& path) {
    // Acts only when running as root; the chown result is discarded.
    if (const auto user = serverUser()) [[maybe_unused]]
        const int ignored = ::chown(path.c_str(), user->first, user->second);
}

// Binding to port 0 makes the kernel choose a free port, read back with getsockname. The socket is
// then closed, so the port is only free for now. Gives 0 on any failure.
std::uint16_t freeLoopbackPort() {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    if (s < 0)
        return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    std::uint16_t port = 0;
    if (::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(s);
    return port;
}

struct ConnectionDeleter {
    void operator()(PGconn* c) const { PQfinish(c); }
};
using Connection = std::unique_ptr<PGconn, ConnectionDeleter>;

Connection adminConnection(const PostgresCluster& cluster, const std::string& database) {
    // The password is appended here, since conninfo() leaves it out.
    const std::string conninfo =
        cluster.conninfo(database, kAdminRole) + " password=" + kAdminPassword;
    return Connection(PQconnectdb(conninfo.c_str()));
}

std::string logTail(const std::string& log) {
    std::ifstream in(log);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Keeps the last 2000 characters for error messages; a missing log gives an empty string.
    return text.size() > 2000 ? text.substr(text.size() - 2000) : text;
}

}  // namespace

std::string PostgresCluster::conninfo(const std::string& database, const std::string& role) const {
    return "host=127.0.0.1 port=" + std::to_string(port) + " dbname=" + database + " user=" + role;
}

std::optional<PostgresCluster> startPostgresCluster(bool fsync, std::string* why) {
    // Stores the reason when `why` is non-null and yields nullopt, which converts to the
    // function's empty result.
    const auto fail = [why](const std::string& reason) {
        if (why)
            *why = reason;
        return std::nullopt;
    };
    const std::string bin = postgresBin();
    if (bin.empty())
        return fail("no PostgreSQL server programs under /usr/lib/postgresql (Debian: postgresql)");
    // mkdtemp rewrites the trailing X characters of `base` in place with a unique name.
    char base[] = "/tmp/amfield-postgres-XXXXXX";
    if (!::mkdtemp(base))
        return fail("no temporary folder");
    const fs::path folder = base;
    // The folder goes to the server's user so that initdb can create the data directory there and
    // the server can place its socket there (-k).
    giveToServerUser(folder);
    const std::string log = (folder / "log").string();
    const std::string passwordFile = (folder / "password").string();
    std::ofstream(passwordFile) << kAdminPassword << "\n";
    giveToServerUser(passwordFile);
    giveToServerUser(log);
    // The log does not exist before this open creates it, so the earlier giveToServerUser has no
    // effect and the one after it hands over the file. The child appends to it after switching
    // users.
    std::ofstream(log, std::ios::app).flush();
    giveToServerUser(log);

    PostgresCluster cluster;
    cluster.dataDir = (folder / "data").string();
    // The admin role becomes the bootstrap superuser with its password taken from the file. Local
    // socket logins are trusted and TCP logins need a SCRAM password; --no-sync skips flushing to
    // disk.
    if (runAsServerUser({bin + "/initdb", "-D", cluster.dataDir, "-U", kAdminRole,
                         "--pwfile=" + passwordFile, "--auth-local=trust",
                         "--auth-host=scram-sha-256", "-E", "UTF8", "--no-locale", "--no-sync"},
                        log) != 0) {
        // The tail is read before the folder, and the log with it, is removed.
        const std::string tail = logTail(log);
        fs::remove_all(folder);
        return fail("initdb failed: " + tail);
    }
    // A port that was free a moment ago may be taken by the time the server binds it: a few tries.
    bool started = false;
    // Up to 3 tries, each with a freshly probed port. pg_ctl -w waits until the server accepts
    // connections, for at most 60 s.
    for (int attempt = 0; attempt < 3 && !started; ++attempt) {
        cluster.port = freeLoopbackPort();
        const std::string settings =
            "-c listen_addresses=127.0.0.1 -p " + std::to_string(cluster.port) + " -k " +
            folder.string() + " -c fsync=" + (fsync ? "on" : "off") + " -c max_connections=60";
        started = runAsServerUser({bin + "/pg_ctl", "-D", cluster.dataDir, "-l", log, "-w", "-t",
                                   "60", "-o", settings, "start"},
                                  log) == 0;
    }
    if (!started) {
        const std::string tail = logTail(log);
        fs::remove_all(folder);
        return fail("the server did not start: " + tail);
    }
    // Connects to the default "postgres" database over TCP with the admin password, then creates
    // the pusher role with LOGIN and its password.
    Connection admin = adminConnection(cluster, "postgres");
    const std::string create =
        std::string("CREATE ROLE ") + kPusherRole + " LOGIN PASSWORD '" + kPusherPassword + "'";
    PGresult* made = PQexec(admin.get(), create.c_str());
    const bool roleMade = PQresultStatus(made) == PGRES_COMMAND_OK;
    // The error text is copied before PQclear. On failure, the running cluster is stopped and its
    // folder removed.
    const std::string problem = PQerrorMessage(admin.get());
    PQclear(made);
    if (!roleMade) {
        stopPostgresCluster(cluster);
        return fail("the role could not be made: " + problem);
    }
    return cluster;
}

void stopPostgresCluster(const PostgresCluster& cluster) {
    // The folder is taken as dataDir's parent, which is where startPostgresCluster put the data
    // directory.
    const fs::path folder = fs::path(cluster.dataDir).parent_path();
    const std::string bin = postgresBin();
    // Without server programs, pg_ctl cannot run and only the folder is removed.
    if (!bin.empty())
        runAsServerUser({bin + "/pg_ctl", "-D", cluster.dataDir, "-m", "fast", "-w", "stop"},
                        (folder / "log").string(), 60);
    std::error_code ec;
    fs::remove_all(folder, ec);
}

bool saveCluster(const PostgresCluster& cluster, const std::string& stateDir) {
    std::error_code ec;
    fs::create_directories(stateDir, ec);
    std::ofstream out(fs::path(stateDir) / "cluster");
    // The port goes on the first line and the data directory on the second, in the order
    // loadCluster reads them back.
    out << cluster.port << "\n" << cluster.dataDir << "\n";
    // False when the file could not be opened or written.
    return static_cast<bool>(out);
}

std::optional<PostgresCluster> loadCluster(const std::string& stateDir) {
    std::ifstream in(fs::path(stateDir) / "cluster");
    PostgresCluster cluster;
    // A missing file, an unreadable entry or port 0 gives nothing.
    if (!(in >> cluster.port >> cluster.dataDir) || cluster.port == 0)
        return std::nullopt;
    return cluster;
}

const PostgresCluster* testCluster(std::string* why) {
    // The first call decides the result. Later calls return the same cluster, or the same failure,
    // without trying again.
    static std::optional<PostgresCluster> cluster;
    static std::string failure;
    static bool tried = false;
    if (!tried) {
        tried = true;
        // With a non-empty state variable, the fixture's cluster is used and never stopped here.
        // Otherwise a cluster with fsync off is started and stopped at process exit.
        if (const char* state = std::getenv("AMFIELD_TEST_POSTGRES_STATE"); state && *state) {
            cluster = loadCluster(state);
            if (!cluster)
                failure = std::string("no cluster described in ") + state + "/cluster";
        } else {
            cluster = startPostgresCluster(false, &failure);
            if (cluster)
                std::atexit([] { stopPostgresCluster(*cluster); });
        }
    }
    if (!cluster && why)
        *why = failure;
    // Points into the static optional, so the pointer stays valid for the rest of the process.
    return cluster ? &*cluster : nullptr;
}

std::optional<std::string> createTestDatabase(const PostgresCluster& cluster,
                                              const std::string& hint, std::string* why) {
    // The counter and the process id make names unique across calls and processes. Only letters
    // and digits of the hint are kept, lower-cased, until the name reaches 40 characters. For
    // example, hint "My Test-1" with pid 4321 on the first call gives "t_mytest1_4321_0".
    static std::atomic<int> next{0};
    std::string name = "t_";
    for (char c : hint) {
        if (name.size() >= 40)
            break;
        if (std::isalnum(static_cast<unsigned char>(c)))
            name.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    }
    name += "_" + std::to_string(::getpid()) + "_" + std::to_string(next++);
    const auto rows =
        adminQuery(cluster, "postgres",
                   "CREATE DATABASE " + name + " OWNER " + kPusherRole + " TEMPLATE template0");
    // CREATE DATABASE returns no rows, so any row is the error message.
    if (!rows.empty()) {
        if (why)
            *why = rows.front();
        return std::nullopt;
    }
    return name;
}

std::vector<std::string> adminQuery(const PostgresCluster& cluster, const std::string& database,
                                    const std::string& sql) {
    Connection admin = adminConnection(cluster, database);
    // A failed connection gives the connection error as the only row.
    if (PQstatus(admin.get()) != CONNECTION_OK)
        return {std::string("error: ") + PQerrorMessage(admin.get())};
    PGresult* result = PQexec(admin.get(), sql.c_str());
    std::vector<std::string> rows;
    const auto status = PQresultStatus(result);
    if (status == PGRES_TUPLES_OK) {
        for (int r = 0; r < PQntuples(result); ++r) {
            std::string row;
            for (int c = 0; c < PQnfields(result); ++c)
                row += (c ? "|" : "") + std::string(PQgetvalue(result, r, c));
            rows.push_back(row);
        }
    } else if (status != PGRES_COMMAND_OK) {
        rows.push_back(std::string("error: ") + PQerrorMessage(admin.get()));
    }
    PQclear(result);
    return rows;
}

}  // namespace amfield::testing
