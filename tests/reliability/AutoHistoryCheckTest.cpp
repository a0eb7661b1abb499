// The check of an auto-mode run against the emulator's settings history: a clean pass passes, a
// burn again after a re-plug or a reconnect passes, and each way the handset could write where it
// must not, or claim more than the AM holds, is caught.
#include "tests/reliability/AutoHistoryCheck.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

#include "commissioning/Record.h"

namespace amfield::testing {
namespace {

using emulator::FrameKind;
using emulator::SettingsEvent;
using Kind = SettingsEvent::Kind;

const BurnValues kRow{0x0A030001, 37120, 33024, 501, 601, "AUTO-A-1", "GE2/0/1"};
const BurnValues kOther{0x0A040001, 33024, 37120, 701, 801, "AUTO-B-1", "XGE3/0/1"};
const BurnValues kFactory{0xC0A80001, 33024, 33024, 0, 0, "", ""};

constexpr FrameKind kItems[] = {
    FrameKind::BurnIP,     FrameKind::BurnTPID1,      FrameKind::BurnTPID2, FrameKind::BurnPevlan,
    FrameKind::BurnCevlan, FrameKind::BurnDevicename, FrameKind::BurnIfname};

SettingsEvent mark(const std::string& label) {
    SettingsEvent e;
    e.label = label;
    return e;
}

SettingsEvent answered(const std::string& esn, const BurnValues& values, bool intact = true) {
    SettingsEvent e;
    e.kind = Kind::Answered;
    e.port = 1;
    e.esn = esn;
    e.settings = settingsOf(values);
    e.intact = intact;
    return e;
}

SettingsEvent amEvent(Kind kind, const std::string& esn) {
    SettingsEvent e;
    e.kind = kind;
    e.port = 1;
    e.esn = esn;
    return e;
}

// A burn as the AM sees it: the read before burning, the seven stores of `values` (the AM's
// settings after each), the read-back.
std::vector<SettingsEvent> burn(const std::string& esn, const BurnValues& before,
                                const BurnValues& values) {
    std::vector<SettingsEvent> events{answered(esn, before)};
    for (FrameKind item : kItems) {
        SettingsEvent e = amEvent(Kind::Stored, esn);
        e.request = item;
        e.settings = settingsOf(values);
        events.push_back(e);
    }
    events.push_back(answered(esn, values));
    return events;
}

// One pass: ESN-1 (in the plan) is burned and verified; ESN-X (outside it) is plugged in and
// read, never written; the handset shows and records the burn, and the row verified at the end.
struct Site {
    std::vector<SettingsEvent> events;
    AutoRun run;

    Site() {
        events.push_back(mark("auto-1"));
        for (const SettingsEvent& e : burn("ESN-1", kFactory, kRow))
            events.push_back(e);
        events.push_back(amEvent(Kind::Plugged, "ESN-X"));
        events.push_back(answered("ESN-X", kFactory));
        events.push_back(mark("auto-2"));
        run.passes = {AutoPass{0, {{"ESN-1", kRow}}}};
        run.records = {StoredOutcome{1, "ESN-1", operation::kBurn, outcome::kVerified, "b1", ""}};
        run.shown = {AutoShown{0, "ESN-1", "b1", AutoShown::Kind::Verified, ""}};
        run.rowsAtPassEnd = {ShownVerifiedRow{0, "ESN-1", kRow}};
    }
    // Inserts `more` before the mark that ends the pass.
    void beforeTheEnd(const std::vector<SettingsEvent>& more) {
        events.insert(events.end() - 1, more.begin(), more.end());
    }
    SettingsEvent& store(FrameKind item) {
        for (SettingsEvent& e : events) {
            if (e.kind == Kind::Stored && e.request == item)
                return e;
        }
        return events.front();
    }
    // Numbers the events in order and finds the marks of the passes.
    AutoRun finished() {
        AutoRun out = run;
        std::uint64_t order = 0;
        std::size_t pass = 0;
        for (SettingsEvent e : events) {
            e.order = ++order;
            if (e.kind == Kind::Mark && e.label.rfind("auto-", 0) == 0) {
                if (pass < out.passes.size())
                    out.passes[pass++].markOrder = e.order;
                else
                    out.endMarkOrder = e.order;
            }
            out.history.push_back(e);
        }
        return out;
    }
};

struct Case {
    const char* name;
    std::function<void(Site&)> change;
    const char* problem;  // a part of the one problem expected; nullptr: none
};

// Named in test listings by the case's name alone.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class AutoHistoryCheck : public ::testing::TestWithParam<Case> {};

TEST_P(AutoHistoryCheck, FindsExactlyTheProblemOfTheCase) {
    Site site;
    GetParam().change(site);
    const AutoCheckReport report = checkAutoRun(site.finished());
    std::string problems;
    for (const std::string& p : report.problems)
        problems += p + "\n";
    if (!GetParam().problem) {
        EXPECT_TRUE(report.problems.empty()) << problems;
        return;
    }
    ASSERT_EQ(report.problems.size(), 1u) << problems;
    EXPECT_NE(report.problems[0].find(GetParam().problem), std::string::npos) << problems;
}

// A failed burn of ESN-1 (its read-back differs), shown and recorded as such.
void failFirstBurn(Site& s) {
    s.run.records = {StoredOutcome{1, "ESN-1", operation::kBurn, outcome::kFailed, "b1", "x"}};
    s.run.shown = {AutoShown{0, "ESN-1", "b1", AutoShown::Kind::Failed, "x"}};
}

// A second burn of ESN-1, verified, after `between`.
void burnAgainAfter(Site& s, const std::vector<SettingsEvent>& between) {
    failFirstBurn(s);
    s.beforeTheEnd(between);
    s.beforeTheEnd(burn("ESN-1", kRow, kRow));
    s.run.records.push_back(
        StoredOutcome{2, "ESN-1", operation::kBurn, outcome::kVerified, "b2", ""});
    s.run.shown.push_back(AutoShown{0, "ESN-1", "b2", AutoShown::Kind::Verified, ""});
}

INSTANTIATE_TEST_SUITE_P(
    Runs, AutoHistoryCheck,
    ::testing::Values(
        Case{"Clean", [](Site&) {}, nullptr},
        Case{"AlreadySetByTheRead",
             [](Site& s) {
                 s.events = {mark("auto-1"), answered("ESN-1", kRow), mark("auto-2")};
                 s.run.records = {
                     StoredOutcome{1, "ESN-1", operation::kVerify, outcome::kVerified, "b1", ""}};
                 s.run.shown = {AutoShown{0, "ESN-1", "b1", AutoShown::Kind::AlreadySet, ""}};
             },
             nullptr},
        Case{"BurnedAgainAfterARePlug",
             [](Site& s) {
                 burnAgainAfter(
                     s, {amEvent(Kind::Unplugged, "ESN-1"), amEvent(Kind::Plugged, "ESN-1")});
             },
             nullptr},
        Case{"BurnedAgainAfterAReconnect", [](Site& s) { burnAgainAfter(s, {mark("link-1")}); },
             nullptr},
        Case{"BurnedAgainWhileStillPluggedIn", [](Site& s) { burnAgainAfter(s, {}); },
             "pass 1, ESN-1: written again"},
        Case{"WrittenOutsideThePlan",
             [](Site& s) {
                 SettingsEvent e = amEvent(Kind::Refused, "ESN-X");
                 e.request = FrameKind::BurnIP;
                 s.beforeTheEnd({e});
             },
             "ESN-X: written (event"},
        Case{"StoredAValueNotInItsRow",
             [](Site& s) { s.store(FrameKind::BurnTPID2).settings = settingsOf(kOther); },
             "stored a value that is not its row's"},
        Case{"VerifiedWithADamagedReadBack",
             [](Site& s) {
                 s.events[9].intact = false;  // the read-back
                 s.run.rowsAtPassEnd.clear();
             },
             "shown verified but no undamaged"},
        Case{"VerifiedByAReadBeforeTheLastStore",
             [](Site& s) {
                 std::swap(s.events[8], s.events[9]);  // the read-back before the port name
                 s.run.rowsAtPassEnd.clear();
             },
             "shown verified but no undamaged"},
        Case{"VerifiedByAReadOfAnEarlierPass",
             [](Site& s) {
                 // The AM was seen holding the row in pass 1; pass 2 shows it verified again
                 // without any reply of its own.
                 s.run.passes.push_back(AutoPass{0, {{"ESN-1", kRow}}});
                 s.events.push_back(mark("auto-3"));
                 s.run.shown = {AutoShown{1, "ESN-1", "b1", AutoShown::Kind::Verified, ""}};
                 s.run.rowsAtPassEnd = {ShownVerifiedRow{1, "ESN-1", kRow}};
             },
             "pass 2, ESN-1: shown verified but no undamaged"},
        Case{"VerifiedHoldingAnEarlierPlansValues",
             [](Site& s) {
                 // Pass 2's plan has other values; nothing is written, yet the burn is shown
                 // verified.
                 s.run.passes.push_back(AutoPass{0, {{"ESN-1", kOther}}});
                 s.events.push_back(mark("auto-3"));
                 s.run.shown = {AutoShown{1, "ESN-1", "b1", AutoShown::Kind::Verified, ""}};
                 s.run.rowsAtPassEnd.clear();
             },
             "pass 2, ESN-1: shown verified but the AM held other values"},
        Case{"RowVerifiedAtTheEndWithoutBeingSeen",
             [](Site& s) {
                 s.events[9].kind = Kind::Mark;  // no read-back reached the handset
                 s.events[9].label = "other";
                 s.run.shown.clear();
             },
             "shown verified at the pass end but no undamaged"},
        Case{"ShownVerifiedOutsideThePlan",
             [](Site& s) {
                 s.run.shown.push_back(AutoShown{0, "ESN-X", "b9", AutoShown::Kind::Verified, ""});
                 s.run.records.push_back(
                     StoredOutcome{2, "ESN-X", operation::kBurn, outcome::kVerified, "b9", ""});
             },
             "shown verified though outside the plan"},
        Case{"ShownWithNoRecord", [](Site& s) { s.run.records.clear(); },
             "shown verified with no record of its burn"},
        Case{"ShownVerifiedButRecordedFailed",
             [](Site& s) { s.run.records[0].outcome = outcome::kFailed; },
             "shown verified but recorded burn failed"},
        Case{"ShownAlreadySetButRecordedAsABurn",
             [](Site& s) { s.run.shown[0].kind = AutoShown::Kind::AlreadySet; },
             "shown already set but recorded burn verified"},
        Case{"ShownFailedWithAnotherAlert",
             [](Site& s) {
                 failFirstBurn(s);
                 s.run.shown[0].alert = "y";
                 s.run.rowsAtPassEnd.clear();
             },
             "shown failed but recorded burn failed (x)"}),
    [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

TEST(AutoHistoryCheckCounts, CountTheBurnsTheOutcomesAndTheAMs) {
    Site site;
    site.beforeTheEnd({mark("link-1"), amEvent(Kind::Unplugged, "ESN-1")});
    const AutoCheckReport report = checkAutoRun(site.finished());
    EXPECT_TRUE(report.problems.empty()) << report.problems.front();
    EXPECT_EQ(report.passes, 1u);
    EXPECT_EQ(report.burnsWritten, 1u);
    EXPECT_EQ(report.shownVerified, 1u);
    EXPECT_EQ(report.rowsAtPassEnd, 1u);
    EXPECT_EQ(report.plugs, 1u);
    EXPECT_EQ(report.unplugs, 1u);
    EXPECT_EQ(report.reconnects, 1u);
    EXPECT_EQ(report.outsidePlanPlugs, 1u);
}

TEST(AutoHistoryCheckCounts, ARunWithoutPassesFails) {
    EXPECT_FALSE(checkAutoRun(AutoRun{}).problems.empty());
}

}  // namespace
}  // namespace amfield::testing
