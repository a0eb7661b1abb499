// The site report over a plan with every kind of row, in CSV, JSON and HTML, through
// `amfield-cli report`; and its refusals.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "ChildProcess.h"
#include "RecordsTestSupport.h"
#include "SiteReportSupport.h"
#include "commissioning/Csv.h"
#include "commissioning/SiteReport.h"

namespace amfield {
namespace {

using nlohmann::json;
using testing::runProgram;

// Each test gets the site from SiteReportSupport.h written into its folder; report() runs the CLI
// on that site and returns stdout, failing the test unless the run ends with status 0.
class SiteReportTest : public testing::TempFolderTest {
protected:
    void SetUp() override {
        // The base SetUp creates dir_, which the site is written into, so it has to run first.
        TempFolderTest::SetUp();
        testing::writeReportSite(dir_.string());
    }
    std::string report(const std::string& format) {
        auto ended =
            runProgram(AMFIELD_CLI_PATH, {"report", "--plan", path("plan.csv"), "--records",
                                          path("records.sqlite"), "--format", format});
        EXPECT_TRUE(ended);
        // When the program could not be run at all, the text is empty, so the checks that follow
        // fail rather than crash.
        if (!ended)
            return "";
        EXPECT_EQ(ended->exitStatus, 0) << ended->err;
        return ended->out;
    }
};

// The cells of the CSV's lines of one kind.
std::vector<std::vector<std::string>> linesOfKind(const std::string& text,
                                                  const std::string& kind) {
    // Each CSV line names its kind in its first cell (row, rejected, not_in_plan, handset,
    // summary); the first 3 bytes are skipped as the byte order mark that CsvHasEveryKindOfRow
    // asserts.
    const csv::Table table = csv::parse(std::string_view(text).substr(3));  // after the BOM
    std::vector<std::vector<std::string>> lines;
    for (const csv::Row& row : table.rows) {
        // Lines with no cells are skipped, so cells[0] is never read past the end.
        if (!row.cells.empty() && row.cells[0] == kind)
            lines.push_back(row.cells);
    }
    return lines;
}

TEST_F(SiteReportTest, CsvHasEveryKindOfRow) {
    const std::string text = report("csv");
    ASSERT_EQ(text.substr(0, 3), "\xEF\xBB\xBF");
    const auto rows = linesOfKind(text, "row");
    ASSERT_EQ(rows.size(), testing::kExpectedRows.size()) << text;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto& expected = testing::kExpectedRows[i];
        // Cells of a "row" line: 1 line, 2 ESN, 3 state, 4 time, 5 handset, 6 host, 7 operator, 8
        // reason, then the values from 9 and the note last.
        EXPECT_EQ(rows[i][1], std::to_string(expected.line));
        EXPECT_EQ(rows[i][2], expected.esn);
        EXPECT_EQ(rows[i][3], expected.state) << expected.esn;
        EXPECT_EQ(rows[i][8], expected.reason) << expected.esn;
    }
    // The verified row with its time, handset, operator and values.
    EXPECT_EQ(rows[0][4], "2027-01-15T08:00:02.000Z");
    EXPECT_EQ(rows[0][5], "handset-a");
    EXPECT_EQ(rows[0][6], "tablet-a");
    EXPECT_EQ(rows[0][7], "Li Wei");
    EXPECT_EQ(std::vector<std::string>(rows[0].begin() + 9, rows[0].end()),
              (std::vector<std::string>{"10.0.0.1", "33024", "34984", "101", "201", "North-1",
                                        "GE0/0/1", "rack A"}));
    // rows[4] is ESN-O; cell 12 is pevlan, 999 from its record rather than the plan's 105.
    EXPECT_EQ(rows[4][12], "999");  // other values: what the AM holds
    EXPECT_EQ(rows[5][9], "");      // never burned: no values

    const auto rejected = linesOfKind(text, "rejected");
    ASSERT_EQ(rejected.size(), 1u);
    EXPECT_EQ(rejected[0][1], "9");
    EXPECT_EQ(rejected[0][2], "ESN-R");
    EXPECT_EQ(rejected[0][8], "ip: IP地址校验失败");

    // ESN-X was recorded with plan.csv loaded and ESN-Y on ESN-V's box, so both belong to this
    // site; ESN-Z, with another box and plan file, is left out. The third cell shows ESN-Y's last
    // record, and the last cell counts its records.
    const auto notInPlan = linesOfKind(text, "not_in_plan");
    ASSERT_EQ(notInPlan.size(), 2u) << text;
    EXPECT_EQ(notInPlan[0][2], "ESN-X");
    EXPECT_EQ(notInPlan[1][2], "ESN-Y");
    EXPECT_EQ(notInPlan[1][3], "self_check shown");
    EXPECT_EQ(notInPlan[1].back(), "2 records");

    // ESN-L's last record is handset-b's failure, so it counts there and not as handset-a's
    // earlier verification; the already-set ESN-S counts as handset-b's verified one, and ESN-O
    // and ESN-N count for neither handset.
    const auto handsets = linesOfKind(text, "handset");
    ASSERT_EQ(handsets.size(), 2u);
    EXPECT_EQ(handsets[0][5], "handset-a");
    EXPECT_EQ(handsets[0].back(), "1 verified, 1 failed");  // V; U
    EXPECT_EQ(handsets[1][5], "handset-b");
    EXPECT_EQ(handsets[1][7], "张三");
    EXPECT_EQ(handsets[1].back(), "1 verified, 2 failed");  // S; F, L
    const auto summary = linesOfKind(text, "summary");
    ASSERT_EQ(summary.size(), 1u);
    // The CSV summary folds unverified into failed: F, L and U make 3, while the JSON counts 2
    // failed and 1 unverified; the 2 verified are V and the already-set S.
    EXPECT_EQ(summary[0].back(),
              "2 of 8 verified, 3 failed, 1 never burned, 1 with other values, 1 rejected, 2 not "
              "in the plan");
}

TEST_F(SiteReportTest, JsonHasTheSameRowsAndASummary) {
    // With allow_exceptions false, nlohmann::json returns a discarded value on bad input instead
    // of throwing, so is_object fails the test cleanly.
    const json document = json::parse(report("json"), nullptr, false);
    ASSERT_TRUE(document.is_object());
    EXPECT_EQ(document["plan"], "plan.csv");
    const json& summary = document["summary"];
    EXPECT_EQ(summary["rows"], 8);  // every row of the plan, the rejected one too
    EXPECT_EQ(summary["verified"], 2);
    EXPECT_EQ(summary["already_set"], 1);
    EXPECT_EQ(summary["failed"], 2);
    EXPECT_EQ(summary["unverified"], 1);
    EXPECT_EQ(summary["other_values"], 1);
    EXPECT_EQ(summary["never_burned"], 1);
    EXPECT_EQ(summary["rejected"], 1);
    EXPECT_EQ(summary["not_in_plan"], 2);
    ASSERT_EQ(document["rows"].size(), testing::kExpectedRows.size());
    for (std::size_t i = 0; i < testing::kExpectedRows.size(); ++i)
        EXPECT_EQ(document["rows"][i]["state"], testing::kExpectedRows[i].state);
    EXPECT_EQ(document["rows"][0]["record"]["operator"], "Li Wei");
    EXPECT_EQ(document["rows"][0]["values"]["ip"], "10.0.0.1");
    // The never-burned row, ESN-N, has a null record even though an am_info record exists for it.
    EXPECT_TRUE(document["rows"][5]["record"].is_null());
    // Rejected plan rows carry their problems, each with its column and reason.
    EXPECT_EQ(document["rejected"][0]["problems"][0]["column"], "ip");
    EXPECT_EQ(document["rejected"][0]["problems"][0]["reason"], "IP地址校验失败");
}

TEST_F(SiteReportTest, HtmlIsOneSelfContainedPage) {
    const std::string html = report("html");
    EXPECT_EQ(html.rfind("<!DOCTYPE html>", 0), 0u);
    EXPECT_NE(html.find("<meta charset=\"utf-8\">"), std::string::npos);
    // None of these may appear, so the page loads nothing from outside itself.
    for (const char* external : {"src=", "href=", "@import", "url(", "<script", "<link"})
        EXPECT_EQ(html.find(external), std::string::npos) << external;
    EXPECT_NE(html.find("<b>2 of 8</b>verified"), std::string::npos);
    for (const auto& row : testing::kExpectedRows)
        EXPECT_NE(html.find(std::string(">") + row.esn + "<"), std::string::npos) << row.esn;
    EXPECT_NE(html.find("IP地址校验失败"), std::string::npos);
    EXPECT_NE(html.find("烧录IP失败!"), std::string::npos);
    EXPECT_EQ(html.find("ESN-Z"), std::string::npos);  // another site's box
}

// Text from the records is escaped, and bytes that are not UTF-8 or NUL are shown as marks.
TEST(SiteReportHtml, RecordTextIsEscaped) {
    auto plan = readPlanText("esn,ip\nESN-1,10.0.0.1\n", "p.csv");
    ASSERT_TRUE(plan.ok());
    // Here the builder is fed records directly, with no CLI and no records file.
    SiteReportBuilder builder(plan.value());
    Record r;
    r.id = "x";
    r.esn = "ESN-1";
    r.operation = "burn";
    r.outcome = "failed";
    using namespace std::string_literals;
    // The s suffix builds a std::string that keeps the embedded NUL; after it comes 0xFF, a byte
    // never valid in UTF-8.
    r.alert = "<b>\"bad\" & 'worse'</b>\0\xFF"s;
    builder.add(r);
    std::ostringstream out;
    writeReportHtml(builder.finish(0), out);
    // Markup characters become entities, the NUL becomes U+2400 (the symbol for NUL), and the bad
    // byte becomes U+FFFD, the replacement character.
    EXPECT_NE(
        out.str().find("&lt;b&gt;&quot;bad&quot; &amp; &#39;worse&#39;&lt;/b&gt;\u2400\uFFFD"),
        std::string::npos)
        << out.str();
    // The raw markup must not survive anywhere in the page.
    EXPECT_EQ(out.str().find("<b>\"bad\""), std::string::npos);
}

// The steps of one burn written in the same millisecond are taken in the order the burn made
// them, whatever their ids and whatever order the records arrive in (a server returns them in
// none).
TEST(SiteReportOrder, StepsOfOneBurnInOneMillisecondAreTakenInTheBurnsOrder) {
    auto plan = readPlanText("esn,ip\nESN-1,10.0.0.1\n", "p.csv");
    ASSERT_TRUE(plan.ok());
    const BurnValues values = plan.value().find("ESN-1")->values;
    const auto step = [&](const char* id, const char* outcome) {
        Record r;
        r.id = id;
        r.timeMs = 1'800'000'000'000;
        r.esn = "ESN-1";
        r.burnId = "burn-1";
        r.operation = operation::kBurn;
        r.outcome = outcome;
        r.details = burnDetailsJson({values, {}, values, ""});
        return r;
    };
    // Ids that sort the verification first, fed both ways round.
    const Record stored = step("b", outcome::kSucceeded);
    const Record verified = step("a", outcome::kVerified);
    for (const bool storedFirst : {true, false}) {
        SCOPED_TRACE(storedFirst ? "stored first" : "verification first");
        // A fresh builder for each order, so the two runs share nothing.
        SiteReportBuilder builder(plan.value());
        builder.add(storedFirst ? stored : verified);
        builder.add(storedFirst ? verified : stored);
        const SiteReport report = builder.finish(0);
        ASSERT_EQ(report.rows.size(), 1u);
        EXPECT_EQ(report.rows[0].state, ReportState::Verified);
    }
}

struct ReportRefusal {
    const char* name;
    std::vector<std::string> arguments;  // "@" stands for the test's folder
    const char* message;
};

class SiteReportRefusal : public SiteReportTest,
                          public ::testing::WithParamInterface<ReportRefusal> {};

TEST_P(SiteReportRefusal, EndsWithStatus2) {
    std::vector<std::string> arguments{"report"};
    // Only the first '@' in each argument is replaced; the arguments follow the leading "report".
    for (std::string a : GetParam().arguments) {
        if (const auto at = a.find('@'); at != std::string::npos)
            a.replace(at, 1, dir_.string());
        arguments.push_back(a);
    }
    auto ended = runProgram(AMFIELD_CLI_PATH, arguments);
    ASSERT_TRUE(ended);
    EXPECT_EQ(ended->exitStatus, 2);
    EXPECT_NE(ended->err.find(GetParam().message), std::string::npos) << ended->err;
}

// BothSources gets the same message as NoSource, since exactly one source is allowed; a missing
// records file is refused rather than created.
INSTANTIATE_TEST_SUITE_P(
    Refusals, SiteReportRefusal,
    ::testing::Values(
        ReportRefusal{"NoPlan", {"--records", "@/records.sqlite"}, "--plan FILE is needed"},
        ReportRefusal{"NoSource",
                      {"--plan", "@/plan.csv"},
                      "one of --records PATH and --server CONNINFO is needed"},
        ReportRefusal{"BothSources",
                      {"--plan", "@/plan.csv", "--records", "@/records.sqlite", "--server", "x"},
                      "one of --records PATH and --server CONNINFO is needed"},
        ReportRefusal{"BadFormat",
                      {"--plan", "@/plan.csv", "--records", "@/records.sqlite", "--format", "pdf"},
                      "--format is csv, json or html, not pdf"},
        ReportRefusal{"MissingPlan",
                      {"--plan", "@/none.csv", "--records", "@/records.sqlite"},
                      "none.csv: cannot be read"},
        ReportRefusal{"MissingRecords",
                      {"--plan", "@/plan.csv", "--records", "@/none.sqlite"},
                      "none.sqlite: no such file"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace amfield
