// What commissioning costs the handset: appending one burn record including the sync to disk,
// loading a site plan of 10,000 rows, and exporting 100,000 records as CSV and as JSON. The
// records live in a folder under $AMFIELD_BENCH_DIR (default: the system's temporary folder), so
// that the append figure is that of the disk that holds it.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <streambuf>
#include <string>

#include "commissioning/BurnRecord.h"
#include "commissioning/RecordStore.h"
#include "commissioning/RecordsExport.h"
#include "commissioning/SitePlan.h"

namespace amfield {
namespace {

namespace fs = std::filesystem;

// Builds a fresh folder for one benchmark under $AMFIELD_BENCH_DIR, or the system's temporary
// folder when that is unset, named after the benchmark and the process id: "append" in process
// 4242 gives amfield-bench-append-4242. Anything left there by an earlier run is removed first, so
// each run starts on an empty folder.
fs::path benchFolder(const std::string& name) {
    const char* base = std::getenv("AMFIELD_BENCH_DIR");
    fs::path folder = fs::path(base ? base : fs::temp_directory_path().string()) /
                      ("amfield-bench-" + name + "-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

// Builds a deterministic burn record from `i`: the address is the base plus i % 250, pevlan is 100
// + i % 3000, and port and MAC cycle through 1..3. The ESN is unique per `i`: i = 7 gives port 2,
// ESN "ESN-AM2-2" and pevlan 107. Every item of the details is "stored" and the outcome is
// verified.
RecordEntry burnEntry(int i) {
    const BurnValues sent{0xC0A80A00u + static_cast<std::uint32_t>(i % 250),
                          33024,
                          34984,
                          static_cast<std::uint32_t>(100 + i % 3000),
                          201,
                          "OLT-North-1",
                          "GE0/0/" + std::to_string(i % 3 + 1)};
    BurnRecordDetails details{sent, {}, sent, ""};
    for (const char* item :
         {"ip", "tpid1", "tpid2", "pevlan", "cevlan", "device_name", "port_name"}) {
        details.items.push_back({item, "stored"});
    }
    return RecordEntry{.box = "192.168.1.1:2222",
                       .port = i % 3 + 1,
                       .esn = "ESN-AM" + std::to_string(i % 3 + 1) + "-" + std::to_string(i / 3),
                       .mac = "02:00:00:00:00:0" + std::to_string(i % 3 + 1),
                       .operation = operation::kBurn,
                       .details = burnDetailsJson(details),
                       .outcome = outcome::kVerified,
                       .alert = "Burn Succeed!"};
}

// Each iteration appends the same entry, so the figure is one durable append per item. The loop
// stops at the first failed append and reports its message.
void BM_AppendBurnRecord(benchmark::State& state) {
    const fs::path folder = benchFolder("append");
    auto store = RecordStore::open((folder / "records.sqlite").string());
    if (!store) {
        state.SkipWithError(store.failure().message.c_str());
        return;
    }
    const RecordEntry entry = burnEntry(7);
    for (auto _ : state) {
        auto record = store.value()->append(entry);
        if (!record) {
            state.SkipWithError(record.failure().message.c_str());
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
    store.value().reset();  // closed before its folder goes
    fs::remove_all(folder);
}
BENCHMARK(BM_AppendBurnRecord)->Unit(benchmark::kMicrosecond);

std::string planOf(int rows) {
    std::string text = "esn,ip,tpid1,tpid2,pevlan,cevlan,device_name,port_name,note\r\n";
    for (int i = 0; i < rows; ++i) {
        text += "ESN-SITE-" + std::to_string(100000 + i) + ",10." +
                std::to_string(i / 65536 % 256) + "." + std::to_string(i / 256 % 256) + "." +
                std::to_string(i % 256) + ",33024,34984," + std::to_string(1 + i % 4094) + "," +
                std::to_string(1 + (i * 7) % 4094) + ",OLT-" + std::to_string(i / 48) + ",GE0/0/" +
                std::to_string(i % 48) + ",\"Rack " + std::to_string(i / 480) + ", shelf " +
                std::to_string(i / 48 % 10) + "\"\r\n";
    }
    return text;
}

// The text is built before the loop, so only parsing is timed. A plan whose row count differs from
// the requested one counts as failed, because a rejected row would make the figure cover less
// work.
void BM_LoadPlan(benchmark::State& state) {
    const std::string text = planOf(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        auto plan = readPlanText(text, "site.csv");
        if (!plan || plan->rows.size() != static_cast<std::size_t>(state.range(0))) {
            state.SkipWithError(plan ? "rows were rejected" : plan.failure().c_str());
            break;
        }
        benchmark::DoNotOptimize(plan);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_LoadPlan)->Arg(10'000)->Unit(benchmark::kMillisecond);

// Counts what it is given and keeps nothing, so that the figure is the export's own cost.
class CountingBuffer : public std::streambuf {
public:
    std::size_t count = 0;

protected:
    // Counts bulk writes and reports all `n` characters as taken, so the stream never sees a short
    // write.
    std::streamsize xsputn(const char*, std::streamsize n) override {
        count += static_cast<std::size_t>(n);
        return n;
    }
    // Counts single characters, and returns a value other than end-of-file so that the stream
    // stays in a good state.
    int_type overflow(int_type c) override {
        ++count;
        return traits_type::not_eof(c);
    }
};

// 100,000 records made once, in one transaction (appending them one durable record at a time
// would take minutes and measure nothing new), and removed at exit.
struct ExportRecords {
    // Opens the store once only to create its tables, then writes the rows through SQLite
    // directly. The positional INSERT relies on the column order id, time, box, port, esn, mac,
    // operation, details, outcome and alert, so any change to the records table must be matched
    // here.
    ExportRecords() : folder(benchFolder("export")), file((folder / "records.sqlite").string()) {
        { (void)RecordStore::open(file); }  // the schema
        sqlite3* db = nullptr;
        sqlite3_open(file.c_str(), &db);
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO records VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)", -1,
                           &insert, nullptr);
        for (int i = 0; i < 100'000; ++i) {
            const RecordEntry e = burnEntry(i);
            // Each id is unique: the fixed prefix plus the 12-digit number 100000000000 + i.
            const std::string id = "00000000-0000-4000-8000-" + std::to_string(100000000000 + i);
            sqlite3_bind_text(insert, 1, id.c_str(), -1, SQLITE_TRANSIENT);
            // Times rise by one second per record, so oldest-first order is the order of `i`.
            sqlite3_bind_int64(insert, 2, 1'797'148'800'000 + i * 1000LL);
            // SQLITE_TRANSIENT makes SQLite copy each string, which is needed because `e` and `id`
            // end with each iteration.
            sqlite3_bind_text(insert, 3, e.box.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int(insert, 4, e.port);
            sqlite3_bind_text(insert, 5, e.esn.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 6, e.mac.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 7, e.operation.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 8, e.details.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 9, e.outcome.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 10, e.alert.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_step(insert);
            // Resetting the statement lets the next iteration bind fresh values to the same
            // prepared statement.
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    ~ExportRecords() { fs::remove_all(folder); }

    fs::path folder;
    std::string file;
};

// The function-local static builds the 100,000 records only when an export benchmark first runs.
// It is shared by the CSV and JSON figures and removes its folder at program exit.
const std::string& exportRecordsFile() {
    static const ExportRecords records;
    return records.file;
}

// Each iteration writes into a fresh counting buffer, and any count other than 100,000 records
// fails the run. The byte throughput uses the last iteration's count for every iteration.
void BM_Export(benchmark::State& state, ExportFormat format) {
    auto store = RecordStore::openForReading(exportRecordsFile());
    if (!store) {
        state.SkipWithError(store.failure().message.c_str());
        return;
    }
    std::size_t bytes = 0;
    for (auto _ : state) {
        CountingBuffer buffer;
        std::ostream out(&buffer);
        auto written = exportRecords(*store.value(), {.oldestFirst = true}, format, out);
        if (!written || written.value() != 100'000) {
            state.SkipWithError("not every record was exported");
            break;
        }
        bytes = buffer.count;
    }
    state.SetItemsProcessed(state.iterations() * 100'000);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes));
}
BENCHMARK_CAPTURE(BM_Export, Csv100k, ExportFormat::Csv)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Export, Json100k, ExportFormat::Json)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace amfield

BENCHMARK_MAIN();
