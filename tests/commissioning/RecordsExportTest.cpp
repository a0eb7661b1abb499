// Exporting the records: CSV that reads back cell for cell, JSON that parses, and amfield-cli's
// `records export` run through a pipe.
#include <nlohmann/json.hpp>
#include <sstream>

#include "ChildProcess.h"
#include "RecordsTestSupport.h"
#include "commissioning/BurnRecord.h"
#include "commissioning/Csv.h"
#include "commissioning/RecordsExport.h"
#include "commissioning/UtcTime.h"
#include "tests/common/ScopedTimeZone.h"

namespace amfield {
namespace {

using nlohmann::json;
using testing::entryFor;

// The prefix that every CSV export must begin with. parseCsvExport checks for it and strips it
// before the text reaches csv::parse.
constexpr std::string_view kBom = "\xEF\xBB\xBF";
// The header row, in the order expected. The burn-values test finds a column by its position in
// this list. The tricky row is padded to this length. Reordering it changes which cell each lookup
// reads.
const std::vector<std::string> kCsvHeader = {"id",
                                             "time_utc",
                                             "box",
                                             "port",
                                             "esn",
                                             "mac",
                                             "operation",
                                             "outcome",
                                             "alert",
                                             "details",
                                             "burn_id",
                                             "reason",
                                             "handset",
                                             "host",
                                             "operator",
                                             "version",
                                             "box_mac",
                                             "wifi_name",
                                             "plan_file",
                                             "plan_line",
                                             "ip",
                                             "tpid1",
                                             "tpid2",
                                             "pevlan",
                                             "cevlan",
                                             "device_name",
                                             "port_name",
                                             "read_back_ip",
                                             "read_back_tpid1",
                                             "read_back_tpid2",
                                             "read_back_pevlan",
                                             "read_back_cevlan",
                                             "read_back_device_name",
                                             "read_back_port_name"};

// 2026-12-13T08:00:00Z and the days around it.
constexpr std::int64_t kDecember13 = 1'797'148'800'000;
// One day in milliseconds: 24 × 3,600 × 1,000 = 86,400,000. The fixture times are in milliseconds,
// while the UtcTime functions below work in microseconds, hence their `* 1000`.
constexpr std::int64_t kDay = 86'400'000;

// Each test gets a fresh records.sqlite in its temp folder, holding three entries at known
// instants. ids_ and tricky_ record what was stored so that exports can be compared against it.
class RecordsExportTest : public testing::TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        file_ = path("records.sqlite");
        // The store's clock hands these out in turn. The tests expect the second reading, 123 ms
        // past kDecember13, to be the tricky entry's time. So the expected order is one day
        // before, then +123 ms, then one day after.
        std::int64_t times[] = {kDecember13 - kDay, kDecember13 + 123, kDecember13 + kDay};
        std::size_t next = 0;
        // The lambda captures times and next by reference. It is only valid while SetUp runs,
        // which is as long as this store lives.
        auto store = RecordStore::open(file_, [&] { return times[next++]; });
        ASSERT_TRUE(store.ok()) << store.failure().message;
        // The alert mixes a comma, quotes, a CRLF and non-ASCII text. This forces CSV quoting and
        // JSON escaping, and both must round-trip it exactly.
        RecordEntry tricky = entryFor("ESN-2", "burn", "failed");
        tricky.alert = "烧录IP失败!, \"again\"\r\nsecond line";
        // These details are valid JSON, so the JSON export is expected to embed them as a nested
        // object rather than a string.
        tricky.details = "{\"sent\":{\"ip\":\"1.2.3.4\"}}";
        tricky.burnId = "burn-2";
        tricky.reason = "item_failed";
        tricky.handset = "handset-1";
        tricky.host = "tablet-7";
        tricky.operatorName = "Li Wei, \"A\"";
        tricky.version = "1.0.0 build 1";
        tricky.boxMac = "a0:b1:c2:d3:e4:f5";
        tricky.wifiName = "BurnerBox-17";
        tricky.planFile = "north.csv";
        // Only this entry has a plan line. The burn test, by contrast, expects plan_line to be
        // empty.
        tricky.planLine = 4;
        // Appended oldest to newest, so ids_[0], ids_[1] and ids_[2] follow the three clock
        // readings. The recordIndexes in the CLI cases index this vector.
        for (const RecordEntry& e : {entryFor("ESN-1"), tricky, entryFor("ESN-1")}) {
            auto r = store.value()->append(e);
            ASSERT_TRUE(r.ok());
            ids_.push_back(r->id);
        }
        // Kept so that tests compare exported cells with the exact stored strings.
        tricky_ = tricky;
    }

    std::string file_;
    std::vector<std::string> ids_;
    RecordEntry tricky_;
};

// If the prefix is missing, EXPECT_EQ records a failure but the first kBom.size() characters are
// still dropped. The parsed cells then no longer match either.
csv::Table parseCsvExport(const std::string& text) {
    EXPECT_EQ(text.substr(0, kBom.size()), kBom);
    return csv::parse(std::string_view(text).substr(kBom.size()));
}

// Three records plus a header. The middle row is the tricky entry, read back unchanged after
// quoting.
TEST_F(RecordsExportTest, CsvReadsBackCellForCellOldestFirst) {
    auto store = RecordStore::openForReading(file_);
    ASSERT_TRUE(store.ok());
    std::ostringstream out;
    // oldestFirst sorts ascending by time. The returned count covers records only, not the header
    // row, hence 3.
    auto written = exportRecords(*store.value(), {.oldestFirst = true}, ExportFormat::Csv, out);
    ASSERT_TRUE(written.ok());
    EXPECT_EQ(written.value(), 3u);
    const csv::Table table = parseCsvExport(out.str());
    ASSERT_EQ(table.rows.size(), 4u);
    EXPECT_EQ(table.rows[0].cells, kCsvHeader);
    // Fields not set in SetUp come from entryFor. The CSV port is the text "1", whereas the JSON
    // export gives it as a number.
    std::vector<std::string> tricky = {ids_[1],
                                       "2026-12-13T08:00:00.123Z",
                                       tricky_.box,
                                       "1",
                                       tricky_.esn,
                                       tricky_.mac,
                                       tricky_.operation,
                                       tricky_.outcome,
                                       tricky_.alert,
                                       tricky_.details,
                                       "burn-2",
                                       "item_failed",
                                       "handset-1",
                                       "tablet-7",
                                       "Li Wei, \"A\"",
                                       "1.0.0 build 1",
                                       "a0:b1:c2:d3:e4:f5",
                                       "BurnerBox-17",
                                       "north.csv",
                                       "4"};
    // The list has 20 cells. resize pads it with empty strings to the header's 34 columns.
    tricky.resize(kCsvHeader.size());  // a burn without its values whole: no value columns
    EXPECT_EQ(table.rows[2].cells, tricky);
    EXPECT_EQ(table.rows[1].cells[0], ids_[0]);
    EXPECT_EQ(table.rows[3].cells[0], ids_[2]);
    EXPECT_NE(out.str().find("\r\n"), std::string::npos);
}

// The ESN filter selects only the tricky entry.
TEST_F(RecordsExportTest, JsonIsAnArrayOfObjectsWithTheDetailsAsJson) {
    auto store = RecordStore::openForReading(file_);
    ASSERT_TRUE(store.ok());
    std::ostringstream out;
    ASSERT_TRUE(exportRecords(*store.value(), {.esn = "ESN-2"}, ExportFormat::Json, out).ok());
    // With allow_exceptions false, bad input yields a discarded value instead of throwing.
    // is_array then fails and prints the raw output.
    const json parsed = json::parse(out.str(), nullptr, false);
    ASSERT_TRUE(parsed.is_array()) << out.str();
    ASSERT_EQ(parsed.size(), 1u);
    const json& r = parsed[0];
    EXPECT_EQ(r["id"], ids_[1]);
    EXPECT_EQ(r["time_utc"], "2026-12-13T08:00:00.123Z");
    // JSON carries both the formatted time and the raw milliseconds: 1,797,148,800,000 + 123.
    EXPECT_EQ(r["time_ms"], kDecember13 + 123);
    EXPECT_EQ(r["port"], 1);
    EXPECT_EQ(r["esn"], "ESN-2");
    EXPECT_EQ(r["alert"], tricky_.alert);
    // Valid details are embedded as an object, so they can be indexed down to sent.ip.
    EXPECT_EQ(r["details"]["sent"]["ip"], "1.2.3.4");
    EXPECT_EQ(r["burn_id"], "burn-2");
    EXPECT_EQ(r["reason"], "item_failed");
    EXPECT_EQ(r["handset"], "handset-1");
    EXPECT_EQ(r["host"], "tablet-7");
    EXPECT_EQ(r["operator"], tricky_.operatorName);
    EXPECT_EQ(r["version"], "1.0.0 build 1");
    EXPECT_EQ(r["box_mac"], "a0:b1:c2:d3:e4:f5");
    EXPECT_EQ(r["wifi_name"], "BurnerBox-17");
    EXPECT_EQ(r["plan_file"], "north.csv");
    EXPECT_EQ(r["plan_line"], 4);
}

// A burn's values sent and read back in columns of their own, the IP as dotted text.
TEST_F(RecordsExportTest, CsvHasTheBurnValuesInColumnsOfTheirOwn) {
    // A separate file, so the fixture's three entries add no rows here.
    const std::string other = path("burn.sqlite");
    {
        auto store = RecordStore::open(other);
        ASSERT_TRUE(store.ok());
        const BurnValues sent{0x0A000001, 33024, 34984, 101, 201, "North, \"A1\"", "GE0/0/1"};
        BurnValues readBack = sent;
        // The read-back differs only in pevlan. So pevlan 101 against read_back_pevlan 102 shows
        // that the two column groups come from separate sources.
        readBack.pevlan = 102;
        RecordEntry e = entryFor("ESN-7", "burn", "failed");
        e.details = burnDetailsJson({sent, {}, readBack, "Pevlan烧录验证失败!"});
        ASSERT_TRUE(store.value()->append(e).ok());
        RecordEntry unanswered = e;
        // No read-back here, so every read_back_ column of this row is expected to be empty.
        unanswered.details = burnDetailsJson({sent, {}, std::nullopt, "timeout"});
        ASSERT_TRUE(store.value()->append(unanswered).ok());
    }
    auto store = RecordStore::openForReading(other);
    ASSERT_TRUE(store.ok());
    std::ostringstream out;
    ASSERT_TRUE(exportRecords(*store.value(), {.oldestFirst = true}, ExportFormat::Csv, out).ok());
    const csv::Table table = parseCsvExport(out.str());
    ASSERT_EQ(table.rows.size(), 3u);
    // Row 1 is the first burn entry because of oldestFirst. A name absent from kCsvHeader gives an
    // index equal to its size, and at() then throws.
    const auto column = [&](std::size_t row, const std::string& name) {
        const auto at = std::find(kCsvHeader.begin(), kCsvHeader.end(), name) - kCsvHeader.begin();
        return table.rows[row].cells.at(static_cast<std::size_t>(at));
    };
    EXPECT_EQ(column(1, "ip"), "10.0.0.1");
    EXPECT_EQ(column(1, "tpid1"), "33024");
    EXPECT_EQ(column(1, "pevlan"), "101");
    EXPECT_EQ(column(1, "device_name"), "North, \"A1\"");
    EXPECT_EQ(column(1, "read_back_pevlan"), "102");
    EXPECT_EQ(column(1, "read_back_port_name"), "GE0/0/1");
    EXPECT_EQ(column(2, "cevlan"), "201");
    EXPECT_EQ(column(2, "read_back_ip"), "");  // the AM never answered the read-back
    EXPECT_EQ(column(1, "plan_line"), "");     // not from a plan
}

// Details that fail to parse as JSON come out as a JSON string holding the original text.
TEST_F(RecordsExportTest, DetailsThatAreNotJsonAreKeptAsText) {
    const std::string other = path("other.sqlite");
    {
        auto store = RecordStore::open(other);
        ASSERT_TRUE(store.ok());
        RecordEntry e = entryFor("ESN-9");
        // Truncated JSON.
        e.details = "{\"cut\": ";
        ASSERT_TRUE(store.value()->append(e).ok());
    }
    auto store = RecordStore::openForReading(other);
    ASSERT_TRUE(store.ok());
    std::ostringstream out;
    ASSERT_TRUE(exportRecords(*store.value(), {}, ExportFormat::Json, out).ok());
    const json parsed = json::parse(out.str(), nullptr, false);
    ASSERT_TRUE(parsed.is_array()) << out.str();
    EXPECT_EQ(parsed.at(0)["details"], "{\"cut\": ");
}

// With no match, CSV still writes its header row, and JSON writes an empty array.
TEST_F(RecordsExportTest, NothingSelectedIsAHeaderOrAnEmptyArray) {
    auto store = RecordStore::openForReading(file_);
    ASSERT_TRUE(store.ok());
    std::ostringstream csvOut, jsonOut;
    ASSERT_TRUE(exportRecords(*store.value(), {.esn = "NONE"}, ExportFormat::Csv, csvOut).ok());
    ASSERT_TRUE(exportRecords(*store.value(), {.esn = "NONE"}, ExportFormat::Json, jsonOut).ok());
    EXPECT_EQ(parseCsvExport(csvOut.str()).rows.size(), 1u);
    EXPECT_EQ(json::parse(jsonOut.str()), json::array());
}

// A stream already in badbit refuses every write. exportRecords must report failure instead of a
// count.
TEST_F(RecordsExportTest, AnOutputThatRefusesTextIsAnError) {
    auto store = RecordStore::openForReading(file_);
    ASSERT_TRUE(store.ok());
    std::ostringstream out;
    out.setstate(std::ios::badbit);
    auto written = exportRecords(*store.value(), {}, ExportFormat::Json, out);
    ASSERT_FALSE(written.ok());
    EXPECT_EQ(written.failure().message, "the export could not be written out");
}

// ---- amfield-cli records export ----

struct CliCase {
    const char* name;
    std::vector<std::string> arguments;  // after `records export --records FILE`
    // Indexes into ids_, so 0 is the oldest fixture entry.
    std::vector<int> recordIndexes;      // the records expected, in order
};

// The fixture's SetUp runs per case, so every CLI run reads the same three-entry file.
class RecordsExportCli : public RecordsExportTest, public ::testing::WithParamInterface<CliCase> {};

TEST_P(RecordsExportCli, WritesTheSelectedRecords) {
    const CliCase& c = GetParam();
    std::vector<std::string> args = {"records", "export", "--records", file_};
    args.insert(args.end(), c.arguments.begin(), c.arguments.end());
    auto run = testing::runProgram(AMFIELD_CLI_PATH, args);
    ASSERT_TRUE(run);
    ASSERT_EQ(run->exitStatus, 0) << run->err;
    // A successful export writes nothing to stderr.
    EXPECT_EQ(run->err, "");
    std::vector<std::string> expected;
    for (int i : c.recordIndexes)
        expected.push_back(ids_[i]);

    std::vector<std::string> got;
    // JSON output is assumed when "json" appears as a separate argument or in the joined
    // --format=json form. Otherwise the output is parsed as CSV.
    const bool asJson = std::find(args.begin(), args.end(), "json") != args.end() ||
                        std::find(args.begin(), args.end(), "--format=json") != args.end();
    if (asJson) {
        const json parsed = json::parse(run->out, nullptr, false);
        ASSERT_TRUE(parsed.is_array()) << run->out;
        for (const json& r : parsed)
            got.push_back(r["id"]);
    } else {
        const csv::Table table = parseCsvExport(run->out);
        ASSERT_FALSE(table.rows.empty());
        EXPECT_EQ(table.rows[0].cells, kCsvHeader);
        // Starts at 1 to skip the header row.
        for (std::size_t i = 1; i < table.rows.size(); ++i)
            got.push_back(table.rows[i].cells.at(0));
    }
    EXPECT_EQ(got, expected);
}

// Expected indexes follow the fixture times. ESN matching ignores letter case. Since 08:00:00Z
// keeps entry 1 at +123 ms. .1231Z is 123,100 µs, later than entry 1's 123,000 µs, which leaves
// only entry 2. A bare date means midnight UTC: 2026-12-14 falls after entry 1 and before entry 2,
// and 2026-12-13 excludes entry 0, whose ESN-1 twin is entry 2.
INSTANTIATE_TEST_SUITE_P(
    Filters, RecordsExportCli,
    ::testing::Values(CliCase{"CsvByDefault", {}, {0, 1, 2}},
                      CliCase{"Json", {"--format", "json"}, {0, 1, 2}},
                      CliCase{"JsonWithEquals", {"--format=json"}, {0, 1, 2}},
                      CliCase{"Esn", {"--esn", "ESN-1"}, {0, 2}},
                      CliCase{"EsnInAnyLetterCase", {"--esn", "esn-1"}, {0, 2}},
                      CliCase{"SinceATime", {"--since", "2026-12-13T08:00:00Z"}, {1, 2}},
                      CliCase{
                          "SinceWithinAMillisecond", {"--since", "2026-12-13T08:00:00.1231Z"}, {2}},
                      CliCase{"SinceADate", {"--since", "2026-12-14"}, {2}},
                      CliCase{"EsnAndSinceAsJson",
                              {"--format", "json", "--esn", "ESN-1", "--since", "2026-12-13"},
                              {2}}),
    [](const auto& info) { return std::string(info.param.name); });

// Without --records, the CLI is expected to read XDG_DATA_HOME/amfield/records.sqlite. A copy of
// the fixture file is placed there, so all three entries come back.
TEST_F(RecordsExportTest, TheDefaultRecordsAreUnderXdgDataHome) {
    const std::string xdg = path("xdg");
    std::filesystem::create_directories(xdg + "/amfield");
    std::filesystem::copy_file(file_, xdg + "/amfield/records.sqlite");
    auto run = testing::runProgram(AMFIELD_CLI_PATH, {"records", "export", "--format", "json"},
                                   {{"XDG_DATA_HOME", xdg}});
    ASSERT_TRUE(run);
    ASSERT_EQ(run->exitStatus, 0) << run->err;
    EXPECT_EQ(json::parse(run->out, nullptr, false).size(), 3u) << run->out;
}

struct BadCase {
    const char* name;
    std::vector<std::string> arguments;
    // A substring that stderr must contain. The full message text is not compared.
    std::string messageHolds;
};

class RecordsExportCliRefuses : public RecordsExportTest,
                                public ::testing::WithParamInterface<BadCase> {};

// Every refused invocation exits with status 2 and prints nothing on stdout.
TEST_P(RecordsExportCliRefuses, WithAMessageAndStatus2) {
    std::vector<std::string> args = GetParam().arguments;
    // The FILE and MISSING placeholders become real paths here, because the temp folder exists
    // only once the fixture has set up.
    for (std::string& a : args) {
        if (a == "FILE")
            a = file_;
        if (a == "MISSING")
            a = path("missing.sqlite");
    }
    auto run = testing::runProgram(AMFIELD_CLI_PATH, args);
    ASSERT_TRUE(run);
    EXPECT_EQ(run->exitStatus, 2);
    EXPECT_EQ(run->out, "");
    std::string holds = GetParam().messageHolds;
    // The message for a missing file names the resolved path.
    if (holds == "MISSING")
        holds = "records " + path("missing.sqlite") + ": no such file";
    EXPECT_NE(run->err.find(holds), std::string::npos) << run->err;
}

// The cases cover four kinds of refusal: a time without Z, an impossible calendar date, an option
// missing its value, and a records file that does not exist.
INSTANTIATE_TEST_SUITE_P(
    Options, RecordsExportCliRefuses,
    ::testing::Values(
        BadCase{"UnknownOption",
                {"records", "export", "--records", "FILE", "--colour"},
                "unknown option --colour"},
        BadCase{"BadFormat",
                {"records", "export", "--records", "FILE", "--format", "xml"},
                "--format is csv or json, not xml"},
        BadCase{"LocalTime",
                {"records", "export", "--records", "FILE", "--since", "2026-12-13T08:00:00"},
                "--since takes a UTC time"},
        BadCase{"ImpossibleDate",
                {"records", "export", "--records", "FILE", "--since", "2026-02-30"},
                "not 2026-02-30"},
        BadCase{"MissingValue",
                {"records", "export", "--records", "FILE", "--esn"},
                "option --esn needs a value"},
        BadCase{"UnknownCommand", {"records", "import"}, "unknown command import"},
        BadCase{"NoCommand", {"records"}, "a command is needed"},
        BadCase{"MissingFile", {"records", "export", "--records", "MISSING"}, "MISSING"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(UtcTime, FormatsAndReadsBack) {
    // Both formatters take microseconds. The millisecond form cuts 123,456 µs to .123, while the
    // micro form keeps all six digits.
    EXPECT_EQ(formatUtcMillis(kDecember13 * 1000 + 123'456), "2026-12-13T08:00:00.123Z");
    EXPECT_EQ(formatUtcMicros(kDecember13 * 1000 + 123'456), "2026-12-13T08:00:00.123456Z");
    EXPECT_EQ(formatUtcMicros(0), "1970-01-01T00:00:00.000000Z");
    // -1,000 µs is one millisecond before the epoch. The date therefore rolls back to 1969 and
    // does not show a negative fraction.
    EXPECT_EQ(formatUtcMillis(-1000), "1969-12-31T23:59:59.999Z");
    EXPECT_EQ(parseUtcTime("2026-12-13T08:00:00.123456Z"), kDecember13 * 1000 + 123'456);
    EXPECT_EQ(parseUtcTime("2026-12-13T08:00Z"), kDecember13 * 1000);
    // A bare date parses to midnight UTC. kDecember13 is 08:00, so subtracting 8 × 3,600,000 ms
    // gives midnight, and × 1,000 converts that to microseconds.
    EXPECT_EQ(parseUtcTime("2026-12-13"), (kDecember13 - 8 * 3'600'000) * 1000);
    // 2028 is a leap year, so February 29 is accepted and lies exactly one day before March 1.
    EXPECT_EQ(parseUtcTime("2028-02-29").value() + kDay * 1000, parseUtcTime("2028-03-01"));
    // The rejected inputs cover an empty string, month 13, February 29 in 2027, a missing Z, a
    // trailing space, hour 24, a dot with no digits, and day-first order.
    for (const char* bad : {"", "2026-13-01", "2027-02-29", "2026-12-13T08:00:00", "2026-12-13 ",
                            "2026-12-13T24:00Z", "2026-12-13T08:00:00.Z", "13/12/2026"}) {
        EXPECT_EQ(parseUtcTime(bad), std::nullopt) << bad;
    }
}

struct LocalTimeCase {
    const char* name;
    const char* zone;
    // Microseconds since the epoch.
    std::int64_t micros;
    // The expected text, to the second, in the zone given by zone.
    const char* shown;
};

class LocalTime : public ::testing::TestWithParam<LocalTimeCase> {};

TEST_P(LocalTime, ShowsTheInstantInTheZoneToTheSecond) {
    const testing::ScopedTimeZone zone(GetParam().zone);
    // The fraction is dropped: in the Utc case, 999,999 µs past 08:00 still shows 08:00:00.
    EXPECT_EQ(formatLocalSeconds(GetParam().micros), GetParam().shown);
}

// The zones are POSIX TZ strings. CST-8 is eight hours ahead of UTC, so 08:00Z shows as 16:00.
// EST5EDT is five hours behind in December and four hours behind under summer time, which runs
// from the second Sunday of March to the first Sunday of November. That gives 03:00 on December 13
// and 04:00 for the instant 180 days earlier, June 16. One microsecond before the epoch shows as
// the last second of 1969.
INSTANTIATE_TEST_SUITE_P(
    Zones, LocalTime,
    ::testing::Values(
        LocalTimeCase{"Utc", "UTC0", kDecember13 * 1000 + 999'999, "2026-12-13 08:00:00"},
        LocalTimeCase{"Beijing", "CST-8", kDecember13 * 1000 + 123'456, "2026-12-13 16:00:00"},
        LocalTimeCase{"BeijingAcrossMidnight", "CST-8", (kDecember13 + 8 * 3'600'000) * 1000,
                      "2026-12-14 00:00:00"},
        LocalTimeCase{"NewYork", "EST5EDT,M3.2.0,M11.1.0", kDecember13 * 1000,
                      "2026-12-13 03:00:00"},
        LocalTimeCase{"NewYorkSummer", "EST5EDT,M3.2.0,M11.1.0", (kDecember13 - 180 * kDay) * 1000,
                      "2026-06-16 04:00:00"},
        LocalTimeCase{"BeforeTheEpoch", "UTC0", -1, "1969-12-31 23:59:59"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace amfield
