/*
 * Turns records from a RecordStore into CSV or JSON text on a stream, and reads the `records
 * export` command line that drives this. runRecordsExport checks the command word and has
 * parseExportOptions fill an ExportCommand whose query runs oldest first. It falls back to the
 * default records path and opens the store read only. exportRecords then writes the header or
 * opening bracket and renders each record that forEach visits through csvRow or jsonObject. After
 * the stream fails, no more text is written, but the visit still runs to its end. Bad command
 * lines and records that cannot be opened give 2; a failed export gives 1.
 */
#include "commissioning/RecordsExport.h"

#include <nlohmann/json.hpp>
#include <ostream>

#include "commissioning/BurnRecord.h"
#include "commissioning/Csv.h"
#include "commissioning/UtcTime.h"

namespace amfield {
namespace {

using nlohmann::json;

// Printed by runRecordsExport for help and after every error on the export command line.
constexpr const char* kUsage =
    "usage: amfield-cli records export [--records PATH] [--format csv|json] [--since TIME] "
    "[--esn ESN]\n"
    "  --records PATH  the records file (default: $XDG_DATA_HOME/amfield/records.sqlite or\n"
    "                  ~/.local/share/amfield/records.sqlite)\n"
    "  --format F      csv (default; for spreadsheets) or json\n"
    "  --since TIME    only records at or after TIME, in UTC: 2026-12-13T08:00:00Z or 2026-12-13\n"
    "  --esn ESN       only the records of the AM with this ESN (in any letter case)\n";

// The order must match the cells that csvRow writes: twenty record columns, then seven sent values
// and seven read-back values, 34 in all.
constexpr const char* kCsvHeader =
    "id,time_utc,box,port,esn,mac,operation,outcome,alert,details,burn_id,reason,handset,host,"
    "operator,version,box_mac,wifi_name,plan_file,plan_line,ip,tpid1,tpid2,pevlan,cevlan,"
    "device_name,port_name,read_back_ip,read_back_tpid1,read_back_tpid2,read_back_pevlan,"
    "read_back_cevlan,read_back_device_name,read_back_port_name";

// The seven values as cells (ip as dotted text); seven empty cells when there are none.
void appendValueCells(std::string& row, const std::optional<BurnValues>& values) {
    // The numbers are written as plain unsigned decimals.
    const auto number = [](std::uint32_t n) { return std::to_string(n); };
    const std::string cells[] = {values ? dottedIpText(values->ipAdd) : "",
                                 values ? number(values->tpid1) : "",
                                 values ? number(values->tpid2) : "",
                                 values ? number(values->pevlan) : "",
                                 values ? number(values->cevlan) : "",
                                 values ? values->deviceName : "",
                                 values ? values->portName : ""};
    // Every cell here gets a leading comma because it follows the record's own twenty columns.
    for (const std::string& cell : cells) {
        row.push_back(',');
        csv::appendCell(row, cell);
    }
}

// An empty plan_line cell stands for planLine 0. Each row ends in CRLF, as in the header line.
std::string csvRow(const Record& r) {
    std::string row;
    const std::string cells[] = {
        r.id,           formatUtcMillis(r.timeMs * 1000),
        r.box,          std::to_string(r.port),
        r.esn,          r.mac,
        r.operation,    r.outcome,
        r.alert,        r.details,
        r.burnId,       r.reason,
        r.handset,      r.host,
        r.operatorName, r.version,
        r.boxMac,       r.wifiName,
        r.planFile,     r.planLine ? std::to_string(r.planLine) : std::string()};
    for (const std::string& cell : cells) {
        if (!row.empty())
            row.push_back(',');
        csv::appendCell(row, cell);
    }
    // The values of a burn in columns of their own, for a spreadsheet; details keeps them all.
    const SentAndReadBack values =
        r.operation == operation::kBurn ? burnValuesOf(r.details) : SentAndReadBack{};
    appendValueCells(row, values.sent);
    appendValueCells(row, values.readBack);
    return row + "\r\n";
}

// nlohmann::json's default object type keeps its keys sorted by name, so the output lists the
// fields alphabetically, with details always last. The replace handler substitutes invalid UTF-8
// instead of throwing.
std::string jsonObject(const Record& r) {
    const json fields{{"id", r.id},
                      {"time_utc", formatUtcMillis(r.timeMs * 1000)},
                      {"time_ms", r.timeMs},
                      {"box", r.box},
                      {"port", r.port},
                      {"esn", r.esn},
                      {"mac", r.mac},
                      {"operation", r.operation},
                      {"outcome", r.outcome},
                      {"alert", r.alert},
                      {"burn_id", r.burnId},
                      {"reason", r.reason},
                      {"handset", r.handset},
                      {"host", r.host},
                      {"operator", r.operatorName},
                      {"version", r.version},
                      {"box_mac", r.boxMac},
                      {"wifi_name", r.wifiName},
                      {"plan_file", r.planFile},
                      {"plan_line", r.planLine}};
    std::string object = fields.dump(-1, ' ', false, json::error_handler_t::replace);
    // The details are spliced in as they are stored once they pass as JSON, rather than being
    // parsed into a tree and written out again; text that is not JSON is kept as a string.
    object.pop_back();
    // pop_back drops the closing brace of the dumped object, which always has twenty fields.
    // Details can then be added as its last member before the brace is put back.
    object += ",\"details\":";
    // For example, details {"ip":1} is copied in as it is, while details oops becomes the JSON
    // string "oops". Any JSON value is accepted, not only an object.
    if (json::accept(r.details))
        object += r.details;
    else
        object += json(r.details).dump(-1, ' ', false, json::error_handler_t::replace);
    object += '}';
    return object;
}

struct ExportCommand {
    std::string recordsPath;
    ExportFormat format = ExportFormat::Csv;
    RecordQuery query;
    bool help = false;
};

// The options after "export"; the message for the operator on failure.
Result<ExportCommand, std::string> parseExportOptions(const std::vector<std::string>& args) {
    // oldestFirst is set here, so every export is in time order, whatever the options.
    ExportCommand command;
    command.query.oldestFirst = true;
    for (std::size_t i = 1; i < args.size(); ++i) {
        std::string name = args[i];
        std::optional<std::string> value;
        // Only words starting with "--" are split at '=': "--esn=ab" gives value "ab", and
        // "--esn=" gives an empty value that still counts as given.
        if (const auto eq = name.find('='); name.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = name.substr(eq + 1);
            name.resize(eq);
        }
        if (name == "-h" || name == "--help") {
            command.help = true;
            continue;
        }
        // Checked before any value is taken, so an unknown option never swallows the word after
        // it.
        if (name != "--records" && name != "--format" && name != "--since" && name != "--esn")
            return "unknown option " + name;
        if (!value) {
            if (i + 1 >= args.size())
                return "option " + name + " needs a value";
            // The next word is taken even when it looks like an option: "--esn --format" sets the
            // ESN to "--format".
            value = args[++i];
        }
        if (name == "--records") {
            command.recordsPath = *value;
        } else if (name == "--format") {
            if (*value == "csv")
                command.format = ExportFormat::Csv;
            else if (*value == "json")
                command.format = ExportFormat::Json;
            else
                return "--format is csv or json, not " + *value;
        } else if (name == "--since") {
            // parseUtcTime gives microseconds: 1,500,000 µs becomes 1,500 ms exactly, while
            // 1,500,001 µs rounds up to 1,501 ms.
            const auto micros = parseUtcTime(*value);
            if (!micros) {
                return "--since takes a UTC time such as 2026-12-13T08:00:00Z or a date such as "
                       "2026-12-13, not " +
                       *value;
            }
            // Round up, so that "since" never takes in a record from before the time given.
            command.query.sinceMs = *micros / 1000 + (*micros % 1000 > 0 ? 1 : 0);
        } else {
            command.query.esn = *value;
            command.query.esnInAnyCase = true;  // typed by hand, often not as the label reads
        }
    }
    return command;
}

}  // namespace

Result<std::size_t, RecordsError> exportRecords(const RecordStore& store, const RecordQuery& query,
                                                ExportFormat format, std::ostream& out) {
    // first tracks whether any record has been written. It puts ",\n" before every object but the
    // first and closes an empty array as "[]\n"; two records give "[\n{...},\n{...}\n]\n".
    bool first = true;
    if (format == ExportFormat::Csv) {
        out << "\xEF\xBB\xBF" << kCsvHeader << "\r\n";
    } else {
        out << '[';
    }
    auto written = store.forEach(query, [&](const Record& record) {
        if (!out)
            return;  // the rest would be lost as well; the count below reports it
        if (format == ExportFormat::Csv) {
            out << csvRow(record);
        } else {
            out << (first ? "\n" : ",\n") << jsonObject(record);
        }
        first = false;
    });
    // The array is closed only when the whole visit succeeded.
    if (written && format == ExportFormat::Json)
        out << (first ? "]\n" : "\n]\n");
    // Flushing before the check below makes buffered write errors show in the stream's state.
    out.flush();
    // A read failure takes precedence over a stream failure as the reason reported.
    if (!written)
        return written;
    if (!out)
        return RecordsError{"the export could not be written out"};
    return written;
}

int runRecordsExport(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    // "-h" or "--help" in place of "export" is accepted, so this function can stand alone and
    // print its usage with status 0.
    if (args.empty() || (args[0] != "export" && args[0] != "-h" && args[0] != "--help")) {
        err << "amfield-cli records: "
            << (args.empty() ? std::string("a command is needed") : "unknown command " + args[0])
            << "\n"
            << kUsage;
        return 2;
    }
    if (args[0] != "export") {
        out << kUsage;
        return 0;
    }
    auto parsed = parseExportOptions(args);
    if (!parsed) {
        err << "amfield-cli records export: " << parsed.failure() << "\n" << kUsage;
        return 2;
    }
    const ExportCommand& command = parsed.value();
    if (command.help) {
        out << kUsage;
        return 0;
    }
    std::string path = command.recordsPath;
    // Without --records, the same default as the other records commands applies.
    if (path.empty()) {
        auto defaultPath = defaultRecordsPath(false);
        if (!defaultPath) {
            err << "amfield-cli: " << defaultPath.failure().message << "\n";
            return 2;
        }
        path = defaultPath.value();
    }
    auto store = RecordStore::openForReading(path);
    if (!store) {
        err << "amfield-cli: " << store.failure().message << "\n";
        return 2;
    }
    auto written = exportRecords(*store.value(), command.query, command.format, out);
    if (!written) {
        err << "amfield-cli: " << written.failure().message << "\n";
        return 1;
    }
    return 0;
}

}  // namespace amfield
