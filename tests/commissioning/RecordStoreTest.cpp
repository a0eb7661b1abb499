// The records file: what append() stores and the queries give back, the schema and its
// migration, append-only, and every way the file can fail to open or to take a record.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <regex>
#include <set>

#include "ChildProcess.h"
#include "RecordsTestSupport.h"
#include "commissioning/BurnRecord.h"
#include "commissioning/RecordStore.h"

namespace amfield {
namespace {

using testing::entryFor;
using testing::rawQuery;

// A store on a file in the test's temporary folder, with a clock that counts up by one each time
// the store asks for the time.
class RecordStoreTest : public testing::TempFolderTest {
protected:
    // Any open failure is reported through EXPECT with its message, and a null pointer is returned
    // so that callers can ASSERT on it.
    std::unique_ptr<RecordStore> openStore(const std::string& name = "records.sqlite") {
        auto store = RecordStore::open(path(name), [this] { return now_++; });
        EXPECT_TRUE(store.ok()) << (store.ok() ? "" : store.failure().message);
        return store.ok() ? std::move(store).value() : nullptr;
    }
    // Clock value for the next append; tests set it to move time forward or back.
    std::int64_t now_ = 1'000;
};

std::vector<std::string> esnsOf(const std::vector<Record>& records) {
    std::vector<std::string> esns;
    for (const Record& r : records)
        esns.push_back(r.esn);
    return esns;
}

// Every RecordEntry field is set, including non-ASCII text and JSON, so that each one is shown to
// survive the round trip through the file.
TEST_F(RecordStoreTest, AppendStoresEveryFieldWithANewIdAndTheTime) {
    auto store = openStore();
    ASSERT_TRUE(store);
    RecordEntry entry{.box = "10.0.0.1:2222",
                      .port = 3,
                      .esn = "ESN-3",
                      .mac = "02:00:00:00:00:03",
                      .operation = "burn",
                      .details = "{\"a\":1}",
                      .outcome = "failed",
                      .alert = "烧录IP失败!",
                      .burnId = "burn-7",
                      .reason = "item_failed",
                      .handset = "handset-1",
                      .host = "tablet-7",
                      .operatorName = "Li Wei",
                      .version = "1.0.0 build 1",
                      .boxMac = "a0:b1:c2:d3:e4:f5",
                      .wifiName = "BurnerBox-17",
                      .planFile = "north.csv",
                      .planLine = 12};
    auto first = store->append(entry);
    auto second = store->append(entry);
    ASSERT_TRUE(first.ok()) << first.failure().message;
    ASSERT_TRUE(second.ok());
    // A version 4 UUID in lower case: the third group starts with 4, and the fourth starts with 8,
    // 9, a or b.
    const std::regex uuid4("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
    EXPECT_TRUE(std::regex_match(first->id, uuid4)) << first->id;
    EXPECT_NE(first->id, second->id);
    EXPECT_EQ(first->timeMs, 1'000);

    auto all = store->query({});
    ASSERT_TRUE(all.ok());
    ASSERT_EQ(all->size(), 2u);
    // Queries return the newest record first, so the first append is at index 1.
    const Record& stored = all.value()[1];
    EXPECT_EQ(stored.id, first->id);
    EXPECT_EQ(stored.timeMs, 1'000);
    // The cast reads box through the RecordEntry base.
    EXPECT_EQ(static_cast<const RecordEntry&>(stored).box, "10.0.0.1:2222");
    EXPECT_EQ(stored.port, 3);
    EXPECT_EQ(stored.esn, "ESN-3");
    EXPECT_EQ(stored.mac, "02:00:00:00:00:03");
    EXPECT_EQ(stored.operation, "burn");
    EXPECT_EQ(stored.details, "{\"a\":1}");
    EXPECT_EQ(stored.outcome, "failed");
    EXPECT_EQ(stored.alert, "烧录IP失败!");
    EXPECT_EQ(stored.burnId, "burn-7");
    EXPECT_EQ(stored.reason, "item_failed");
    EXPECT_EQ(stored.handset, "handset-1");
    EXPECT_EQ(stored.host, "tablet-7");
    EXPECT_EQ(stored.operatorName, "Li Wei");
    EXPECT_EQ(stored.version, "1.0.0 build 1");
    EXPECT_EQ(stored.boxMac, "a0:b1:c2:d3:e4:f5");
    EXPECT_EQ(stored.wifiName, "BurnerBox-17");
    EXPECT_EQ(stored.planFile, "north.csv");
    EXPECT_EQ(stored.planLine, 12);
}

TEST_F(RecordStoreTest, QueriesAreNewestFirstAndFilterByEsnTimeAndLimit) {
    auto store = openStore();
    ASSERT_TRUE(store);
    // The clock starts at 1000 and adds one per append, so the records get the times 1000 to 1004
    // in this order.
    for (const char* esn : {"A", "B", "A", "C", "A"})  // times 1000..1004
        ASSERT_TRUE(store->append(entryFor(esn)).ok());

    struct Case {
        const char* name;
        const char* esn;  // null: any
        bool esnInAnyCase;
        std::int64_t sinceMs;  // 0: any time
        std::size_t limit;     // 0: no limit
        bool oldestFirst;
        std::vector<std::string> esns;
        std::vector<std::int64_t> times;
    };
    // For "all three", ESN A from 1001 gives 1004 and 1002, and a limit of 1 keeps only 1004. For
    // "oldest first", records from 1002 come in ascending time order.
    const Case cases[] = {
        {"all",
         nullptr,
         false,
         0,
         0,
         false,
         {"A", "C", "A", "B", "A"},
         {1004, 1003, 1002, 1001, 1000}},
        {"esn", "A", false, 0, 0, false, {"A", "A", "A"}, {1004, 1002, 1000}},
        {"esn is exact", "a", false, 0, 0, false, {}, {}},
        {"esn in any case", "a", true, 0, 0, false, {"A", "A", "A"}, {1004, 1002, 1000}},
        {"since is inclusive", nullptr, false, 1003, 0, false, {"A", "C"}, {1004, 1003}},
        {"limit", nullptr, false, 0, 2, false, {"A", "C"}, {1004, 1003}},
        {"all three", "A", false, 1001, 1, false, {"A"}, {1004}},
        {"oldest first", nullptr, false, 1002, 0, true, {"A", "C", "A"}, {1002, 1003, 1004}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordQuery query;
        // A null ESN, a zero time and a zero limit leave those query fields unset, so they do not
        // filter.
        if (c.esn)
            query.esn = c.esn;
        query.esnInAnyCase = c.esnInAnyCase;
        if (c.sinceMs)
            query.sinceMs = c.sinceMs;
        if (c.limit)
            query.limit = c.limit;
        query.oldestFirst = c.oldestFirst;
        auto found = store->query(query);
        ASSERT_TRUE(found.ok());
        EXPECT_EQ(esnsOf(found.value()), c.esns);
        std::vector<std::int64_t> times;
        for (const Record& r : found.value())
            times.push_back(r.timeMs);
        EXPECT_EQ(times, c.times);
    }
}

// rawQuery opens the file directly and bypasses RecordStore. It gives one string per row, with
// columns joined by '|' and failures as "error: " plus SQLite's message.
TEST_F(RecordStoreTest, TheFileIsWalAndRefusesUpdateAndDelete) {
    auto store = openStore();
    ASSERT_TRUE(store);
    ASSERT_TRUE(store->append(entryFor("A")).ok());
    const std::string file = path("records.sqlite");
    EXPECT_EQ(rawQuery(file, "PRAGMA journal_mode"), std::vector<std::string>{"wal"});
    EXPECT_EQ(rawQuery(file, "PRAGMA user_version"),
              std::vector<std::string>{std::to_string(RecordStore::latestSchemaVersion())});
    for (const char* change : {"UPDATE records SET outcome = 'verified'", "DELETE FROM records"}) {
        const auto rows = rawQuery(file, change);
        ASSERT_EQ(rows.size(), 1u) << change;
        EXPECT_EQ(rows[0], "error: records are append-only") << change;
    }
    EXPECT_EQ(rawQuery(file, "SELECT count(*), esn, outcome FROM records"),
              std::vector<std::string>{"1|A|shown"});
}

// The records table and triggers of schema version 1 are built by hand, so that opening the file
// has to migrate it.
TEST_F(RecordStoreTest, AVersionOneDatabaseIsMigratedAndKeepsItsRecords) {
    const std::string file = path("v1.sqlite");
    // The file as the first released schema left it.
    const auto made = rawQuery(file, "SELECT 1");  // creates the file
    ASSERT_EQ(made, std::vector<std::string>{"1"});
    for (const char* sql :
         {"CREATE TABLE records (id TEXT PRIMARY KEY NOT NULL, time_ms INTEGER NOT NULL, box "
          "TEXT NOT NULL, port INTEGER NOT NULL, esn TEXT NOT NULL, mac TEXT NOT NULL, "
          "operation TEXT NOT NULL, details TEXT NOT NULL, outcome TEXT NOT NULL, alert TEXT "
          "NOT NULL)",
          "CREATE TRIGGER records_no_update BEFORE UPDATE ON records BEGIN SELECT "
          "RAISE(ABORT, 'records are append-only'); END",
          "CREATE TRIGGER records_no_delete BEFORE DELETE ON records BEGIN SELECT "
          "RAISE(ABORT, 'records are append-only'); END",
          "INSERT INTO records VALUES ('old-id', 5, 'box:2222', 2, 'OLD', 'mac', 'burn', '{}', "
          "'verified', 'Burn Succeed!')",
          "PRAGMA user_version = 1"}) {
        // An empty result means the statement succeeded, since a failure comes back as an "error:
        // " row.
        ASSERT_TRUE(rawQuery(file, sql).empty()) << sql;
    }

    auto store = openStore("v1.sqlite");
    ASSERT_TRUE(store);
    EXPECT_EQ(rawQuery(file, "PRAGMA user_version"),
              std::vector<std::string>{std::to_string(RecordStore::latestSchemaVersion())});
    // The migration adds the ESN and time indexes, which version 1 did not have.
    EXPECT_EQ(rawQuery(file,
                       "SELECT name FROM sqlite_master WHERE type = 'index' AND name LIKE "
                       "'records_by_%' ORDER BY name"),
              (std::vector<std::string>{"records_by_esn", "records_by_time"}));
    ASSERT_TRUE(store->append(entryFor("NEW")).ok());
    auto old = store->query({.esn = "OLD"});
    ASSERT_TRUE(old.ok());
    ASSERT_EQ(old->size(), 1u);
    EXPECT_EQ(old.value()[0].id, "old-id");
    EXPECT_EQ(old.value()[0].alert, "Burn Succeed!");
    EXPECT_EQ(old.value()[0].burnId, "");  // a column added later reads empty for old records
}

// A file of schema version 3 (burn ids) gains the reason and who-and-what columns; its records
// keep every field and read the new ones as empty.
TEST_F(RecordStoreTest, AVersionThreeDatabaseGainsTheOriginColumnsEmpty) {
    // This is a version 3 file with burn_id and both indexes, but without the later columns.
    const std::string file = path("v3.sqlite");
    // The file as version 3 left it.
    for (const char* sql :
         {"CREATE TABLE records (id TEXT PRIMARY KEY NOT NULL, time_ms INTEGER NOT NULL, box "
          "TEXT NOT NULL, port INTEGER NOT NULL, esn TEXT NOT NULL, mac TEXT NOT NULL, "
          "operation TEXT NOT NULL, details TEXT NOT NULL, outcome TEXT NOT NULL, alert TEXT "
          "NOT NULL, burn_id TEXT NOT NULL DEFAULT '')",
          "CREATE INDEX records_by_esn ON records (esn, time_ms)",
          "CREATE INDEX records_by_time ON records (time_ms)",
          "INSERT INTO records VALUES ('v3-id', 7, 'box:2222', 1, 'OLD3', 'mac', 'burn', '{}', "
          "'failed', '烧录IP失败!', 'burn-3')",
          "PRAGMA user_version = 3"}) {
        ASSERT_TRUE(rawQuery(file, sql).empty()) << sql;
    }
    auto store = openStore("v3.sqlite");
    ASSERT_TRUE(store);
    // The number is written out as 4 rather than taken from latestSchemaVersion(), so that this
    // migration's target is fixed.
    EXPECT_EQ(rawQuery(file, "PRAGMA user_version"), std::vector<std::string>{"4"});
    auto old = store->query({.esn = "OLD3"});
    ASSERT_TRUE(old.ok());
    ASSERT_EQ(old->size(), 1u);
    const Record& r = old.value()[0];
    EXPECT_EQ(r.id, "v3-id");
    EXPECT_EQ(r.burnId, "burn-3");
    EXPECT_EQ(r.alert, "烧录IP失败!");
    // The joined string is empty only if every text column added after version 3 reads empty.
    EXPECT_EQ(r.reason + r.handset + r.host + r.operatorName + r.version + r.boxMac + r.wifiName +
                  r.planFile,
              "");
    EXPECT_EQ(r.planLine, 0);
}

// Records copied in from another handset's file keep their ids and times; those already here are
// left as they are, so merging twice adds nothing.
TEST_F(RecordStoreTest, CopiedRecordsKeepTheirIdsAndComeInOnce) {
    auto store = openStore();
    ASSERT_TRUE(store);
    auto own = store->append(entryFor("OWN"));
    ASSERT_TRUE(own.ok());
    // The copy gets its entry fields through the RecordEntry base, then a foreign id, an old time
    // and another handset.
    Record copy;
    static_cast<RecordEntry&>(copy) = entryFor("OTHER");
    copy.id = "other-handset-record";
    copy.timeMs = 42;
    copy.handset = "handset-2";
    Record sameAsOwn = own.value();
    sameAsOwn.alert = "changed elsewhere";
    // sameAsOwn has the id of a record already here, so only the copy is added and the count is 1.
    auto added = store->copyIn({copy, sameAsOwn});
    ASSERT_TRUE(added.ok()) << added.failure().message;
    EXPECT_EQ(added.value(), 1u);
    // Copying the same record again adds nothing, because ids already stored are skipped.
    auto again = store->copyIn({copy});
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(again.value(), 0u);
    auto all = store->query({.oldestFirst = true});
    ASSERT_TRUE(all.ok());
    ASSERT_EQ(all->size(), 2u);
    EXPECT_EQ(all.value()[0].id, "other-handset-record");
    EXPECT_EQ(all.value()[0].timeMs, 42);
    EXPECT_EQ(all.value()[0].handset, "handset-2");
    EXPECT_EQ(all.value()[1].alert, "AM information");  // the record here was not replaced
}

TEST_F(RecordStoreTest, TheLatestVerifiedBurnOfExactlyTheseValues) {
    auto store = openStore();
    ASSERT_TRUE(store);
    // The fields are IP, TPID1, TPID2, Pevlan, Cevlan, device name and port name, in the order
    // that describeRecordDetails prints them; b differs from a only in its port name.
    const BurnValues a{0x0A000001, 33024, 34984, 101, 201, "dev", "GE0/0/1"};
    BurnValues b = a;
    b.portName = "GE0/0/2";
    // The details hold the values sent, per-item results, the values read back and a verification
    // message. The lambda returns the new id, or an empty string if the append failed.
    const auto burn = [&](const std::string& esn, const BurnValues& v, const char* outcome) {
        RecordEntry e = entryFor(esn, operation::kBurn, outcome);
        e.details = burnDetailsJson({v, {{"ip", "stored"}}, v, ""});
        auto r = store->append(e);
        EXPECT_TRUE(r.ok());
        return r.ok() ? r->id : std::string();
    };
    // X gets a verified burn of a, then a failed and a verified burn of b, then a later verified
    // burn of a; Y gets a verified burn of a.
    const std::string aFirst = burn("X", a, outcome::kVerified);
    burn("X", b, outcome::kFailed);
    const std::string bVerified = burn("X", b, outcome::kVerified);
    burn("Y", a, outcome::kVerified);
    const std::string aLatest = burn("X", a, outcome::kVerified);
    ASSERT_NE(aFirst, aLatest);
    // Another operation with the same words in its details is no burn.
    RecordEntry info = entryFor("Z", operation::kAmInfo, outcome::kVerified);
    info.details = burnDetailsJson({a, {}, std::nullopt, ""});
    ASSERT_TRUE(store->append(info).ok());

    // c differs from a only in pevlan, 102 against 101, so no burn matches it exactly.
    BurnValues c = a;
    c.pevlan = 102;
    struct Case {
        const char* name;
        const char* esn;
        BurnValues values;
        std::optional<std::string> id;
    };
    // Z has only the AM information record, whose details hold the values of a, so it shows that
    // the operation must be a burn.
    const Case cases[] = {
        {"latest of two", "X", a, aLatest},     {"verified, not the failed one", "X", b, bVerified},
        {"other values", "X", c, std::nullopt}, {"no burn of that ESN", "Z", a, std::nullopt},
        {"unknown ESN", "W", a, std::nullopt},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        auto found = store->latestVerifiedBurn(k.esn, k.values);
        ASSERT_TRUE(found.ok());
        EXPECT_EQ(found.value() ? std::optional<std::string>(found.value()->id) : std::nullopt,
                  k.id);
    }
}

// What the AM was last given: the burn appended last, whatever its outcome, also when the clock
// was set back in between.
TEST_F(RecordStoreTest, TheLatestBurnIsTheOneAppendedLast) {
    auto store = openStore();
    ASSERT_TRUE(store);
    const auto append = [&](const std::string& esn, const char* operation, const char* outcome) {
        auto r = store->append(entryFor(esn, operation, outcome));
        EXPECT_TRUE(r.ok());
        return r.ok() ? r->id : std::string();
    };
    append("X", operation::kBurn, outcome::kVerified);
    // The clock jumps to 5000 and then back to 2000, so the last burn of X has an older time than
    // the failed one.
    now_ = 5'000;
    const std::string xFailed = append("X", operation::kBurn, outcome::kFailed);
    now_ = 2'000;  // set back
    const std::string xLast = append("X", operation::kBurn, outcome::kSucceeded);
    // An AM information record is appended after X's last burn, so latestBurn must skip other
    // operations.
    append("X", operation::kAmInfo, outcome::kShown);
    const std::string yOnly = append("Y", operation::kBurn, outcome::kFailed);
    append("Z", operation::kRestoreFactory, outcome::kSucceeded);
    struct Case {
        const char* name;
        const char* esn;
        std::optional<std::string> id;
    };
    const Case cases[] = {
        {"appended last, not the newest time, not another operation", "X", xLast},
        {"the only one", "Y", yOnly},
        {"no burn of that ESN", "Z", std::nullopt},
        {"unknown ESN", "W", std::nullopt},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        auto found = store->latestBurn(k.esn);
        ASSERT_TRUE(found.ok());
        EXPECT_EQ(found.value() ? std::optional<std::string>(found.value()->id) : std::nullopt,
                  k.id);
    }
    EXPECT_NE(xFailed, xLast);
}

TEST(BurnRecordDetails, TheValuesSentReadBackOutOfTheJson) {
    // The device name has a comma and quotes, so the JSON must escape them for the values to read
    // back equal.
    const BurnValues sent{0xC0A8010B, 1, 65535, 4094, 0, "name, \"quoted\"", ""};
    const std::string json =
        burnDetailsJson({sent, {{"tpid1", "stored"}, {"ip", "烧录IP失败!"}}, std::nullopt, ""});
    EXPECT_NE(json.find("\"ip\":\"192.168.1.11\""), std::string::npos) << json;
    EXPECT_EQ(sentBurnValues(json), sent);
    // A sent object without all the fields, text that is not JSON, and a JSON array all give
    // nullopt rather than partial values.
    EXPECT_EQ(sentBurnValues("{\"sent\":{\"ip_add\":1}}"), std::nullopt);
    EXPECT_EQ(sentBurnValues("not json"), std::nullopt);
    EXPECT_EQ(sentBurnValues("[1,2]"), std::nullopt);
}

TEST(BurnRecordDetails, DescribedForAPersonToRead) {
    const BurnValues sent{0xC0A8010B, 1, 2, 3, 4, "AM-1", "GE0/0/1"};
    BurnValues readBack = sent;
    readBack.cevlan = 5;
    // Items are listed under Sent, each with its result. Read back shows the changed Cevlan 5, and
    // the verification message ends the text.
    EXPECT_EQ(
        describeRecordDetails(burnDetailsJson({sent,
                                               {{"ip", "stored"}, {"tpid1", "烧录VLANTYPE1失败!"}},
                                               readBack,
                                               "Cevlan烧录验证失败!"})),
        "Sent: IP 192.168.1.11, TPID1 1, TPID2 2, Pevlan 3, Cevlan 4, Device Name AM-1, "
        "Port Name GE0/0/1\n"
        "  IP: stored\n"
        "  TPID1: 烧录VLANTYPE1失败!\n"
        "Read back: IP 192.168.1.11, TPID1 1, TPID2 2, Pevlan 3, Cevlan 5, Device Name "
        "AM-1, Port Name GE0/0/1\n"
        "Verification: Cevlan烧录验证失败!");
    EXPECT_EQ(describeRecordDetails(burnDetailsJson({sent, {}, std::nullopt, ""})),
              "Sent: IP 192.168.1.11, TPID1 1, TPID2 2, Pevlan 3, Cevlan 4, Device Name AM-1, "
              "Port Name GE0/0/1\nRead back: none\nVerification: matched");
    EXPECT_EQ(
        describeRecordDetails(shownDetailsJson("Basic Info", "IP Address: 1.2.3.4\nTPID1: 1")),
        "Shown: Basic Info\nIP Address: 1.2.3.4\nTPID1: 1");
    // Anything else is shown as stored, never dropped.
    EXPECT_EQ(describeRecordDetails("not json {"), "not json {");
    // A sent value that is not an object reads as "none", and no verification message reads as
    // "matched".
    EXPECT_EQ(describeRecordDetails("{\"sent\":7,\"items\":{}}"),
              "Sent: none\nRead back: none\nVerification: matched");
}

// The variables are set on the test process itself. The argument says whether the folder is
// created: true creates it, and false only computes the path.
TEST_F(RecordStoreTest, TheDefaultPathFollowsXdgDataHomeElseHome) {
    const std::string xdg = path("xdg");
    ASSERT_EQ(::setenv("XDG_DATA_HOME", xdg.c_str(), 1), 0);
    auto fromXdg = defaultRecordsPath(true);
    ASSERT_TRUE(fromXdg.ok()) << fromXdg.failure().message;
    EXPECT_EQ(fromXdg.value(), xdg + "/amfield/records.sqlite");
    EXPECT_TRUE(std::filesystem::is_directory(xdg + "/amfield"));

    const std::string home = path("home");
    ASSERT_EQ(::setenv("HOME", home.c_str(), 1), 0);
    // A relative XDG_DATA_HOME is skipped, and HOME/.local/share is used.
    ASSERT_EQ(::setenv("XDG_DATA_HOME", "relative/is/ignored", 1), 0);
    auto fromHome = defaultRecordsPath(false);
    ASSERT_TRUE(fromHome.ok());
    EXPECT_EQ(fromHome.value(), home + "/.local/share/amfield/records.sqlite");
    EXPECT_FALSE(std::filesystem::exists(home));  // not asked to create it
    ASSERT_EQ(::unsetenv("XDG_DATA_HOME"), 0);
    ASSERT_TRUE(defaultRecordsPath(true).ok());
    EXPECT_TRUE(std::filesystem::is_directory(home + "/.local/share/amfield"));
}

// ---- Faults ----

void expectOpenFails(const std::string& file, const std::string& part) {
    auto store = RecordStore::open(file);
    ASSERT_FALSE(store.ok()) << file;
    EXPECT_EQ(store.failure().message.rfind("records " + file + ": ", 0), 0u)
        << store.failure().message;
    EXPECT_NE(store.failure().message.find(part), std::string::npos) << store.failure().message;
}

TEST_F(RecordStoreTest, AMissingFolderOrAPathUnderAFileCannotBeOpened) {
    expectOpenFails(path("missing/records.sqlite"), "No such file or directory");
    std::ofstream(path("plain-file")) << "x";
    // A path under a regular file fails with ENOTDIR, not ENOENT.
    expectOpenFails(path("plain-file/records.sqlite"), "Not a directory");
}

// Opens records at `file` in a child running as nobody (permissions do not stop root): "opened",
// or the failure's message.
std::string openAsNobody(const std::string& file) {
    // The child writes its result into this pipe; the parent reads it to end of file, which comes
    // when the child exits and its write end closes.
    int message[2];
    if (::pipe(message) != 0)
        return "no pipe";
    const pid_t child = ::fork();
    if (child < 0)
        return "no child";
    if (child == 0) {
        ::close(message[0]);
        // The group is set before the user, because once the user is 65534 the process may no
        // longer change its group. Failing either gives exit 2.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(2);
        auto store = RecordStore::open(file);
        const std::string text = store.ok() ? std::string("opened") : store.failure().message;
        (void)!::write(message[1], text.data(), text.size());
        ::_exit(0);
    }
    ::close(message[1]);
    std::string text;
    char buffer[256];
    for (ssize_t n; (n = ::read(message[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(n));
    ::close(message[0]);
    int exitStatus = 0;
    // Anything but a clean exit 0, including a failed setgid or setuid, is reported as "could not
    // become nobody".
    if (::waitpid(child, &exitStatus, 0) != child || !WIFEXITED(exitStatus) ||
        WEXITSTATUS(exitStatus) != 0)
        return "could not become nobody";
    return text;
}

// Lets nobody reach `folder` through its parents.
void openThePathTo(const std::filesystem::path& folder) {
    // The loop stops at the root, whose parent_path is itself. Failures are ignored, since a
    // folder that nobody cannot enter shows up later as a wrong message.
    for (std::filesystem::path p = folder; p.has_parent_path() && p != p.parent_path();
         p = p.parent_path()) {
        std::error_code ignored;
        std::filesystem::permissions(p.parent_path(), std::filesystem::perms::others_exec,
                                     std::filesystem::perm_options::add, ignored);
    }
}

// SQLite opens a file it may not write read-only, without an error; such records are refused at
// once rather than failing every write while the operator is shown verified outcomes.
TEST_F(RecordStoreTest, AWriteProtectedRecordsFileIsRefusedAtOpen) {
    // The file is first made and given a record by this process, so that it is a valid records
    // database.
    const std::string folder = path("protected");
    std::filesystem::create_directory(folder);
    const std::string file = folder + "/records.sqlite";
    {
        auto store = RecordStore::open(file);
        ASSERT_TRUE(store);
        ASSERT_TRUE(store.value()->append(entryFor("A")).ok());
    }
    // The lock file left by the first open is removed and the folder opened to all, so that the
    // refusal can come only from the records file being read-only.
    std::filesystem::remove(file + ".lock");
    std::filesystem::permissions(folder, std::filesystem::perms::all);
    std::filesystem::permissions(file, std::filesystem::perms::owner_read |
                                           std::filesystem::perms::group_read |
                                           std::filesystem::perms::others_read);
    // A non-root user is stopped by the file's permissions directly; root is not, so the open is
    // tried as nobody.
    if (::geteuid() != 0) {
        expectOpenFails(file, "read-only");
        return;
    }
    openThePathTo(folder);
    const std::string text = openAsNobody(file);
    EXPECT_EQ(text.rfind("records " + file + ": ", 0), 0u) << text;
    EXPECT_NE(text.find("read-only"), std::string::npos) << text;
}

TEST_F(RecordStoreTest, AReadOnlyFolderCannotBeOpened) {
    const std::string folder = path("read-only");
    std::filesystem::create_directory(folder);
    std::filesystem::permissions(
        folder, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec |
                    std::filesystem::perms::group_read | std::filesystem::perms::group_exec |
                    std::filesystem::perms::others_read | std::filesystem::perms::others_exec);
    if (::geteuid() != 0) {
        expectOpenFails(folder + "/records.sqlite", "Permission denied");
        return;
    }
    // Folder permissions do not stop root: the open is tried by a child running as nobody.
    openThePathTo(folder);
    const std::string text = openAsNobody(folder + "/records.sqlite");
    EXPECT_EQ(text.rfind("records " + folder + "/records.sqlite: ", 0), 0u) << text;
    EXPECT_NE(text.find("Permission denied"), std::string::npos) << text;
}

TEST_F(RecordStoreTest, RecordsHeldByAnotherProcessAreRefusedUntilItEnds) {
    const std::string file = path("records.sqlite");
    // ready carries the child's open result to the parent. release keeps the child holding the
    // store until the parent closes its end.
    int ready[2], release[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(release), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(ready[0]);
        ::close(release[1]);  // so that the parent's close is the end of the pipe
        // The child keeps this store open, and with it the file, until it exits.
        auto store = RecordStore::open(file);
        const char status = store.ok() ? 'y' : 'n';
        (void)!::write(ready[1], &status, 1);
        char ignored;
        (void)!::read(release[0], &ignored, 1);  // until the parent closes its end
        ::_exit(store.ok() ? 0 : 1);
    }
    ::close(ready[1]);
    ::close(release[0]);
    char status = 0;
    // The parent waits here until the child has the file open, so that its own open below meets a
    // held file.
    ASSERT_EQ(::read(ready[0], &status, 1), 1);
    ASSERT_EQ(status, 'y');

    // The open is refused with this message while the child holds the file.
    expectOpenFails(file, "in use by another amfield process");

    ::close(release[1]);
    int exitStatus = 0;
    ASSERT_EQ(::waitpid(child, &exitStatus, 0), child);
    EXPECT_TRUE(WIFEXITED(exitStatus) && WEXITSTATUS(exitStatus) == 0);
    ::close(ready[0]);
    // Once the child has exited, the same file opens again.
    EXPECT_TRUE(RecordStore::open(file).ok());
}

TEST_F(RecordStoreTest, ASecondOpenInTheSameProcessIsRefusedToo) {
    auto first = openStore();
    ASSERT_TRUE(first);
    // The file is held by this process, but the message is the same as for another process.
    expectOpenFails(path("records.sqlite"), "in use by another amfield process");
}

TEST_F(RecordStoreTest, ATruncatedGarbageOrForeignFileIsRefused) {
    {
        auto store = openStore();
        ASSERT_TRUE(store);
        // 200 records of about 3000 bytes each make the file large enough for halving it to cut
        // into stored data.
        RecordEntry big = entryFor("A");
        big.details = "{\"pad\":\"" + std::string(3000, 'x') + "\"}";
        for (int i = 0; i < 200; ++i)
            ASSERT_TRUE(store->append(big).ok());
    }  // closing checkpoints the log into the file
    const std::string file = path("records.sqlite");
    // Closing the store checkpoints the log into the file, so no -wal file remains and halving the
    // main file really loses data.
    ASSERT_FALSE(std::filesystem::exists(file + "-wal"));
    std::filesystem::resize_file(file, std::filesystem::file_size(file) / 2);
    expectOpenFails(file, "damaged");

    std::ofstream(path("garbage.sqlite"), std::ios::binary) << std::string(8192, '\x5A');
    expectOpenFails(path("garbage.sqlite"), "not a records database, or damaged");

    // This is a valid SQLite file without the records table.
    ASSERT_TRUE(rawQuery(path("foreign.sqlite"), "CREATE TABLE contacts (name TEXT)").empty());
    expectOpenFails(path("foreign.sqlite"), "an SQLite database of another program");

    // user_version 99 is above the versions this build knows.
    ASSERT_TRUE(rawQuery(path("newer.sqlite"), "PRAGMA user_version = 99").empty());
    expectOpenFails(path("newer.sqlite"), "written by a newer amfield (schema version 99");
}

// Keeps a file-size limit for the scope of a test and lets writes past it fail with EFBIG instead
// of ending the process.
class FileSizeLimit {
public:
    // Only the soft limit is lowered, so the hard limit stays and the destructor can raise the
    // soft limit again. SIGXFSZ is ignored so that writes past the limit return EFBIG and do not
    // end the process.
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        previous_ = ::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    // The limit and then the signal handler are restored to what they were before.
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        ::signal(SIGXFSZ, previous_);
    }

private:
    rlimit saved_{};
    sighandler_t previous_{};
};

TEST_F(RecordStoreTest, AWriteThatFailsIsAnErrorAndEveryStoredRecordSurvives) {
    std::set<std::string> stored;
    std::string failure;
    {
        auto store = openStore();
        ASSERT_TRUE(store);
        // The limit is declared after the store, so it is destroyed first and the store closes
        // with the old limit back in place.
        FileSizeLimit limit(256 * 1024);
        RecordEntry big = entryFor("A");
        big.details = "{\"pad\":\"" + std::string(2000, 'x') + "\"}";
        // Appends of about 2000 bytes each stop at the first failure. The 10000 cap keeps a limit
        // that never bites from looping without end.
        for (int i = 0; i < 10'000 && failure.empty(); ++i) {
            auto r = store->append(big);
            if (r.ok())
                stored.insert(r->id);
            else
                failure = r.failure().message;
        }
    }
    ASSERT_FALSE(failure.empty()) << "the limit was never reached";
    EXPECT_NE(failure.find("the record could not be written"), std::string::npos) << failure;
    EXPECT_FALSE(stored.empty());

    auto reopened = RecordStore::open(path("records.sqlite"));
    ASSERT_TRUE(reopened.ok()) << reopened.failure().message;
    auto all = reopened.value()->query({});
    ASSERT_TRUE(all.ok());
    std::set<std::string> found;
    for (const Record& r : all.value())
        found.insert(r.id);
    // The sets must be equal: every append that returned ok is in the file, and no failed append
    // left a record.
    EXPECT_EQ(found, stored);
}

TEST_F(RecordStoreTest, AKilledWriterLosesNoRecordWhoseAppendReturned) {
    const std::string file = path("records.sqlite");
    // The child program appends records to `file` and prints each id on its standard output.
    testing::ChildProcess child(RECORDS_APPEND_CHILD_PATH, {file});
    ASSERT_TRUE(child.started());
    std::vector<std::string> ids;
    while (ids.size() < 300) {
        auto line = child.readLine(20.0);
        ASSERT_TRUE(line) << "the child stopped after " << ids.size() << " records";
        ids.push_back(*line);
    }
    // After SIGKILL, finish drains the pipes and reaps the child, which should report the signal.
    child.kill(SIGKILL);
    auto ended = child.finish(20.0);
    ASSERT_TRUE(ended);
    EXPECT_EQ(ended->signal, SIGKILL);
    // Ids that were on their way through the pipe when the child died.
    std::size_t start = 0;
    // Only complete lines count; a partial last id that was cut off by the kill is left out.
    for (std::size_t end; (end = ended->out.find('\n', start)) != std::string::npos;
         start = end + 1) {
        ids.push_back(ended->out.substr(start, end - start));
    }

    EXPECT_EQ(rawQuery(file, "PRAGMA integrity_check"), std::vector<std::string>{"ok"});
    auto store = RecordStore::open(file);
    ASSERT_TRUE(store.ok()) << store.failure().message;
    auto all = store.value()->query({});
    ASSERT_TRUE(all.ok());
    std::set<std::string> found;
    for (const Record& r : all.value())
        found.insert(r.id);
    for (const std::string& id : ids)
        EXPECT_TRUE(found.count(id)) << id;
    // The file may hold more records than ids were seen, for appends that were stored before the
    // child could print their ids.
    EXPECT_GE(found.size(), ids.size());
}

TEST_F(RecordStoreTest, ReadingOnlyNeedsAnExistingFileAndTakesNoRecord) {
    auto missing = RecordStore::openForReading(path("none.sqlite"));
    ASSERT_FALSE(missing.ok());
    // Reading never creates a file, so a missing file is an error with exactly this message.
    EXPECT_EQ(missing.failure().message, "records " + path("none.sqlite") + ": no such file");

    auto writer = openStore();
    ASSERT_TRUE(writer);
    ASSERT_TRUE(writer->append(entryFor("A")).ok());
    // Readable while the writer holds its lock.
    auto reader = RecordStore::openForReading(path("records.sqlite"));
    ASSERT_TRUE(reader.ok()) << reader.failure().message;
    auto all = reader.value()->query({});
    ASSERT_TRUE(all.ok());
    EXPECT_EQ(all->size(), 1u);
    // A store opened for reading refuses appends.
    auto refused = reader.value()->append(entryFor("B"));
    ASSERT_FALSE(refused.ok());
    EXPECT_NE(refused.failure().message.find("open for reading only"), std::string::npos);
}

}  // namespace
}  // namespace amfield
