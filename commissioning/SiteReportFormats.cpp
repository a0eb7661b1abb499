// The site report written as CSV (one table, a `kind` column telling its parts apart), JSON and a
// self-contained HTML page.
#include <nlohmann/json.hpp>
#include <ostream>

#include "commissioning/BurnRecord.h"
#include "commissioning/Csv.h"
#include "commissioning/SiteReport.h"
#include "commissioning/UtcTime.h"
#include "i18n/Utf8.h"

namespace amfield {
namespace {

using nlohmann::json;

// Column names and order of the seven burn values. valueCells, the CSV header, valuesJson and
// valuesLine's labels all depend on this order and count.
constexpr const char* kValueNames[] = {"ip",     "tpid1",       "tpid2",    "pevlan",
                                       "cevlan", "device_name", "port_name"};

std::vector<std::string> valueCells(const std::optional<BurnValues>& v) {
    // Without values, seven empty strings keep the CSV columns in line.
    if (!v)
        return std::vector<std::string>(std::size(kValueNames));
    // The IP goes through dottedIpText, and the numeric fields become decimal text.
    return {dottedIpText(v->ipAdd),
            std::to_string(v->tpid1),
            std::to_string(v->tpid2),
            std::to_string(v->pevlan),
            std::to_string(v->cevlan),
            v->deviceName,
            v->portName};
}

std::string timeOf(const std::optional<Record>& r) {
    // Empty text when there is no record. Times are scaled by 1000 before formatting, as
    // everywhere in these writers.
    return r ? formatUtcMillis(r->timeMs * 1000) : std::string();
}

// Reads one string member through a member pointer, such as &RecordEntry::host. It gives empty
// text when there is no record.
std::string field(const std::optional<Record>& r, std::string RecordEntry::*member) {
    return r ? (*r).*member : std::string();
}

// Text fit for UTF-8 output: every byte that does not start a well-formed sequence becomes U+FFFD
// and a NUL byte becomes U+2400 (␀), so that the report shows that something was there.
std::string printable(std::string_view text) {
    // Copies each well-formed stretch, then replaces exactly one bad byte and goes on. For
    // example, "a\xFFb" gives "a", then U+FFFD, then "b". Three bad bytes in a row give three
    // replacement characters.
    std::string out;
    while (!text.empty()) {
        const auto bad = firstInvalidUtf8(text);
        const std::size_t good = bad.value_or(text.size());
        for (char c : text.substr(0, good)) {
            if (c == '\0')
                out += "\u2400";
            else
                out.push_back(c);
        }
        if (!bad)
            break;
        out += "\uFFFD";
        text.remove_prefix(good + 1);
    }
    return out;
}

// Every row of the plan counts, those rejected when it was read too.
std::size_t planRows(const SiteReport& report) {
    // For example, 10 rows kept plus 2 rejected gives 12.
    return report.rows.size() + report.rejected.size();
}

// Every problem of a rejected row, "COLUMN: MESSAGE; COLUMN: MESSAGE", in the texts as built.
std::string problemsText(const PlanRejection& r) {
    // Translator::original() gives the untranslated message texts.
    std::string text;
    for (const PlanProblem& p : r.problems)
        text += (text.empty() ? "" : "; ") + describeProblem(p, Translator::original());
    return text;
}

// Verified includes AlreadySet, and the total includes rejected rows. For example, 8 verified
// among 10 kept and 2 rejected rows gives "8 of 12 verified".
std::string summaryText(const SiteReport& report) {
    return std::to_string(report.verified()) + " of " + std::to_string(planRows(report)) +
           " verified";
}

}  // namespace

void writeReportCsv(const SiteReport& report, std::ostream& out) {
    // The UTF-8 byte order mark, so spreadsheet programs read the file as UTF-8.
    out << "\xEF\xBB\xBF";
    std::string line;
    // Reuses one line buffer. Each cell is added through csv::appendCell, and every line ends in
    // CRLF.
    const auto row = [&](std::vector<std::string> cells) {
        line.clear();
        for (const std::string& cell : cells) {
            if (!line.empty())
                line.push_back(',');
            csv::appendCell(line, cell);
        }
        out << line << "\r\n";
    };
    // 9 leading columns, then the 7 values, then note: 17 in all. Every kind of row below must
    // fill all of them.
    std::vector<std::string> header = {"kind",    "line", "esn",      "state", "time_utc",
                                       "handset", "host", "operator", "reason"};
    header.insert(header.end(), std::begin(kValueNames), std::end(kValueNames));
    header.push_back("note");
    row(header);
    for (const ReportRow& r : report.rows) {
        // State, time and handset come from the deciding record. These cells are blank for rows
        // that were never burned.
        std::vector<std::string> cells = {"row",
                                          std::to_string(r.row.line),
                                          r.row.esn,
                                          reportStateCode(r.state),
                                          timeOf(r.latest),
                                          field(r.latest, &RecordEntry::handset),
                                          field(r.latest, &RecordEntry::host),
                                          field(r.latest, &RecordEntry::operatorName),
                                          r.reason};
        for (std::string& v : valueCells(r.values))
            cells.push_back(std::move(v));
        cells.push_back(r.row.note);
        row(cells);
    }
    // Other kinds have no values: withoutValues adds seven empty cells before the note, so they
    // keep the row layout.
    const std::vector<std::string> noValues(std::size(kValueNames));
    const auto withoutValues = [&](std::vector<std::string> cells, std::string note) {
        cells.insert(cells.end(), noValues.begin(), noValues.end());
        cells.push_back(std::move(note));
        row(cells);
    };
    for (const PlanRejection& r : report.rejected) {
        // A rejected row puts its joined problems in the reason column and leaves the note empty.
        withoutValues({"rejected", std::to_string(r.line), r.esn, "rejected", "", "", "", "",
                       problemsText(r)},
                      "");
    }
    for (const ReportAmNotInPlan& am : report.notInPlan) {
        // The state column holds "operation outcome" of the AM's newest record, and the note holds
        // its record count.
        withoutValues({"not_in_plan", "", am.esn, am.latest.operation + " " + am.latest.outcome,
                       formatUtcMillis(am.latest.timeMs * 1000), am.latest.handset, am.latest.host,
                       am.latest.operatorName, am.latest.reason},
                      std::to_string(am.records) + " records");
    }
    for (const ReportHandset& h : report.handsets) {
        // Operators are joined with "; " in the set's sorted order.
        std::string operators;
        for (const std::string& o : h.operators)
            operators += (operators.empty() ? "" : "; ") + o;
        withoutValues(
            {"handset", "", "", "", "", h.handset, h.host, operators, ""},
            std::to_string(h.verified) + " verified, " + std::to_string(h.failed) + " failed");
    }
    // The summary row puts the report's generation time in the time column. Its failed count
    // includes Unverified rows.
    withoutValues(
        {"summary", "", "", "", formatUtcMillis(report.generatedMs * 1000), "", "", "", ""},
        summaryText(report) + ", " +
            std::to_string(report.count(ReportState::Failed) +
                           report.count(ReportState::Unverified)) +
            " failed, " + std::to_string(report.count(ReportState::NeverBurned)) +
            " never burned, " + std::to_string(report.count(ReportState::OtherValues)) +
            " with other values, " + std::to_string(report.rejected.size()) + " rejected, " +
            std::to_string(report.notInPlan.size()) + " not in the plan");
}

namespace {

// null without values. Otherwise every value is written as a JSON string, numbers included, under
// kValueNames.
json valuesJson(const std::optional<BurnValues>& v) {
    if (!v)
        return nullptr;
    json object;
    const auto cells = valueCells(v);
    for (std::size_t i = 0; i < cells.size(); ++i)
        object[kValueNames[i]] = cells[i];
    return object;
}

// null when there is no deciding record, as for rows never burned.
json recordJson(const std::optional<Record>& r) {
    if (!r)
        return nullptr;
    return json{{"id", r->id},
                {"time_utc", formatUtcMillis(r->timeMs * 1000)},
                {"handset", r->handset},
                {"host", r->host},
                {"operator", r->operatorName},
                {"operation", r->operation},
                {"outcome", r->outcome},
                {"reason", r->reason},
                {"alert", r->alert},
                {"box", r->box},
                {"box_mac", r->boxMac},
                {"port", r->port}};
}

}  // namespace

void writeReportJson(const SiteReport& report, std::ostream& out) {
    json rows = json::array();
    for (const ReportRow& r : report.rows) {
        rows.push_back(json{{"line", r.row.line},
                            {"esn", r.row.esn},
                            {"state", reportStateCode(r.state)},
                            {"reason", r.reason},
                            {"values", valuesJson(r.values)},
                            {"record", recordJson(r.latest)},
                            {"note", r.row.note}});
    }
    json rejected = json::array();
    for (const PlanRejection& r : report.rejected) {
        json problems = json::array();
        // Each problem's message goes through the untranslated translator.
        for (const PlanProblem& p : r.problems)
            problems.push_back(
                json{{"column", p.column}, {"reason", Translator::original().tr(p.message)}});
        rejected.push_back(json{{"line", r.line}, {"esn", r.esn}, {"problems", problems}});
    }
    json notInPlan = json::array();
    for (const ReportAmNotInPlan& am : report.notInPlan)
        notInPlan.push_back(
            json{{"esn", am.esn}, {"records", am.records}, {"latest", recordJson(am.latest)}});
    json handsets = json::array();
    // The std::set of operators becomes a sorted JSON array.
    for (const ReportHandset& h : report.handsets)
        handsets.push_back(json{{"handset", h.handset},
                                {"host", h.host},
                                {"operators", h.operators},
                                {"verified", h.verified},
                                {"failed", h.failed}});
    // "verified" already includes AlreadySet rows, which are also counted on their own. "rows"
    // includes the rejected rows.
    const json document{{"plan", report.planName},
                        {"generated_utc", formatUtcMillis(report.generatedMs * 1000)},
                        {"summary",
                         {{"rows", planRows(report)},
                          {"verified", report.verified()},
                          {"already_set", report.count(ReportState::AlreadySet)},
                          {"failed", report.count(ReportState::Failed)},
                          {"unverified", report.count(ReportState::Unverified)},
                          {"other_values", report.count(ReportState::OtherValues)},
                          {"never_burned", report.count(ReportState::NeverBurned)},
                          {"rejected", report.rejected.size()},
                          {"not_in_plan", report.notInPlan.size()},
                          {"by_handset", handsets}}},
                        {"rows", rows},
                        {"rejected", rejected},
                        {"not_in_plan", notInPlan}};
    // Indented by two spaces, with non-ASCII text left as is. The replace handler writes invalid
    // UTF-8 as U+FFFD instead of letting dump throw.
    out << document.dump(2, ' ', false, json::error_handler_t::replace) << "\n";
}

// ---- HTML ----

namespace {

// printable runs first, then the five HTML special characters are escaped, so the text fits in
// element content and in quoted attributes.
std::string escaped(std::string_view text) {
    std::string out;
    for (char c : printable(text)) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out.push_back(c);
        }
    }
    return out;
}

// Labels for people to read. reportStateCode still supplies the CSS class, so the two switches
// must list the same states.
const char* stateLabel(ReportState state) {
    switch (state) {
        case ReportState::Verified:
            return "verified";
        case ReportState::AlreadySet:
            return "already set";
        case ReportState::Failed:
            return "failed";
        case ReportState::Unverified:
            return "not verified";
        case ReportState::OtherValues:
            return "other values";
        case ReportState::NeverBurned:
            break;
    }
    return "never burned";
}

// The state classes match reportStateCode's codes, so a "s verified" span picks up the green
// colours. "rejected" colours the rejected-rows table.
constexpr const char* kStyle = R"css(
body{font:14px/1.4 "Noto Sans","Noto Sans CJK SC",Arial,sans-serif;color:#1d2733;margin:24px;}
h1{font-size:22px;margin:0 0 4px}h2{font-size:17px;margin:28px 0 8px}
.meta{color:#5b6775;margin-bottom:16px}
.cards{display:flex;flex-wrap:wrap;gap:10px;margin:12px 0}
.card{border:1px solid #d4dae1;border-radius:6px;padding:8px 14px;min-width:110px}
.card b{display:block;font-size:22px}
.bar{height:10px;background:#e4e8ec;border-radius:5px;overflow:hidden;max-width:640px}
.bar span{display:block;height:100%;background:#2e8b57}
table{border-collapse:collapse;width:100%;margin-top:6px}
th,td{border-bottom:1px solid #e1e5ea;padding:4px 6px;text-align:left;vertical-align:top}
th{background:#f3f5f7;font-weight:600}
td.n{text-align:right}
td.k{white-space:nowrap}
.s{display:inline-block;padding:0 6px;border-radius:4px;font-weight:600;white-space:nowrap}
.verified,.already_set{background:#dff3e6;color:#1c6b3c}
.failed,.unverified{background:#fbe1e1;color:#9b1c1c}
.other_values{background:#fdf0d5;color:#8a5a00}
.never_burned{background:#eceff2;color:#4b5563}
.rejected{background:#efe3f6;color:#6b2b8a}
.values{color:#334155;font-size:12px}
@media print{body{margin:8mm}.card{break-inside:avoid}tr{break-inside:avoid}}
)css";

// Returns HTML with each cell already escaped, so the caller must not escape it again. Empty cells
// show as "-".
std::string valuesLine(const std::optional<BurnValues>& v) {
    if (!v)
        return "";
    const auto cells = valueCells(v);
    // Labels in the same order as kValueNames.
    const char* names[] = {"IP", "TPID1", "TPID2", "Pevlan", "Cevlan", "device", "port"};
    std::string text;
    for (std::size_t i = 0; i < cells.size(); ++i)
        text += (i ? " · " : "") + std::string(names[i]) + " " +
                (cells[i].empty() ? std::string("-") : escaped(cells[i]));
    return text;
}

}  // namespace

void writeReportHtml(const SiteReport& report, std::ostream& out) {
    // Includes rejected rows, as in the CSV and JSON summaries.
    const std::size_t rows = planRows(report);
    const std::size_t failed =
        report.count(ReportState::Failed) + report.count(ReportState::Unverified);
    // Integer division rounds down, so 2 of 3 gives 66. A plan with no rows gives 0 instead of
    // dividing by zero.
    const int percent = rows ? static_cast<int>(report.verified() * 100 / rows) : 0;
    // The plan name is escaped. Numbers and formatted times are written as they are.
    out << "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n<title>Site report: "
        << escaped(report.planName) << "</title>\n<style>" << kStyle << "</style></head><body>\n"
        << "<h1>Site report: " << escaped(report.planName) << "</h1>\n<div class=\"meta\">"
        << "Made " << formatUtcMillis(report.generatedMs * 1000) << " (UTC)</div>\n"
        << "<div class=\"bar\"><span style=\"width:" << percent << "%\"></span></div>\n"
        << "<div class=\"cards\">"
        << "<div class=\"card\"><b>" << report.verified() << " of " << rows << "</b>verified</div>"
        << "<div class=\"card\"><b>" << report.count(ReportState::AlreadySet)
        << "</b>already set</div>"
        << "<div class=\"card\"><b>" << failed << "</b>failed</div>"
        << "<div class=\"card\"><b>" << report.count(ReportState::NeverBurned)
        << "</b>never burned</div>"
        << "<div class=\"card\"><b>" << report.count(ReportState::OtherValues)
        << "</b>other values</div>"
        << "<div class=\"card\"><b>" << report.rejected.size() << "</b>rejected rows</div>"
        << "<div class=\"card\"><b>" << report.notInPlan.size() << "</b>AMs not in the plan</div>"
        << "</div>\n";

    out << "<h2>By handset</h2>\n<table><tr><th>Handset</th><th>Host</th><th>Operators</th>"
           "<th>Verified</th><th>Failed</th></tr>\n";
    for (const ReportHandset& h : report.handsets) {
        std::string operators;
        for (const std::string& o : h.operators)
            operators += (operators.empty() ? "" : ", ") + escaped(o);
        // A record without a handset id is tallied under an empty key and shown as "(unknown)".
        out << "<tr><td>" << escaped(h.handset.empty() ? "(unknown)" : h.handset) << "</td><td>"
            << escaped(h.host) << "</td><td>" << operators << "</td><td class=\"n\">" << h.verified
            << "</td><td class=\"n\">" << h.failed << "</td></tr>\n";
    }
    out << "</table>\n";

    out << "<h2>Plan rows</h2>\n<table><tr><th>Line</th><th>ESN</th><th>State</th><th>Time "
           "(UTC)</th><th>Host</th><th>Operator</th><th>Values / reason</th></tr>\n";
    for (const ReportRow& r : report.rows) {
        const char* code = reportStateCode(r.state);
        // A NeverBurned row shows no recorded values. The reason comes first, then the values, and
        // for NeverBurned and OtherValues rows the plan's own values follow.
        std::string detail =
            valuesLine(r.state == ReportState::NeverBurned ? std::nullopt : r.values);
        if (!r.reason.empty())
            detail = escaped(r.reason) + (detail.empty() ? "" : "<br>") + detail;
        if (r.state == ReportState::NeverBurned || r.state == ReportState::OtherValues)
            detail +=
                (detail.empty() ? "" : "<br>") + std::string("plan: ") + valuesLine(r.row.values);
        out << "<tr><td class=\"n\">" << r.row.line << "</td><td class=\"k\">" << escaped(r.row.esn)
            << "</td><td><span class=\"s " << code << "\">" << stateLabel(r.state)
            << "</span></td><td class=\"k\">" << timeOf(r.latest) << "</td><td>"
            << escaped(field(r.latest, &RecordEntry::host)) << "</td><td>"
            << escaped(field(r.latest, &RecordEntry::operatorName)) << "</td><td class=\"values\">"
            << detail << "</td></tr>\n";
    }
    out << "</table>\n";

    out << "<h2>Rejected rows</h2>\n";
    // The table is opened only when there are rejections. The same test closes it after the loop.
    if (report.rejected.empty())
        out << "<p>None.</p>\n";
    else
        out << "<table><tr><th>Line</th><th>ESN</th><th>Column</th><th>Reason</th></tr>\n";
    for (const PlanRejection& r : report.rejected) {
        // One table line per problem, so a rejected row with three problems shows three lines with
        // the same line number and ESN.
        for (const PlanProblem& p : r.problems) {
            out << "<tr><td class=\"n\">" << r.line << "</td><td>" << escaped(r.esn) << "</td><td>"
                << escaped(p.column) << "</td><td><span class=\"s rejected\">"
                << escaped(Translator::original().tr(p.message)) << "</span></td></tr>\n";
        }
    }
    if (!report.rejected.empty())
        out << "</table>\n";

    out << "<h2>AMs on the plan's boxes that are not in the plan</h2>\n";
    if (report.notInPlan.empty())
        out << "<p>None.</p>\n";
    else
        out << "<table><tr><th>ESN</th><th>Latest record</th><th>Time (UTC)</th><th>Host</th>"
               "<th>Operator</th><th>Records</th></tr>\n";
    for (const ReportAmNotInPlan& am : report.notInPlan) {
        // Shows the AM's newest record on the plan's boxes and how many records it has there.
        out << "<tr><td>" << escaped(am.esn) << "</td><td>"
            << escaped(am.latest.operation + " " + am.latest.outcome) << "</td><td>"
            << formatUtcMillis(am.latest.timeMs * 1000) << "</td><td>" << escaped(am.latest.host)
            << "</td><td>" << escaped(am.latest.operatorName) << "</td><td class=\"n\">"
            << am.records << "</td></tr>\n";
    }
    if (!report.notInPlan.empty())
        out << "</table>\n";
    out << "</body></html>\n";
}

}  // namespace amfield
