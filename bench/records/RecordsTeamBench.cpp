// The team's records: pushing 100,000 records to a PostgreSQL server on loopback (a throwaway
// cluster with fsync on, as a real server keeps it), pushing them again when all are there, and
// the site report of a 10,000-row plan over those 100,000 records, from the records file and from
// the server. Prints a Markdown table of the median of --runs runs beside each goal.
//
//   records_team_bench [--runs N] [--records N] [--rows N]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "commissioning/BurnRecord.h"
#include "commissioning/RecordStore.h"
#include "commissioning/RecordsPush.h"
#include "commissioning/SiteReport.h"
#include "commissioning/Uuid.h"
#include "tests/support/PostgresCluster.h"

using namespace amfield;
namespace fs = std::filesystem;

namespace {

// Pads to five digits: row 42 gives "ESN-00042". Larger rows simply get more digits, and the
// 16-byte buffer holds them.
std::string esnOf(std::size_t row) {
    char text[16];
    std::snprintf(text, sizeof text, "ESN-%05zu", row);
    return text;
}

// Per-row values shared by the records and by planText, so that the plan and the records agree.
// Row 5 gives pevlan 6, OLT-5 and GE0/0/5; pevlan stays within 1..4094.
BurnValues valuesOf(std::size_t row) {
    return BurnValues{0x0A000000u + static_cast<std::uint32_t>(row),
                      33024,
                      34984,
                      static_cast<std::uint32_t>(1 + row % 4094),
                      201,
                      "OLT-" + std::to_string(row),
                      "GE0/0/" + std::to_string(row % 48)};
}

// `count` records over `rows` AMs: for each, burns (stored, then verified) and information shown,
// as a site's handsets would leave them.
std::vector<Record> siteRecords(std::size_t count, std::size_t rows) {
    std::vector<Record> records;
    records.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        // Record i belongs to row i % rows, and round i / rows picks its kind. With 100,000
        // records over 10,000 rows, record 25,000 is row 0 in round 2, which is kind 2, a verified
        // burn; round 9 is kind 0.
        const std::size_t row = i % rows;
        const BurnValues v = valuesOf(row);
        Record r;
        // The index stands in for the id when no UUID can be made.
        r.id = randomUuid().value_or(std::to_string(i));
        // Times rise by 10 ms per record, so time order is the order of `i`.
        r.timeMs = 1'800'000'000'000 + static_cast<std::int64_t>(i) * 10;
        r.box = "192.168.4.1:2222";
        r.port = static_cast<int>(row % 3) + 1;
        r.esn = esnOf(row);
        r.mac = "02:00:00:00:00:01";
        // Rounds of information shown, a burn stored, its verification: the last round is
        // information, so every row's latest burn is a verified one.
        const int kind = static_cast<int>((i / rows) % 3);
        r.operation = kind == 0 ? operation::kAmInfo : operation::kBurn;
        r.outcome = kind == 0 ? "shown" : kind == 1 ? outcome::kSucceeded : outcome::kVerified;
        BurnRecordDetails details{v, {}, v, ""};
        for (const char* item :
             {"ip", "tpid1", "tpid2", "pevlan", "cevlan", "device_name", "port_name"})
            details.items.push_back({item, "stored"});
        r.details = kind == 0 ? shownDetailsJson("Basic Info", "IP Address: 10.0.0.1")
                              : burnDetailsJson(details);
        r.alert = kind == 1 ? "Burn Succeed!" : "";
        r.handset = i % 2 ? "handset-a" : "handset-b";
        r.host = i % 2 ? "tablet-a" : "tablet-b";
        r.operatorName = "Li Wei";
        r.version = "1.0.0 build 1";
        r.boxMac = "a0:b1:c2:d3:e4:f" + std::to_string(row % 10);
        r.planFile = "site.csv";
        r.planLine = static_cast<int>(row) + 2;
        records.push_back(std::move(r));
    }
    return records;
}

// Writes each row's address octet by octet from the value in valuesOf: row 300 gives 10.0.1.44.
// Cevlan is fixed at 201, as in the records.
std::string planText(std::size_t rows) {
    std::ostringstream text;
    text << "esn,ip,tpid1,tpid2,pevlan,cevlan,device_name,port_name\n";
    for (std::size_t row = 0; row < rows; ++row) {
        const BurnValues v = valuesOf(row);
        text << esnOf(row) << ",10." << ((v.ipAdd >> 16) & 0xFF) << "." << ((v.ipAdd >> 8) & 0xFF)
             << "." << (v.ipAdd & 0xFF) << ",33024,34984," << v.pevlan << ",201," << v.deviceName
             << "," << v.portName << "\n";
    }
    return text.str();
}

// Returns -1 when the work fails, and main treats that as a failed run for the pushes.
double seconds(const std::function<bool()>& work) {
    const auto start = std::chrono::steady_clock::now();
    if (!work())
        return -1;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Returns the upper middle value for an even count: {3, 1, 2, 4} sorts to 1, 2, 3, 4 and gives 3.
// An empty list gives 0.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

std::string fixed(double value, int digits) {
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", digits, value);
    return text;
}

}  // namespace

// Arguments are read in name/value pairs. Unknown names and a trailing unpaired argument are
// ignored, and a value that is not a number reads as 0.
int main(int argc, char** argv) {
    int runs = 3;
    std::size_t count = 100'000, rows = 10'000;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        const long value = std::atol(argv[i + 1]);
        if (name == "--runs")
            runs = static_cast<int>(value);
        else if (name == "--records")
            count = static_cast<std::size_t>(value);
        else if (name == "--rows")
            rows = static_cast<std::size_t>(value);
    }
    std::string why;
    // The cluster runs with fsync on, so push times include durable writes. Every exit path after
    // this point stops it.
    auto cluster = testing::startPostgresCluster(/*fsync=*/true, &why);
    if (!cluster) {
        std::fprintf(stderr, "records_team_bench: no PostgreSQL cluster: %s\n", why.c_str());
        return 1;
    }
    const fs::path folder =
        fs::temp_directory_path() / ("amfield-team-bench-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    const std::string recordsPath = (folder / "records.sqlite").string();
    {
        auto store = RecordStore::open(recordsPath);
        if (!store || !store.value()->copyIn(siteRecords(count, rows))) {
            std::fprintf(stderr, "records_team_bench: the records could not be made\n");
            testing::stopPostgresCluster(*cluster);
            return 1;
        }
    }
    auto plan = readPlanText(planText(rows), "site.csv");
    auto store = RecordStore::openForReading(recordsPath);
    if (!plan || !store) {
        std::fprintf(stderr, "records_team_bench: the plan or the records cannot be read\n");
        testing::stopPostgresCluster(*cluster);
        return 1;
    }

    std::vector<double> first, again, reportLocal, reportServer;
    std::size_t rowsVerified = 0;
    // Each run uses a new database, so the first push finds no records on the server.
    for (int run = 0; run < runs; ++run) {
        auto database = testing::createTestDatabase(*cluster, "bench", &why);
        if (!database) {
            std::fprintf(stderr, "records_team_bench: %s\n", why.c_str());
            break;
        }
        const std::string conninfo = cluster->conninfo(*database, testing::kPusherRole) +
                                     " password=" + testing::kPusherPassword;
        // A push counts only if the number of new records matches `expectedNew`: `count` the first
        // time and 0 the second.
        const auto push = [&](std::size_t expectedNew) {
            auto server = RecordsServer::connect(conninfo);
            if (!server)
                return false;
            auto pushed = pushRecords(*store.value(), *server.value());
            return pushed && pushed->fresh == expectedNew;
        };
        first.push_back(seconds([&] { return push(count); }));
        again.push_back(seconds([&] { return push(0); }));
        // Feeds the report builder from the records file or from the server, where only records of
        // the plan's ESNs and of "site.csv" are read. A report counts as built when its HTML is
        // not empty. The verified count kept is the last run's.
        const auto report = [&](bool fromServer) {
            SiteReportBuilder builder(plan.value());
            const auto add = [&builder](const Record& r) { builder.add(r); };
            if (fromServer) {
                auto server = RecordsServer::connect(conninfo);
                std::vector<std::string> esns;
                for (const PlanRow& row : plan->rows)
                    esns.push_back(row.esn);
                if (!server || !server.value()->forEachOfPlan(
                                   esns, "site.csv", [&] { return builder.planBoxMacs(); }, add))
                    return false;
            } else if (!store.value()->forEach({}, add)) {
                return false;
            }
            const SiteReport built = builder.finish(0);
            std::ostringstream html;
            writeReportHtml(built, html);
            rowsVerified = built.verified();
            return html.tellp() > 0;
        };
        reportLocal.push_back(seconds([&] { return report(false); }));
        reportServer.push_back(seconds([&] { return report(true); }));
        // WITH (FORCE) ends any connections still open, so the drop does not wait on them.
        testing::adminQuery(*cluster, "postgres", "DROP DATABASE " + *database + " WITH (FORCE)");
    }
    testing::stopPostgresCluster(*cluster);
    fs::remove_all(folder);

    // The rate column is filled only for push lines whose median is above zero.
    const auto line = [&](const char* what, const std::vector<double>& times, const char* goal,
                          bool perSecond) {
        std::string all;
        for (double t : times)
            all += (all.empty() ? "" : ", ") + fixed(t, 3);
        std::printf(
            "| %s | %s s | %s | %s | %s |\n", what, fixed(median(times), 3).c_str(),
            perSecond && median(times) > 0
                ? (fixed(static_cast<double>(count) / median(times), 0) + " records/s").c_str()
                : "",
            goal, all.c_str());
    };
    std::printf("%zu records over %zu plan rows; median of %d runs, each on a new database.\n\n",
                count, rows, runs);
    std::printf("| what | median | rate | goal | each run (s) |\n|---|---|---|---|---|\n");
    line("push, none on the server", first, "< 10 s", true);
    line("push again, all on the server", again, "< 1 s", true);
    line("report (HTML) from the records file", reportLocal, "< 2 s", false);
    line("report (HTML) from the server", reportServer, "< 2 s", false);
    std::printf("\nRows verified in the report: %zu of %zu.\n", rowsVerified, rows);
    // Only a failed push makes the exit code 1; a failed report shows as -1 in the table.
    const bool failed = std::any_of(first.begin(), first.end(), [](double t) { return t < 0; }) ||
                        std::any_of(again.begin(), again.end(), [](double t) { return t < 0; });
    return failed ? 1 : 0;
}
