// A site with every kind of report row: its plan and records written to a folder, and the state
// each row must end in.
#pragma once

#include <fstream>
#include <string>
#include <vector>

#include "commissioning/BurnRecord.h"
#include "commissioning/RecordStore.h"
#include "commissioning/SitePlan.h"

namespace amfield::testing {

inline constexpr const char* kReportPlan =
    "esn,ip,tpid1,tpid2,pevlan,cevlan,device_name,port_name,note\n"
    "ESN-V,10.0.0.1,33024,34984,101,201,North-1,GE0/0/1,rack A\n"
    "ESN-S,10.0.0.2,33024,34984,102,202,North-2,GE0/0/2,\n"
    "ESN-F,10.0.0.3,33024,34984,103,203,North-3,GE0/0/3,\n"
    "ESN-U,10.0.0.4,33024,34984,104,204,North-4,GE0/0/4,\n"
    "ESN-O,10.0.0.5,33024,34984,105,205,North-5,GE0/0/5,\n"
    "ESN-N,10.0.0.6,33024,34984,106,206,North-6,GE0/0/6,\n"
    "ESN-L,10.0.0.7,33024,34984,107,207,North-7,GE0/0/7,\n"
    "ESN-R,10.0.0.256,33024,34984,108,208,North-8,GE0/0/8,\n";

// line, esn, state, reason
struct ExpectedRow {
    int line;
    const char* esn;
    const char* state;
    const char* reason;
};
inline const std::vector<ExpectedRow> kExpectedRows = {
    {2, "ESN-V", "verified", ""},          {3, "ESN-S", "already_set", ""},
    {4, "ESN-F", "failed", "item_failed"}, {5, "ESN-U", "unverified", "not verified"},
    {6, "ESN-O", "other_values", ""},      {7, "ESN-N", "never_burned", ""},
    {8, "ESN-L", "failed", "烧录IP失败!"}};

// Writes plan.csv and records.sqlite into `folder`; the records as written.
inline std::vector<Record> writeReportSite(const std::string& folder) {
    std::ofstream(folder + "/plan.csv", std::ios::binary) << kReportPlan;
    auto plan = readPlanFile(folder + "/plan.csv");
    const auto valuesOf = [&](const std::string& esn) { return plan.value().find(esn)->values; };
    std::vector<Record> records;
    std::int64_t time = 1'800'000'000'000;
    const auto add = [&](const std::string& esn, const char* operation, const char* outcome,
                         std::string details, const std::string& handset, const std::string& boxMac,
                         const std::string& planFile) -> Record& {
        Record r;
        r.id = "rec-" + std::to_string(records.size());
        r.timeMs = time += 1000;
        r.box = "192.168.4.1:2222";
        r.port = 1;
        r.esn = esn;
        r.mac = "02:00:00:00:00:01";
        r.operation = operation;
        r.outcome = outcome;
        r.details = std::move(details);
        r.handset = handset;
        r.host = handset == "handset-a" ? "tablet-a" : "tablet-b";
        r.operatorName = handset == "handset-a" ? "Li Wei" : "张三";
        r.version = "1.0.0 build 1";
        r.boxMac = boxMac;
        r.planFile = planFile;
        records.push_back(r);
        return records.back();
    };
    const auto burn = [&](const BurnValues& v) { return burnDetailsJson({v, {}, v, ""}); };
    // A burn that failed before its read-back: what the AM holds is not known.
    const auto failedBurn = [&](const BurnValues& v) {
        return burnDetailsJson({v, {{"ip", "烧录IP失败!"}}, std::nullopt, "烧录IP失败!"});
    };
    const std::string box1 = "a0:b1:c2:d3:e4:f5";
    add("ESN-V", "burn", "succeeded", burn(valuesOf("ESN-V")), "handset-a", box1, "plan.csv");
    add("ESN-V", "burn", "verified", burn(valuesOf("ESN-V")), "handset-a", box1, "plan.csv");
    // Read before burning and found to hold the row's values: nothing written.
    add("ESN-S", "verify", "verified", burn(valuesOf("ESN-S")), "handset-b", "", "plan.csv");
    add("ESN-F", "burn", "failed", failedBurn(valuesOf("ESN-F")), "handset-b", "", "plan.csv")
        .reason = "item_failed";
    add("ESN-U", "burn", "succeeded", burn(valuesOf("ESN-U")), "handset-a", "", "plan.csv");
    BurnValues other = valuesOf("ESN-O");
    other.pevlan = 999;
    add("ESN-O", "burn", "verified", burn(other), "handset-a", "", "");
    add("ESN-N", "am_info", "shown", R"({"title":"Basic Info","text":""})", "handset-a", "",
        "plan.csv");
    add("ESN-L", "burn", "verified", burn(valuesOf("ESN-L")), "handset-a", "", "plan.csv");
    add("ESN-L", "burn", "failed", failedBurn(valuesOf("ESN-L")), "handset-b", "", "plan.csv")
        .alert = "烧录IP失败!";
    // Not in the plan: one recorded with the plan loaded, one on the box of a plan row, one on
    // another box without the plan (not this site's).
    add("ESN-X", "am_info", "shown", "{}", "handset-b", "", "plan.csv");
    add("ESN-Y", "burn", "verified", burn(other), "handset-a", box1, "");
    add("ESN-Y", "self_check", "shown", "{}", "handset-a", box1, "");
    add("ESN-Z", "burn", "verified", burn(other), "handset-a", "ff:ff:00:00:00:01", "other.csv");
    auto store = RecordStore::open(folder + "/records.sqlite");
    if (store)
        store.value()->copyIn(records);
    return records;
}

}  // namespace amfield::testing
