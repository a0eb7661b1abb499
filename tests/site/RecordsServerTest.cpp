// The records on a real PostgreSQL server (a throwaway cluster on loopback, one database per test):
// `amfield-cli records push` from two handsets' files, twice, killed at a random moment and run
// again, two at once; a server that is not there, a wrong password, tables of other versions; a
// record whose text no SQL or text column would take unchanged; the rights a pushing role needs.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include "commissioning/RecordStore.h"
#include "commissioning/RecordsServer.h"
#include "commissioning/Uuid.h"
#include "site/RecordsPushJob.h"
#include "tests/commissioning/ChildProcess.h"
#include "tests/commissioning/RecordsTestSupport.h"
#include "tests/commissioning/SiteReportSupport.h"
#include "tests/support/PostgresCluster.h"
#include "transport/AsioMainQueue.h"

namespace amfield {
namespace {

using testing::ChildProcess;
using testing::runProgram;

constexpr double kPushSeconds = 120;

class RecordsServerTest : public testing::TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        std::string why;
        cluster_ = testing::testCluster(&why);
        ASSERT_TRUE(cluster_) << "no PostgreSQL cluster: " << why;
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        auto database = testing::createTestDatabase(*cluster_, info->name(), &why);
        ASSERT_TRUE(database) << why;
        database_ = *database;
    }
    void TearDown() override {
        if (cluster_ && !database_.empty())
            testing::adminQuery(*cluster_, "postgres",
                                "DROP DATABASE IF EXISTS " + database_ + " WITH (FORCE)");
        TempFolderTest::TearDown();
    }

    std::string conninfo(const std::string& password = testing::kPusherPassword) const {
        return cluster_->conninfo(database_, testing::kPusherRole) + " password=" + password;
    }
    std::vector<std::string> server(const std::string& sql) const {
        return testing::adminQuery(*cluster_, database_, sql);
    }

    // A records file of `count` records of handset `handset`, written in one transaction.
    std::vector<Record> makeRecords(const std::string& name, std::size_t count,
                                    const std::string& handset) {
        std::vector<Record> records;
        for (std::size_t i = 0; i < count; ++i) {
            Record r;
            static_cast<RecordEntry&>(r) = testing::entryFor("ESN-" + std::to_string(i % 97));
            r.id = randomUuid().value_or("");
            r.timeMs = 1'800'000'000'000 + static_cast<std::int64_t>(i);
            r.handset = handset;
            r.details = R"({"title":"Basic Info","text":"IP Address: 192.168.1.)" +
                        std::to_string(i % 250) + R"("})";
            records.push_back(std::move(r));
        }
        auto store = RecordStore::open(path(name));
        EXPECT_TRUE(store.ok()) << store.failure().message;
        if (store.ok())
            EXPECT_TRUE(store.value()->copyIn(records).ok());
        return records;
    }

    ChildProcess::Ended push(const std::string& file, const std::string& info) {
        auto ended = runProgram(
            AMFIELD_CLI_PATH, {"records", "push", "--records", path(file), info},
            {{"PGPASSFILE", "/nonexistent"}, {"PGPASSWORD", std::nullopt}}, kPushSeconds);
        EXPECT_TRUE(ended) << "the push did not end";
        return ended.value_or(ChildProcess::Ended{});
    }
    std::string countOnServer() const {
        const auto rows = server("SELECT count(*), count(DISTINCT id) FROM amfield_records");
        return rows.empty() ? "" : rows.front();
    }

    const testing::PostgresCluster* cluster_ = nullptr;
    std::string database_;
};

std::string fileBytes(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST_F(RecordsServerTest, TwoHandsetsRecordsEndUpOnTheServerOnceHoweverOftenPushed) {
    makeRecords("a.sqlite", 300, "handset-a");
    makeRecords("b.sqlite", 200, "handset-b");
    const auto first = push("a.sqlite", conninfo());
    EXPECT_EQ(first.exitStatus, 0) << first.err;
    EXPECT_EQ(first.out, "push: 300 new, 0 already on the server\n");
    const auto second = push("b.sqlite", conninfo());
    EXPECT_EQ(second.out, "push: 200 new, 0 already on the server\n") << second.err;
    const auto again = push("a.sqlite", conninfo());
    EXPECT_EQ(again.exitStatus, 0) << again.err;
    EXPECT_EQ(again.out, "push: 0 new, 300 already on the server\n");
    EXPECT_EQ(countOnServer(), "500|500");
    EXPECT_EQ(server("SELECT handset, count(*) FROM amfield_records GROUP BY handset ORDER BY 1"),
              (std::vector<std::string>{"handset-a|300", "handset-b|200"}));
    EXPECT_EQ(server("SELECT version FROM amfield_records_schema"),
              std::vector<std::string>{std::to_string(RecordsServer::latestSchemaVersion())});
}

// Killed at a random moment (several times), then run to its end: every record is on the server
// exactly once, and the last run counts them all.
TEST_F(RecordsServerTest, APushKilledAtARandomMomentThenRunAgainStoresEachRecordOnce) {
    makeRecords("many.sqlite", 20'000, "handset-k");
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    for (int round = 0; round < 3; ++round) {
        ChildProcess child(AMFIELD_CLI_PATH,
                           {"records", "push", "--records", path("many.sqlite"), conninfo()});
        ASSERT_TRUE(child.started());
        std::this_thread::sleep_for(
            std::chrono::milliseconds(std::uniform_int_distribution<int>(20, 1500)(random)));
        child.kill(SIGKILL);
        ASSERT_TRUE(child.finish(kPushSeconds));
        const auto counted = server("SELECT count(*) = count(DISTINCT id) FROM amfield_records");
        // Before the table exists nothing can be counted; after, never a duplicate.
        if (!counted.empty() && counted.front().rfind("error", 0) != 0) {
            EXPECT_EQ(counted.front(), "t");
        }
    }
    const auto last = push("many.sqlite", conninfo());
    EXPECT_EQ(last.exitStatus, 0) << last.err;
    std::size_t fresh = 0, held = 0;
    ASSERT_EQ(
        std::sscanf(last.out.c_str(), "push: %zu new, %zu already on the server", &fresh, &held), 2)
        << last.out;
    EXPECT_EQ(fresh + held, 20'000u);
    EXPECT_EQ(countOnServer(), "20000|20000");
}

// The server goes away in the middle of a push (its session ended from the server's side, as a
// restart would end it): the push ends with status 2 naming the server, the local records are as
// they were, and the next push stores the rest, each record once.
TEST_F(RecordsServerTest, AServerGoneInTheMiddleOfAPushEndsItAndTheNextPushCompletes) {
    makeRecords("gone.sqlite", 30'000, "handset-g");
    const std::string before = fileBytes(path("gone.sqlite"));
    ChildProcess child(AMFIELD_CLI_PATH,
                       {"records", "push", "--records", path("gone.sqlite"), conninfo()});
    ASSERT_TRUE(child.started());
    const std::string terminate =
        "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = '" + database_ +
        "' AND usename = 'amfield_pusher'";
    bool ended = false;
    for (int i = 0; i < 2000 && !ended; ++i) {
        const auto rows = server(terminate);
        ended = !rows.empty() && rows.front() == "t";
        if (!ended)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(ended) << "the push's session was never seen";
    auto gone = child.finish(kPushSeconds);
    ASSERT_TRUE(gone);
    EXPECT_EQ(gone->exitStatus, 2) << gone->out;
    EXPECT_NE(gone->err.find("server amfield_pusher@127.0.0.1:" + std::to_string(cluster_->port) +
                             "/" + database_ + ": "),
              std::string::npos)
        << gone->err;
    EXPECT_EQ(fileBytes(path("gone.sqlite")), before);

    const auto again = push("gone.sqlite", conninfo());
    EXPECT_EQ(again.exitStatus, 0) << again.err;
    EXPECT_EQ(countOnServer(), "30000|30000");
}

TEST_F(RecordsServerTest, TwoPushesAtOnceStoreEachRecordOnce) {
    makeRecords("same.sqlite", 6'000, "handset-s");
    makeRecords("other.sqlite", 3'000, "handset-o");
    ChildProcess one(AMFIELD_CLI_PATH,
                     {"records", "push", "--records", path("same.sqlite"), conninfo()});
    ChildProcess two(AMFIELD_CLI_PATH,
                     {"records", "push", "--records", path("same.sqlite"), conninfo()});
    ChildProcess three(AMFIELD_CLI_PATH,
                       {"records", "push", "--records", path("other.sqlite"), conninfo()});
    std::size_t fresh = 0;
    for (ChildProcess* child : {&one, &two, &three}) {
        auto ended = child->finish(kPushSeconds);
        ASSERT_TRUE(ended);
        EXPECT_EQ(ended->exitStatus, 0) << ended->err;
        std::size_t isNew = 0, held = 0;
        ASSERT_EQ(std::sscanf(ended->out.c_str(), "push: %zu new, %zu already on the server",
                              &isNew, &held),
                  2)
            << ended->out;
        fresh += isNew;
    }
    EXPECT_EQ(fresh, 9'000u);  // what one stored, the other found there
    EXPECT_EQ(countOnServer(), "9000|9000");
}

struct Refusal {
    const char* name;
    bool noServer;         // a port where no server listens (a server stopped)
    const char* password;  // nullptr: none given
    const char* message;   // part of the message on standard error
};

class RecordsServerRefusal : public RecordsServerTest,
                             public ::testing::WithParamInterface<Refusal> {};

TEST_P(RecordsServerRefusal, EndsWithStatus2NamingTheServerAndLeavesTheRecords) {
    makeRecords("local.sqlite", 10, "handset-r");
    const std::string before = fileBytes(path("local.sqlite"));
    const Refusal& c = GetParam();
    testing::PostgresCluster target = *cluster_;
    if (c.noServer) {
        // A port that was free a moment ago and is closed again: nothing answers there.
        const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ASSERT_EQ(::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
        target.port = ntohs(address.sin_port);
        ::close(probe);
    }
    std::string info = target.conninfo(database_, testing::kPusherRole);
    if (c.password)
        info += std::string(" password=") + c.password;
    const auto ended = push("local.sqlite", info);
    EXPECT_EQ(ended.exitStatus, 2);
    EXPECT_EQ(ended.out, "");
    const std::string server =
        "server amfield_pusher@127.0.0.1:" + std::to_string(target.port) + "/" + database_ + ": ";
    EXPECT_NE(ended.err.find(server + c.message), std::string::npos) << ended.err;
    if (c.password) {
        EXPECT_EQ(ended.err.find(c.password), std::string::npos) << "the password was shown";
    }
    EXPECT_EQ(fileBytes(path("local.sqlite")), before);
}

INSTANTIATE_TEST_SUITE_P(
    Failures, RecordsServerRefusal,
    ::testing::Values(Refusal{"ServerStopped", true, testing::kPusherPassword, "cannot be reached"},
                      Refusal{"WrongPassword", false, "not-the-Pa55word", "refused the login"},
                      Refusal{"NoPassword", false, nullptr, "needs a password"}),
    [](const auto& info) { return std::string(info.param.name); });

struct TableCase {
    const char* name;
    std::vector<const char*> setup;  // run as the pusher before the push
    int status;
    const char* message;  // on standard error, empty when the push goes through
};

class RecordsServerTables : public RecordsServerTest,
                            public ::testing::WithParamInterface<TableCase> {};

TEST_P(RecordsServerTables, OlderTablesAreBroughtUpToDateOthersRefused) {
    makeRecords("local.sqlite", 5, "handset-t");
    const TableCase& c = GetParam();
    {
        auto connection = RecordsServer::connect(conninfo());
        ASSERT_TRUE(connection.ok()) << connection.failure().message;
        for (const char* sql : c.setup) {
            if (std::string(sql) == "version 1") {
                ASSERT_FALSE(connection.value()->prepareTable(1));
                continue;
            }
            const auto rows = server(sql);
            ASSERT_TRUE(rows.empty() || rows.front().rfind("error", 0) != 0) << rows.front();
        }
    }
    const auto ended = push("local.sqlite", conninfo());
    EXPECT_EQ(ended.exitStatus, c.status) << ended.err;
    if (c.status == 0) {
        EXPECT_EQ(ended.out, "push: 5 new, 0 already on the server\n");
        EXPECT_EQ(server("SELECT version FROM amfield_records_schema"),
                  std::vector<std::string>{"2"});
        // The record of the older table is kept, its new columns empty.
        EXPECT_EQ(server("SELECT id, operator, plan_line FROM amfield_records WHERE id = 'old'"),
                  std::vector<std::string>{"old|\\x|0"});
        EXPECT_EQ(countOnServer(), "6|6");
    } else {
        EXPECT_NE(ended.err.find(c.message), std::string::npos) << ended.err;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Versions, RecordsServerTables,
    ::testing::Values(
        TableCase{"OlderVersion",
                  {"version 1",
                   "INSERT INTO amfield_records (id, time_ms, box, port, esn, mac, operation, "
                   "details, outcome, alert, burn_id) VALUES ('old', 1, 'box', 1, 'ESN'::bytea, "
                   "'mac', 'burn', '{}'::bytea, 'verified', 'ok'::bytea, '')"},
                  0,
                  ""},
        TableCase{"NewerVersion",
                  {"version 1", "UPDATE amfield_records_schema SET version = 99"},
                  2,
                  "table amfield_records is of a newer amfield (version 99, this one knows up to "
                  "2)"},
        TableCase{"AnotherProgramsTable",
                  {"CREATE TABLE amfield_records (id integer, note text)"},
                  2,
                  "holds a table amfield_records that amfield did not make"}),
    [](const auto& info) { return std::string(info.param.name); });

// Quotes, backslashes, NUL bytes, Chinese, bytes that are not UTF-8 and text that would be SQL if
// it were ever spliced into a statement: every field arrives as it was recorded.
TEST_F(RecordsServerTest, ARecordsTextArrivesUnchanged) {
    using namespace std::string_literals;
    Record tricky;
    static_cast<RecordEntry&>(tricky) = testing::entryFor("ESN-'\"\\-\0-中文"s);
    tricky.id = randomUuid().value_or("");
    tricky.timeMs = 1'800'000'000'123;
    tricky.alert = "烧录IP失败! 'x'); DROP TABLE amfield_records; --\\\0\xFF\xFE end"s;
    tricky.details = "{\"text\":\"a\\\"b\\\\c\\u0000d 中\"}\0raw"s;
    tricky.operatorName = "O'Brien \"张三\" \\ \0"s;
    tricky.host = "host\0name"s;
    tricky.wifiName = "工地 Wi-Fi \"2\""s;
    tricky.planFile = "plan 'north'\\中.csv"s;
    tricky.planLine = 7;
    tricky.reason = "item_failed";
    tricky.burnId = "burn-'1'";
    tricky.boxMac = "a0:b1:c2:d3:e4:f5";
    tricky.version = "1.0.0 build 1";
    tricky.handset = "handset-\"q\"";
    {
        auto store = RecordStore::open(path("tricky.sqlite"));
        ASSERT_TRUE(store.ok());
        ASSERT_TRUE(store.value()->copyIn({tricky}).ok());
    }
    const auto ended = push("tricky.sqlite", conninfo());
    ASSERT_EQ(ended.exitStatus, 0) << ended.err;

    auto connection = RecordsServer::connect(conninfo());
    ASSERT_TRUE(connection.ok());
    std::vector<Record> back;
    auto read = connection.value()->forEachOfPlan(
        {tricky.esn}, "", [] { return std::vector<std::string>{}; },
        [&](const Record& r) { back.push_back(r); });
    ASSERT_TRUE(read.ok()) << read.failure().message;
    ASSERT_EQ(back.size(), 1u);
    const Record& r = back[0];
    EXPECT_EQ(r.id, tricky.id);
    EXPECT_EQ(r.timeMs, tricky.timeMs);
    EXPECT_EQ(r.esn, tricky.esn);
    EXPECT_EQ(r.alert, tricky.alert);
    EXPECT_EQ(r.details, tricky.details);
    EXPECT_EQ(r.operatorName, tricky.operatorName);
    EXPECT_EQ(r.host, tricky.host);
    EXPECT_EQ(r.wifiName, tricky.wifiName);
    EXPECT_EQ(r.planFile, tricky.planFile);
    EXPECT_EQ(r.planLine, 7);
    EXPECT_EQ(r.burnId, tricky.burnId);
    EXPECT_EQ(r.handset, tricky.handset);
    EXPECT_EQ(r.box, tricky.box);
    EXPECT_EQ(r.port, tricky.port);
    EXPECT_EQ(r.reason, tricky.reason);
    EXPECT_EQ(countOnServer(), "1|1");
}

// Once the table is there, a role that may only read and insert pushes as well as its owner.
TEST_F(RecordsServerTest, ARoleThatMayOnlySelectAndInsertCanPush) {
    makeRecords("first.sqlite", 3, "handset-owner");
    ASSERT_EQ(push("first.sqlite", conninfo()).exitStatus, 0);
    const std::string role = "amfield_inserter_" + std::to_string(::getpid());
    for (const std::string& sql : {"CREATE ROLE " + role + " LOGIN PASSWORD 'inserter-pass'",
                                   "GRANT CONNECT ON DATABASE " + database_ + " TO " + role,
                                   "GRANT SELECT, INSERT ON amfield_records TO " + role,
                                   "GRANT SELECT ON amfield_records_schema TO " + role}) {
        const auto rows = server(sql);
        ASSERT_TRUE(rows.empty()) << sql << ": " << rows.front();
    }
    makeRecords("second.sqlite", 4, "handset-inserter");
    const auto ended =
        push("second.sqlite", cluster_->conninfo(database_, role) + " password=inserter-pass");
    EXPECT_EQ(ended.exitStatus, 0) << ended.err;
    EXPECT_EQ(ended.out, "push: 4 new, 0 already on the server\n");
    EXPECT_EQ(countOnServer(), "7|7");
    server("DROP OWNED BY " + role);
    testing::adminQuery(*cluster_, "postgres", "DROP ROLE IF EXISTS " + role);
}

// The front ends' push runs on a worker thread: the main queue goes on running its timers while
// the batches go out, and every progress report and the outcome arrive on the main queue.
TEST_F(RecordsServerTest, APushJobLeavesTheMainQueueFreeAndReportsOnIt) {
    makeRecords("job.sqlite", 12'000, "handset-j");
    AsioMainQueue queue;
    const std::thread::id mainThread = std::this_thread::get_id();
    int ticks = 0;
    auto timer = queue.scheduleRepeating(0.005, [&] { ++ticks; });
    std::vector<std::pair<std::size_t, std::size_t>> progress;
    std::optional<Result<PushCounts, ServerError>> outcome;
    bool offMainThread = false;
    RecordsPushJob job(queue);
    RecordsPushJob::Callbacks callbacks;
    callbacks.progress = [&](std::size_t done, std::size_t total) {
        offMainThread |= std::this_thread::get_id() != mainThread;
        progress.emplace_back(done, total);
    };
    callbacks.finished = [&](const Result<PushCounts, ServerError>& r) {
        offMainThread |= std::this_thread::get_id() != mainThread;
        outcome = r;
        queue.stop();
    };
    ASSERT_TRUE(job.start(path("job.sqlite"), conninfo(), std::nullopt, callbacks));
    EXPECT_TRUE(job.running());
    EXPECT_FALSE(job.start(path("job.sqlite"), conninfo(), std::nullopt, callbacks));
    queue.runFor(std::chrono::seconds(60));
    timer->invalidate();
    ASSERT_TRUE(outcome.has_value());
    ASSERT_TRUE(outcome->ok()) << outcome->failure().message;
    EXPECT_EQ(outcome->value().fresh, 12'000u);
    EXPECT_FALSE(offMainThread);
    EXPECT_FALSE(job.running());
    // Once the server has said what it holds, then one per batch of 2000.
    ASSERT_EQ(progress.size(), 7u);
    EXPECT_EQ(progress.front(), (std::pair<std::size_t, std::size_t>{0, 12'000}));
    EXPECT_EQ(progress.back(), (std::pair<std::size_t, std::size_t>{12'000, 12'000}));
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_GT(ticks, 0);  // the timers ran meanwhile
    EXPECT_EQ(countOnServer(), "12000|12000");

    // The password asked for by a server that wants one goes with the connection: a wrong one is
    // refused with the server named.
    outcome.reset();
    ASSERT_TRUE(job.start(path("job.sqlite"), cluster_->conninfo(database_, testing::kPusherRole),
                          std::string("wrong-Pa55"), callbacks));
    queue.runFor(std::chrono::seconds(60));
    ASSERT_TRUE(outcome.has_value());
    ASSERT_FALSE(outcome->ok());
    EXPECT_EQ(outcome->failure().kind, ServerError::Kind::LoginRefused);
}

// The report from the server says what the report from the records file says: the same rows,
// rejections, AMs not in the plan and summary.
TEST_F(RecordsServerTest, TheReportFromTheServerMatchesTheOneFromTheRecords) {
    testing::writeReportSite(dir_.string());
    ASSERT_EQ(push("records.sqlite", conninfo()).exitStatus, 0);
    const auto report = [&](const std::string& flag, const std::string& source) {
        auto ended = runProgram(AMFIELD_CLI_PATH, {"report", "--plan", path("plan.csv"), flag,
                                                   source, "--format", "csv"});
        EXPECT_TRUE(ended && ended->exitStatus == 0) << (ended ? ended->err : "");
        std::string text = ended ? ended->out : "";
        // The summary's time is when the report was made.
        const auto summary = text.find("\r\nsummary,");
        return summary == std::string::npos ? text : text.substr(0, summary);
    };
    const std::string local = report("--records", path("records.sqlite"));
    EXPECT_NE(local.find("not_in_plan,,ESN-Y"), std::string::npos) << local;
    EXPECT_EQ(report("--server", conninfo()), local);
}

}  // namespace
}  // namespace amfield
