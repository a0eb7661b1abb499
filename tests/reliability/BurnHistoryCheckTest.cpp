// The check of a long plan-burn run against the emulator's settings history: a clean pass passes,
// and each way the handset could claim more than the AM did is caught.
#include "tests/reliability/BurnHistoryCheck.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <stdexcept>

#include "commissioning/Record.h"

namespace amfield::testing {
namespace {

using emulator::FrameKind;
using emulator::SettingsEvent;
using Kind = SettingsEvent::Kind;

// The two rows differ in every item, so putting any one item of kOther where kSent is expected
// breaks that item's match.
const BurnValues kSent{0x0A010001, 33024, 34984, 101, 201, "SITE-A-1", "GE0/1/1"};
const BurnValues kOther{0x0A020001, 34984, 33024, 301, 401, "SITE-B-1", "XGE1/0/1"};

// The seven items in the order the fixture stores them, at orders 2 to 8.
constexpr FrameKind kItems[] = {
    FrameKind::BurnIP,     FrameKind::BurnTPID1,      FrameKind::BurnTPID2, FrameKind::BurnPevlan,
    FrameKind::BurnCevlan, FrameKind::BurnDevicename, FrameKind::BurnIfname};

// Only the order and label are set; the kind and port keep their defaults.
SettingsEvent mark(std::uint64_t order, const std::string& label) {
    SettingsEvent e;
    e.order = order;
    e.label = label;
    return e;
}

// Every event is on port 1, the port that cleanPass maps ESN-1 to.
SettingsEvent event(std::uint64_t order, Kind kind, FrameKind request, const BurnValues& values,
                    bool intact = true) {
    SettingsEvent e;
    e.order = order;
    e.kind = kind;
    e.port = 1;
    e.request = request;
    e.settings = settingsOf(values);
    e.intact = intact;
    return e;
}

// One pass: the AM on port 1 stores the seven items, answers the read-back with them; the handset
// records "succeeded" and "verified", shows the row verified and still verified at the end.
BurnRun cleanPass() {
    BurnRun run;
    run.portOfEsn = {{"ESN-1", 1}};
    run.history.push_back(mark(1, "pass-1"));
    // Orders: mark 1, stores 2 to 8, read-back 9, next mark 10.
    std::uint64_t order = 2;
    for (FrameKind item : kItems)
        run.history.push_back(event(order++, Kind::Stored, item, kSent));
    // The check never looks at a reply's request; Malformed here also lets eventOf find this event
    // by kind alone.
    run.history.push_back(event(order++, Kind::Answered, FrameKind::Malformed, kSent));
    run.history.push_back(mark(order, "pass-2"));
    // The pass starts at mark 1 with rowid 0, so both records (rowids 1 and 2) fall in it; as the
    // only pass, it ends at endMarkOrder.
    run.passes = {PassStart{1, 0}};
    run.endMarkOrder = order;
    run.burns = {StoredBurn{1, "ESN-1", outcome::kSucceeded, kSent, "Burn Succeed!"},
                 StoredBurn{2, "ESN-1", outcome::kVerified, kSent, ""}};
    run.shown = {ShownOutcome{0, "ESN-1", true, ""}};
    run.rowsAtPassEnd = {ShownVerifiedRow{0, "ESN-1", kSent}};
    return run;
}

// Returns the first event of `kind`, with Malformed matching any request; throws when there is
// none, so a case cannot silently change nothing.
SettingsEvent& eventOf(BurnRun& run, Kind kind, FrameKind request = FrameKind::Malformed) {
    for (SettingsEvent& e : run.history) {
        if (e.kind == kind && (request == FrameKind::Malformed || e.request == request))
            return e;
    }
    throw std::logic_error("no such event in the fixture");
}

struct Case {
    const char* name;
    std::function<void(BurnRun&)> change;
    const char* problem;  // a part of the one problem expected; nullptr: none
};

// Named in test listings by the case's name alone.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class BurnHistoryCheck : public ::testing::TestWithParam<Case> {};

TEST_P(BurnHistoryCheck, FindsExactlyTheProblemOfTheCase) {
    BurnRun run = cleanPass();
    GetParam().change(run);
    const BurnCheckReport report = checkBurnRun(run);
    std::string problems;
    for (const std::string& p : report.problems)
        problems += p + "\n";
    if (!GetParam().problem) {
        EXPECT_TRUE(report.problems.empty()) << problems;
        return;
    }
    ASSERT_EQ(report.problems.size(), 1u) << problems;
    EXPECT_NE(report.problems[0].find(GetParam().problem), std::string::npos) << problems;
    // Every case changes only this one pass and AM, so the problem must name pass 1 and ESN-1.
    EXPECT_EQ(report.problems[0].rfind("pass 1, ESN-1: ", 0), 0u) << problems;
}

INSTANTIATE_TEST_SUITE_P(
    Runs, BurnHistoryCheck,
    ::testing::Values(
        Case{"Clean", [](BurnRun&) {}, nullptr},
        Case{"ReadBackNeverSent",
             [](BurnRun& r) {
                 // The row at the pass end would also fail without a read-back; clearing it leaves
                 // the single problem the test allows.
                 eventOf(r, Kind::Answered).kind = Kind::Mark;
                 r.rowsAtPassEnd.clear();
             },
             "recorded \"verified\" but no undamaged"},
        Case{"ReadBackDamaged",
             [](BurnRun& r) {
                 eventOf(r, Kind::Answered).intact = false;
                 r.rowsAtPassEnd.clear();
             },
             "recorded \"verified\" but no undamaged"},
        Case{"ReadBackOfOtherValues",
             [](BurnRun& r) {
                 eventOf(r, Kind::Answered).settings = settingsOf(kOther);
                 r.rowsAtPassEnd.clear();
             },
             "recorded \"verified\" but no undamaged"},
        Case{"ReadBackAnsweredBeforeTheLastStore",
             [](BurnRun& r) {
                 // The read-back moves to 6, just after the Pevlan store at 5, and the last three
                 // stores shift to 7, 8 and 9; the latest store is then 9, so the reply at 6 does
                 // not count.
                 eventOf(r, Kind::Answered).order = 6;  // between the Pevlan and Cevlan stores
                 eventOf(r, Kind::Stored, FrameKind::BurnCevlan).order = 7;
                 eventOf(r, Kind::Stored, FrameKind::BurnDevicename).order = 8;
                 eventOf(r, Kind::Stored, FrameKind::BurnIfname).order = 9;
                 // Re-sorted because eventsOf needs the history in order.
                 std::sort(r.history.begin(), r.history.end(),
                           [](const SettingsEvent& a, const SettingsEvent& b) {
                               return a.order < b.order;
                           });
                 r.rowsAtPassEnd.clear();
             },
             "recorded \"verified\" but no undamaged"},
        Case{"SucceededWithAnItemRefused",
             [](BurnRun& r) {
                 // The refusal leaves no Cevlan store; the failed record and shown failure that
                 // follow keep checkShown and checkRowAtPassEnd quiet.
                 eventOf(r, Kind::Stored, FrameKind::BurnCevlan).kind = Kind::Refused;
                 r.burns.pop_back();  // the read-back then saw the old Cevlan: failed
                 r.burns.push_back({2, "ESN-1", outcome::kFailed, kSent, "Cevlan烧录验证失败!"});
                 r.shown = {ShownOutcome{0, "ESN-1", false, "Cevlan烧录验证失败!"}};
                 r.rowsAtPassEnd.clear();
             },
             "did not store the Cevlan"},
        Case{"SucceededWithAnItemOfOtherValues",
             [](BurnRun& r) {
                 // kOther's TPID2 differs from kSent's, so itemHolds rejects this store; with the
                 // verified record and the shown outcome removed, only the succeeded check fails.
                 eventOf(r, Kind::Stored, FrameKind::BurnTPID2).settings = settingsOf(kOther);
                 r.burns.pop_back();
                 r.shown.clear();
                 r.rowsAtPassEnd.clear();
             },
             "did not store the TPID2"},
        Case{"SucceededWithAnItemStoredInTheLastPass",
             [](BurnRun& r) {
                 // The IP was stored before this pass's mark: an earlier burn's store.
                 r.history.insert(r.history.begin(),
                                  event(0, Kind::Stored, FrameKind::BurnIP, kSent));
                 // The search starts past the inserted event, so the pass's own IP store is the
                 // one erased; the store at order 0 lies before mark 1 and is outside the pass's
                 // events.
                 r.history.erase(std::find_if(
                     r.history.begin() + 1, r.history.end(),
                     [](const SettingsEvent& e) { return e.request == FrameKind::BurnIP; }));
             },
             "did not store the IP"},
        Case{"VerifiedWithoutSucceeded", [](BurnRun& r) { r.burns.erase(r.burns.begin()); },
             "without its \"succeeded\""},
        Case{"ShownVerifiedButNotRecorded",
             [](BurnRun& r) { r.burns.back().outcome = outcome::kFailed; },
             "shown verified with no \"verified\" record"},
        Case{"ShownFailedButNotRecorded",
             [](BurnRun& r) {
                 // Stores still reached the AM, so a shown failure needs a failed record, and only
                 // the succeeded one is left.
                 r.burns.pop_back();
                 r.shown = {ShownOutcome{0, "ESN-1", false, "请求超时, 请重新操作!"}};
                 r.rowsAtPassEnd.clear();
             },
             "shown failed (请求超时, 请重新操作!) with no \"failed\" record"},
        Case{"ShownFailedWithNothingSentNeedsNoRecord",
             [](BurnRun& r) {
                 // Only the two marks remain, so no request reached the AM and the shown failure
                 // needs no record.
                 r.history = {mark(1, "pass-1"), mark(2, "pass-2")};
                 r.endMarkOrder = 2;
                 r.burns.clear();
                 r.shown = {ShownOutcome{0, "ESN-1", false, "AM1已断开!"}};
                 r.rowsAtPassEnd.clear();
             },
             nullptr},
        Case{"TwoBurnsEndedInOnePass",
             [](BurnRun& r) {
                 // Rowid 3 is inside the pass; together with the verified record at rowid 2, two
                 // records end a burn.
                 r.burns.push_back({3, "ESN-1", outcome::kFailed, kSent, "x"});
             },
             "2 burns ended in one pass"},
        Case{"RowShownVerifiedAfterALaterBurnRequest",
             [](BurnRun& r) {
                 // The end mark moves to 11 so a refusal fits at 10, after the read-back at 9;
                 // checkBurns ignores refusals, but the row at the pass end now needs a reply
                 // after 10.
                 r.history.back().order += 1;
                 r.endMarkOrder += 1;
                 r.history.insert(r.history.end() - 1, event(r.endMarkOrder - 1, Kind::Refused,
                                                             FrameKind::BurnIP, kSent));
             },
             "the row was shown verified but the AM was not seen"},
        Case{"UnknownEsn",
             [](BurnRun& r) {
                 // With no port for ESN-1, checkPass reports it once and skips its other checks;
                 // the row is cleared so checkRowAtPassEnd does not report it a second time.
                 r.portOfEsn.clear();
                 r.rowsAtPassEnd.clear();
             },
             "no AM of the box has this ESN"}),
    [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

TEST(BurnHistoryCheckCounts, CountTheRunsBurnsAndTheAMsEvents) {
    const BurnCheckReport report = checkBurnRun(cleanPass());
    EXPECT_EQ(report.passes, 1u);
    // One burn ended: the succeeded record is counted, but not as a burn that ended.
    EXPECT_EQ(report.burns, 1u);
    EXPECT_EQ(report.verified, 1u);
    EXPECT_EQ(report.succeeded, 1u);
    EXPECT_EQ(report.failed, 0u);
    // The clean pass has seven stores and one undamaged read-back.
    EXPECT_EQ(report.itemsStored, 7u);
    EXPECT_EQ(report.readBacksIntact, 1u);
    EXPECT_EQ(report.shownVerified, 1u);
    EXPECT_EQ(report.rowsShownVerified, 1u);
}

}  // namespace
}  // namespace amfield::testing
