// The site report: a plan matched against the records (of one handset's file, or of the team's
// server) to show what was verified. One line per plan row with its latest state (verified or
// already set, with the values, the time, the handset and the operator; failed, with the reason;
// burned with other values than the plan's; never burned), the rows the plan rejected with their
// reasons, the AMs recorded on the plan's boxes that are not in the plan, and a summary (K of N
// verified, failures, per handset).
//
// The records are fed one at a time, in any order, so that a report over any number of them holds
// only what it shows. A row's state comes from its ESN's latest burn record (by time, then id):
// verified or already set with exactly the row's values counts as verified.
//
// An AM is "on the plan's boxes" when a record of it carries the plan's file name (it was made
// while the plan was loaded) or was made on a box whose MAC a record of a plan row carries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "commissioning/Record.h"
#include "commissioning/SitePlan.h"

namespace amfield {

enum class ReportState { Verified, AlreadySet, Failed, Unverified, OtherValues, NeverBurned };
// "verified", "already_set", "failed", "unverified", "other_values", "never_burned".
const char* reportStateCode(ReportState state);

struct ReportRow {
    PlanRow row;
    ReportState state = ReportState::NeverBurned;
    std::optional<Record> latest;      // the record that decided the state
    std::optional<BurnValues> values;  // what that record says the AM holds (read back or sent)
    std::string reason;                // Failed, Unverified: the reason code, else the alert
};

struct ReportAmNotInPlan {
    std::string esn;
    Record latest;  // its latest record on the plan's boxes
    std::size_t records = 0;
};

struct ReportHandset {
    std::string handset;
    std::string host;
    std::set<std::string> operators;
    std::size_t verified = 0;  // rows whose verifying record this handset made
    std::size_t failed = 0;    // rows whose latest burn, made here, failed
};

struct SiteReport {
    std::string planName;  // the plan's file name
    std::int64_t generatedMs = 0;
    std::vector<ReportRow> rows;  // in the plan's order
    std::vector<PlanRejection> rejected;
    std::vector<ReportAmNotInPlan> notInPlan;  // by ESN
    std::vector<ReportHandset> handsets;       // by handset id

    std::size_t count(ReportState state) const;
    std::size_t verified() const {
        return count(ReportState::Verified) + count(ReportState::AlreadySet);
    }
};

class SiteReportBuilder {
public:
    explicit SiteReportBuilder(const SitePlan& plan);

    void add(const Record& record);
    // The MACs of the boxes on which the plan's rows were recorded so far.
    std::vector<std::string> planBoxMacs() const;
    SiteReport finish(std::int64_t generatedMs) const;

private:
    struct Seen {
        Record latest;
        std::size_t records = 0;
    };
    static bool later(const Record& a, const Record& b);

    const SitePlan& plan_;
    std::string planName_;
    std::unordered_map<std::string, std::size_t> rowOfEsn_;
    // Per row: the records that tell of its AM's configuration, judged in their order.
    std::vector<std::vector<Record>> configRecords_;
    std::set<std::string> planMacs_;
    std::map<std::string, Seen> tiedByPlanName_;                 // ESN -> its records
    std::map<std::pair<std::string, std::string>, Seen> onBox_;  // (box MAC, ESN) -> its records
};

enum class ReportFormat { Csv, Json, Html };

void writeReportCsv(const SiteReport& report, std::ostream& out);
void writeReportJson(const SiteReport& report, std::ostream& out);
// One self-contained page (styles inline, no external resources) for a browser or a printer.
void writeReportHtml(const SiteReport& report, std::ostream& out);

// The command `report --plan FILE (--records PATH | --server CONNINFO) [--format csv|json|html]`
// of amfield-cli; `args` are the words after "report". Writes to `out`; exit status 0, or 2 with
// the reason on `err` (bad command line, a plan, records or server that cannot be used).
int runReportCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace amfield
