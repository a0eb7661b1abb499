/*
 * Builds a site report by matching a plan's rows against commissioning records, and runs the
 * `report` command that prints it. SiteReportBuilder takes records one at a time through add.
 * Records of a plan ESN that tell of configuration are kept per row. Records of other ESNs are
 * only tallied (a count and the newest record), keyed by the plan's file name or by a (box MAC,
 * ESN) pair. finish then decides each row's state from its kept records, tallies rows per handset
 * of the deciding record, and keeps box tallies only for MACs seen on plan rows. runReportCommand
 * parses the arguments, reads the plan, feeds records from a records file or the server into the
 * builder, and writes CSV, JSON or HTML.
 */
#include "commissioning/SiteReport.h"

#include <algorithm>
#include <filesystem>
#include <ostream>

#include "commissioning/BurnRecord.h"
#include "commissioning/ConfigEvidence.h"
#include "commissioning/RecordStore.h"
#include "commissioning/RecordsServer.h"
#include "commissioning/UtcTime.h"

namespace amfield {
namespace {

// Where a record stands in its burn: the seven stored, then the burn's end (verified or
// failed), then results that came after the end.
int burnStep(const Record& r) {
    // Rank used only to break time ties inside one burn. A succeeded kBurn ranks 0, a kBurnItem
    // ranks 2, and every other record ranks 1. So at equal times a succeeded burn sorts before a
    // failed burn, and both sort before the burn's items.
    if (r.operation == operation::kBurnItem)
        return 2;
    return r.operation == operation::kBurn && r.outcome == outcome::kSucceeded ? 0 : 1;
}

// A row is judged as the plan screen judges it: by the newest thing the records know of its AM
// (a verified burn of the row's values, or a read that showed them, with nothing later that
// changed or may have changed the AM), the records taken in the order of their times.
ReportRow decide(const PlanRow& row, std::vector<Record> records) {
    // `records` is taken by value, so sorting it leaves the builder's stored per-row list
    // untouched; finish is const and relies on that.
    ReportRow out;
    out.row = row;
    // No configuration records: the row keeps the default NeverBurned state and has no latest
    // record.
    if (records.empty())
        return out;  // never burned
    // Steps of one burn often share a millisecond: they go in the order a burn makes them, and
    // other ties keep the order they came in (the order they were written, from a records file).
    std::stable_sort(records.begin(), records.end(), [](const Record& a, const Record& b) {
        if (a.timeMs != b.timeMs)
            return a.timeMs < b.timeMs;
        // Time ties are only reordered between records that share a non-empty burn id. Every other
        // tie compares false, so stable_sort keeps them in input order.
        if (!a.burnId.empty() && a.burnId == b.burnId)
            return burnStep(a) < burnStep(b);
        return false;
    });
    // applyRecord folds each record into the evidence. Only its holds, timeMs, byRead, failedAlert
    // and failedReason are read here.
    ConfigEvidence evidence;
    // Points into the local `records` vector. It is only dereferenced before returning, where the
    // record is copied into out.latest.
    const Record* holdsFrom = nullptr;
    bool written = false;  // a burn or a restore: the AM's configuration was touched
    for (const Record& r : records) {
        // Sticky: once any burn, burn item or factory restore is seen, a later read does not clear
        // it.
        written = written || r.operation == operation::kBurn ||
                  r.operation == operation::kBurnItem || r.operation == operation::kRestoreFactory;
        // The evidence's time and hold status are taken before applying the record, so the record
        // that set or moved the held values can be spotted. For example, a read at t=5 sets holds,
        // and a burn at t=9 moves timeMs to 9, so holdsFrom becomes the burn. A record that leaves
        // timeMs unchanged does not move it.
        const std::int64_t before = evidence.timeMs;
        const bool held = evidence.holds.has_value();
        applyRecord(evidence, r);
        if (evidence.holds && (!held || evidence.timeMs != before))
            holdsFrom = &r;
    }
    // Default deciding record is the last one in sorted order. It is replaced when held values
    // match the plan.
    out.latest = records.back();
    if (holdsValues(evidence, row.values)) {
        // Matching values found by a read count as AlreadySet; otherwise they count as Verified.
        out.state = evidence.byRead ? ReportState::AlreadySet : ReportState::Verified;
        out.values = evidence.holds;
        if (holdsFrom)
            out.latest = *holdsFrom;
    } else if (evidence.failedAlert) {
        out.state = ReportState::Failed;
        out.values = evidence.holds;
        out.reason = evidence.failedReason.empty() ? *evidence.failedAlert : evidence.failedReason;
    } else if (evidence.holds) {
        out.state = ReportState::OtherValues;
        out.values = evidence.holds;
    } else if (!written) {
        out.latest.reset();  // only read, and nothing learned from it
    } else {
        // Written, but not verified since (a burn whose read-back never came, a factory
        // restore, a result that came after its burn ended).
        out.state = ReportState::Unverified;
        // `latest` is set here because `records` is non-empty. An empty reason on the last record
        // becomes "not verified".
        out.reason = out.latest->reason.empty() ? std::string("not verified") : out.latest->reason;
    }
    return out;
}

}  // namespace

// NeverBurned, and any value outside the enum, falls through to "never_burned".
const char* reportStateCode(ReportState state) {
    switch (state) {
        case ReportState::Verified:
            return "verified";
        case ReportState::AlreadySet:
            return "already_set";
        case ReportState::Failed:
            return "failed";
        case ReportState::Unverified:
            return "unverified";
        case ReportState::OtherValues:
            return "other_values";
        case ReportState::NeverBurned:
            break;
    }
    return "never_burned";
}

// Linear scan over the rows on each call; verified() makes two such scans.
std::size_t SiteReport::count(ReportState state) const {
    return static_cast<std::size_t>(std::count_if(
        rows.begin(), rows.end(), [state](const ReportRow& r) { return r.state == state; }));
}

// Keeps a reference to the plan, so the builder must not outlive it. planName_ is the plan path's
// file name only, to compare with Record::planFile. configRecords_ gets one list per plan row.
SiteReportBuilder::SiteReportBuilder(const SitePlan& plan)
    : plan_(plan),
      planName_(std::filesystem::path(plan.source).filename().string()),
      configRecords_(plan.rows.size()) {
    // emplace keeps the first index for an ESN that repeats, so records of a repeated ESN all go
    // to its first row.
    for (std::size_t i = 0; i < plan.rows.size(); ++i)
        rowOfEsn_.emplace(plan.rows[i].esn, i);
}

// Newer time wins, and equal times fall back to the larger id. For example, both at t=100 with ids
// 7 and 3: the record with id 7 is later.
bool SiteReportBuilder::later(const Record& a, const Record& b) {
    return a.timeMs != b.timeMs ? a.timeMs > b.timeMs : a.id > b.id;
}

void SiteReportBuilder::add(const Record& record) {
    // Records without an ESN are dropped entirely.
    if (record.esn.empty())
        return;
    if (const auto it = rowOfEsn_.find(record.esn); it != rowOfEsn_.end()) {
        // A plan ESN's box MAC is remembered even when the record is not kept as configuration
        // evidence. finish uses these MACs to accept AMs seen on the same boxes.
        if (!record.boxMac.empty())
            planMacs_.insert(record.boxMac);
        if (tellsOfConfiguration(record))
            configRecords_[it->second].push_back(record);
        return;
    }
    // The post-increment makes the first record always become latest; after that, a record
    // replaces it only when later() says so.
    const auto note = [&](Seen& seen) {
        if (seen.records++ == 0 || later(record, seen.latest))
            seen.latest = record;
    };
    // A record carrying the plan's file name is tallied only here, never under its box MAC as
    // well.
    if (record.planFile == planName_)
        note(tiedByPlanName_[record.esn]);
    else if (!record.boxMac.empty())
        note(onBox_[{record.boxMac, record.esn}]);
}

// Comes from a std::set, so the MACs are sorted and unique.
std::vector<std::string> SiteReportBuilder::planBoxMacs() const {
    return {planMacs_.begin(), planMacs_.end()};
}

// const, so it can be called more than once; each call decides every row again from the stored
// records.
SiteReport SiteReportBuilder::finish(std::int64_t generatedMs) const {
    SiteReport report;
    report.planName = planName_;
    report.generatedMs = generatedMs;
    report.rejected = plan_.rejected;
    std::map<std::string, ReportHandset> handsets;
    for (std::size_t i = 0; i < plan_.rows.size(); ++i) {
        // decide gets a copy of the row's records and sorts only that copy.
        ReportRow row = decide(plan_.rows[i], configRecords_[i]);
        if (row.latest) {
            // Tallied under the handset of the deciding record. host is overwritten by each row,
            // so the last row decided for a handset sets it.
            ReportHandset& h = handsets[row.latest->handset];
            h.handset = row.latest->handset;
            h.host = row.latest->host;
            if (!row.latest->operatorName.empty())
                h.operators.insert(row.latest->operatorName);
            // The bool adds 0 or 1. Verified and AlreadySet both count as verified.
            h.verified +=
                row.state == ReportState::Verified || row.state == ReportState::AlreadySet;
            // Unverified counts as failed here, as it does in the report's summaries.
            h.failed += row.state == ReportState::Failed || row.state == ReportState::Unverified;
        }
        report.rows.push_back(std::move(row));
    }
    // std::map iteration puts the handsets in handset id order.
    for (const auto& [handset, tally] : handsets)
        report.handsets.push_back(tally);

    // Starts from the plan-name tallies. Box tallies join only if their MAC is one a plan row was
    // seen on. That set is only complete once every record is added, which is why onBox_ holds all
    // boxes until this point.
    std::map<std::string, Seen> notInPlan = tiedByPlanName_;
    for (const auto& [key, seen] : onBox_) {
        if (!planMacs_.count(key.first))
            continue;
        // The same ESN may appear under several boxes and under the plan name. Counts are summed
        // and the newest record is kept; records == 0 marks a fresh entry.
        Seen& merged = notInPlan[key.second];
        if (merged.records == 0 || later(seen.latest, merged.latest))
            merged.latest = seen.latest;
        merged.records += seen.records;
    }
    // The map is keyed by ESN, so notInPlan comes out in ESN order.
    for (const auto& [esn, seen] : notInPlan)
        report.notInPlan.push_back({esn, seen.latest, seen.records});
    return report;
}

// ---- amfield-cli report ----

namespace {

// Printed after every parse error and for -h/--help.
constexpr const char* kUsage =
    "usage: amfield-cli report --plan FILE (--records PATH | --server CONNINFO) "
    "[--format csv|json|html]\n"
    "  --plan FILE        the site plan (CSV) to report on\n"
    "  --records PATH     the records of a handset (or merged from several)\n"
    "  --server CONNINFO  the team's PostgreSQL server (libpq connection string or URI)\n"
    "  --format F         csv (default), json, or html (one self-contained page)\n";

// Parsed command line. records and server are optional so the parser can check that exactly one of
// them was given.
struct ReportCommand {
    std::string plan;
    std::optional<std::string> records;
    std::optional<std::string> server;
    ReportFormat format = ReportFormat::Csv;
    bool help = false;
};

// Returns the error text as the failure; a bare string literal is wrapped in std::string where
// needed.
Result<ReportCommand, std::string> parseReport(const std::vector<std::string>& args) {
    ReportCommand command;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i];
        std::optional<std::string> value;
        // Only words starting with "--" that contain '=' are split. For example, "--format=json"
        // gives name "--format" and value "json".
        if (const auto eq = name.find('='); name.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = name.substr(eq + 1);
            name.resize(eq);
        }
        // A help flag is noted and parsing goes on, so a later unknown option still fails. A value
        // joined with '=' to a help flag is ignored.
        if (name == "-h" || name == "--help") {
            command.help = true;
            continue;
        }
        if (name != "--plan" && name != "--records" && name != "--server" && name != "--format")
            return "unknown option " + name;
        // Without '=', the next word is taken as the value even if it starts with "--". For
        // example, "--plan --records" sets the plan to "--records".
        if (!value) {
            if (i + 1 >= args.size())
                return "option " + name + " needs a value";
            value = args[++i];
        }
        // A repeated option overwrites the earlier one, so the last one wins.
        if (name == "--plan") {
            command.plan = *value;
        } else if (name == "--records") {
            command.records = *value;
        } else if (name == "--server") {
            command.server = *value;
        } else if (*value == "csv" || *value == "json" || *value == "html") {
            command.format = *value == "csv"    ? ReportFormat::Csv
                             : *value == "json" ? ReportFormat::Json
                                                : ReportFormat::Html;
        } else {
            return "--format is csv, json or html, not " + *value;
        }
    }
    // Help skips the checks below, so "report --help" alone succeeds.
    if (command.help)
        return command;
    if (command.plan.empty())
        return std::string("--plan FILE is needed");
    // Fails both when neither source is given and when both are given.
    if (command.records.has_value() == command.server.has_value())
        return std::string("one of --records PATH and --server CONNINFO is needed");
    return command;
}

}  // namespace

// Exit status 2 for failures before any report is written, 1 when writing the report to `out`
// failed, and 0 otherwise.
int runReportCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    auto parsed = parseReport(args);
    if (!parsed) {
        err << "amfield-cli report: " << parsed.failure() << "\n" << kUsage;
        return 2;
    }
    const ReportCommand& command = parsed.value();
    if (command.help) {
        out << kUsage;
        return 0;
    }
    auto plan = readPlanFile(command.plan);
    if (!plan) {
        err << "amfield-cli: " << plan.failure() << "\n";
        return 2;
    }
    SiteReportBuilder builder(plan.value());
    // One callback serves both sources: each record goes straight into the builder, so only its
    // per-row lists and tallies stay in memory.
    const auto add = [&builder](const Record& r) { builder.add(r); };
    if (command.records) {
        auto store = RecordStore::openForReading(*command.records);
        if (!store) {
            err << "amfield-cli: " << store.failure().message << "\n";
            return 2;
        }
        auto read = store.value()->forEach({}, add);
        if (!read) {
            err << "amfield-cli: " << read.failure().message << "\n";
            return 2;
        }
    } else {
        auto server = RecordsServer::connect(*command.server);
        if (!server) {
            err << "amfield-cli: " << server.failure().message << "\n";
            return 2;
        }
        // The server is given the plan's ESNs and file name. Box MACs are passed as a callback,
        // not a list, because they grow as records are added.
        std::vector<std::string> esns;
        for (const PlanRow& row : plan->rows)
            esns.push_back(row.esn);
        // Worked out the same way as the builder's planName_, so both compare with the same name.
        const std::string planName = std::filesystem::path(plan->source).filename().string();
        auto read = server.value()->forEachOfPlan(
            esns, planName, [&builder] { return builder.planBoxMacs(); }, add);
        if (!read) {
            err << "amfield-cli: " << read.failure().message << "\n";
            return 2;
        }
    }
    // The current time in microseconds, divided by 1000 to give whole milliseconds.
    const SiteReport report = builder.finish(utcNowMicros() / 1000);
    switch (command.format) {
        case ReportFormat::Csv:
            writeReportCsv(report, out);
            break;
        case ReportFormat::Json:
            writeReportJson(report, out);
            break;
        case ReportFormat::Html:
            writeReportHtml(report, out);
            break;
    }
    // Flushed before the stream state is checked, so errors from buffered output are caught too.
    out.flush();
    if (!out) {
        err << "amfield-cli: the report could not be written out\n";
        return 1;
    }
    return 0;
}

}  // namespace amfield
