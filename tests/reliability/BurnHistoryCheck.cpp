/*
 * Checks a plan-burn run against the emulator's settings history and returns counts plus a capped
 * list of problems. checkBurnRun builds a Checker. The Checker first tallies the events, the
 * records and the shown outcomes. Then, for each pass, it gathers the burn records whose rowid
 * falls in the pass's range and the outcomes shown in that pass, looks up each ESN's port, and
 * tests them against that port's events between the pass's mark and the next one. Rows shown
 * verified at a pass end are checked after that, against every event up to the next mark. The
 * history must be sorted by order, because eventsOf binary-searches it.
 */
#include "tests/reliability/BurnHistoryCheck.h"

#include <algorithm>
#include <limits>
#include <optional>

#include "commissioning/Record.h"

namespace amfield::testing {
namespace {

using emulator::AmSettings;
using emulator::FrameKind;
using emulator::SettingsEvent;
using Kind = SettingsEvent::Kind;

// Beyond this many, problems are only counted and summed up in one closing line; e.g. 45 problems
// give 40 lines plus "... and 5 more problems".
constexpr std::size_t kMaxProblemsListed = 40;

constexpr FrameKind kItems[] = {
    FrameKind::BurnIP,     FrameKind::BurnTPID1,      FrameKind::BurnTPID2, FrameKind::BurnPevlan,
    FrameKind::BurnCevlan, FrameKind::BurnDevicename, FrameKind::BurnIfname};

// Names used in problem texts; e.g. a missing Cevlan store yields "did not store the Cevlan".
const char* itemName(FrameKind item) {
    switch (item) {
        case FrameKind::BurnIP:
            return "IP";
        case FrameKind::BurnTPID1:
            return "TPID1";
        case FrameKind::BurnTPID2:
            return "TPID2";
        case FrameKind::BurnPevlan:
            return "Pevlan";
        case FrameKind::BurnCevlan:
            return "Cevlan";
        case FrameKind::BurnDevicename:
            return "device name";
        case FrameKind::BurnIfname:
            return "port name";
        default:
            return "?";
    }
}

// A request that reached the AM, whether the AM stored the item or refused it; used to tell
// whether anything was sent, and where the AM's last change could be.
bool isBurnRequest(const SettingsEvent& e) {
    return e.kind == Kind::Stored || e.kind == Kind::Refused;
}

class Checker {
public:
    explicit Checker(const BurnRun& run) : run_(run) {}

    // Counts come first and do not depend on the per-pass checks; passes are checked in order,
    // then the rows shown at pass ends, and the overflow line is added last so it ends the list.
    BurnCheckReport check() {
        count();
        report_.passes = run_.passes.size();
        for (std::size_t k = 0; k < run_.passes.size(); ++k)
            checkPass(static_cast<int>(k));
        for (const ShownVerifiedRow& row : run_.rowsAtPassEnd)
            checkRowAtPassEnd(row);
        if (problemCount_ > kMaxProblemsListed) {
            report_.problems.push_back(
                "... and " + std::to_string(problemCount_ - kMaxProblemsListed) + " more problems");
        }
        return report_;
    }

private:
    // Problem texts number passes from 1 while `pass` is 0-based; every call raises problemCount_,
    // but only the first kMaxProblemsListed texts are kept.
    void problem(int pass, const std::string& esn, const std::string& what) {
        if (++problemCount_ <= kMaxProblemsListed) {
            report_.problems.push_back("pass " + std::to_string(pass + 1) + ", " + esn + ": " +
                                       what);
        }
    }

    void count() {
        for (const SettingsEvent& e : run_.history) {
            report_.itemsStored += e.kind == Kind::Stored;
            report_.itemsRefused += e.kind == Kind::Refused;
            report_.readBacksIntact += e.kind == Kind::Answered && e.intact;
            report_.readBacksDamaged += e.kind == Kind::Answered && !e.intact;
        }
        for (const StoredBurn& b : run_.burns) {
            report_.verified += b.outcome == outcome::kVerified;
            report_.failed += b.outcome == outcome::kFailed;
            report_.succeeded += b.outcome == outcome::kSucceeded;
        }
        // Succeeded records are left out, because a burn that ended has one verified or failed
        // record and the succeeded one before it only marks the stores; in the clean fixture a
        // succeeded plus a verified record give burns = 1.
        report_.burns = report_.verified + report_.failed;
        for (const ShownOutcome& s : run_.shown) {
            report_.shownVerified += s.verified;
            report_.shownFailed += !s.verified;
        }
        report_.rowsShownVerified = run_.rowsAtPassEnd.size();
    }

    // Marks and rowids that bound pass k (events strictly between the marks; rowids in (lo, hi]).
    std::uint64_t markAfter(int k) const {
        const auto next = static_cast<std::size_t>(k) + 1;
        if (next < run_.passes.size())
            return run_.passes[next].markOrder;
        // The last pass ends at the end mark; when that is zero, the pass runs to the end of the
        // history.
        return run_.endMarkOrder ? run_.endMarkOrder : std::numeric_limits<std::uint64_t>::max();
    }
    std::int64_t rowidAfter(int k) const {
        const auto next = static_cast<std::size_t>(k) + 1;
        // The last pass's records run to the newest rowid; an earlier pass stops at the next
        // pass's starting rowid, which is this pass's last rowid.
        return next < run_.passes.size() ? run_.passes[next].lastRowid
                                         : std::numeric_limits<std::int64_t>::max();
    }

    // The events of `port` with order in (lo, hi).
    std::vector<const SettingsEvent*> eventsOf(int port, std::uint64_t lo, std::uint64_t hi) const {
        // The search skips every event with order <= lo, so the mark itself is excluded; e.g. with
        // lo 1 and hi 10, events 2 through 9 are kept.
        const auto first = std::upper_bound(
            run_.history.begin(), run_.history.end(), lo,
            [](std::uint64_t order, const SettingsEvent& e) { return order < e.order; });
        std::vector<const SettingsEvent*> out;
        // The pointers point into run_.history and stay valid only as long as the run does.
        for (auto it = first; it != run_.history.end() && it->order < hi; ++it) {
            if (it->port == port)
                out.push_back(&*it);
        }
        return out;
    }

    void checkPass(int k) {
        const PassStart& start = run_.passes[static_cast<std::size_t>(k)];
        const std::uint64_t hi = markAfter(k);
        const std::int64_t rowHi = rowidAfter(k);
        std::map<std::string, std::vector<const StoredBurn*>> burnsOf;
        for (const StoredBurn& b : run_.burns) {
            // Rowids in (lastRowid, rowHi]; e.g. a pass starting at rowid 0 with no next pass
            // takes records 1 and 2.
            if (b.rowid > start.lastRowid && b.rowid <= rowHi)
                burnsOf[b.esn].push_back(&b);
        }
        std::map<std::string, std::vector<const ShownOutcome*>> shownOf;
        for (const ShownOutcome& s : run_.shown) {
            if (s.pass == k)
                shownOf[s.esn].push_back(&s);
        }
        // The map's keys come sorted; ESNs shown without any record are appended after them, so
        // each ESN is checked once.
        std::vector<std::string> esns;
        for (const auto& [esn, burns] : burnsOf)
            esns.push_back(esn);
        for (const auto& [esn, shown] : shownOf) {
            if (!burnsOf.count(esn))
                esns.push_back(esn);
        }
        for (const std::string& esn : esns) {
            const auto port = run_.portOfEsn.find(esn);
            // An unknown ESN gets one problem and no further checks in this pass.
            if (port == run_.portOfEsn.end()) {
                problem(k, esn, "no AM of the box has this ESN");
                continue;
            }
            const auto events = eventsOf(port->second, start.markOrder, hi);
            checkBurns(k, esn, burnsOf[esn], events);
            checkShown(k, esn, shownOf[esn], burnsOf[esn], events);
        }
    }

    // The earliest store of each item with the sent value; the order after which every item was
    // stored, or nothing (with the problem told) when one was not.
    std::optional<std::uint64_t> storedByThisPass(int k, const std::string& esn,
                                                  const AmSettings& sent,
                                                  const std::vector<const SettingsEvent*>& events) {
        // Returns the latest of the earliest matching stores; in the clean fixture the seven
        // stores sit at orders 2 to 8, so this returns 8, and a verified read-back must come after
        // 8.
        std::uint64_t allStored = 0;
        for (FrameKind item : kItems) {
            const auto store =
                std::find_if(events.begin(), events.end(), [&](const SettingsEvent* e) {
                    // Only a store whose resulting settings hold the sent value counts; refusals
                    // and stores of other values are passed over, and the first item with no such
                    // store ends the search.
                    return e->kind == Kind::Stored && e->request == item &&
                           itemHolds(item, e->settings, sent);
                });
            if (store == events.end()) {
                problem(k, esn,
                        std::string("recorded \"succeeded\" but the AM did not store the ") +
                            itemName(item) + " sent by a request of this pass");
                return std::nullopt;
            }
            allStored = std::max(allStored, (*store)->order);
        }
        return allStored;
    }

    void checkBurns(int k, const std::string& esn, const std::vector<const StoredBurn*>& burns,
                    const std::vector<const SettingsEvent*>& events) {
        // `ended` counts verified and failed records; storedAt carries the latest succeeded
        // record's store order to the verified record that follows it.
        std::size_t ended = 0;
        const StoredBurn* previous = nullptr;
        std::optional<std::uint64_t> storedAt;
        for (const StoredBurn* b : burns) {
            ended += b->outcome != outcome::kSucceeded;
            // Without sent values nothing can be compared; the record still becomes `previous`, so
            // a verified record right after it is reported as lacking its succeeded.
            if (!b->sent) {
                problem(k, esn, "a burn record without the values sent");
                previous = b;
                continue;
            }
            const AmSettings sent = settingsOf(*b->sent);
            if (b->outcome == outcome::kSucceeded) {
                storedAt = storedByThisPass(k, esn, sent, events);
            } else if (b->outcome == outcome::kVerified) {
                // Its succeeded must be the record just before it in this pass, with the same sent
                // values.
                if (!previous || previous->outcome != outcome::kSucceeded ||
                    previous->sent != b->sent) {
                    problem(k, esn, "recorded \"verified\" without its \"succeeded\" before it");
                }
                // With no store order known, 0 makes every reply of the pass a candidate
                // read-back.
                const std::uint64_t after = storedAt.value_or(0);
                const bool readBack =
                    std::any_of(events.begin(), events.end(), [&](const SettingsEvent* e) {
                        // The reply must be undamaged, later than the last store, and equal to the
                        // sent settings in every field.
                        return e->kind == Kind::Answered && e->intact && e->order > after &&
                               e->settings == sent;
                    });
                if (!readBack) {
                    problem(k, esn,
                            "recorded \"verified\" but no undamaged AM-information reply after "
                            "the burn reported the values sent");
                }
            }
            previous = b;
        }
        // More than one burn ending for an AM in one pass breaks the rule that a pass burns each
        // AM at most once.
        if (ended > 1)
            problem(k, esn, std::to_string(ended) + " burns ended in one pass");
    }

    void checkShown(int k, const std::string& esn, const std::vector<const ShownOutcome*>& shown,
                    const std::vector<const StoredBurn*>& burns,
                    const std::vector<const SettingsEvent*>& events) {
        const auto recorded = [&](const char* outcome) {
            return std::any_of(burns.begin(), burns.end(),
                               [&](const StoredBurn* b) { return b->outcome == outcome; });
        };
        // Any store or refusal by the AM in the pass means something was sent, so a failure shown
        // then needs a failed record.
        const bool requestsReachedTheAM = std::any_of(
            events.begin(), events.end(), [](const SettingsEvent* e) { return isBurnRequest(*e); });
        for (const ShownOutcome* s : shown) {
            if (s->verified && !recorded(outcome::kVerified))
                problem(k, esn, "shown verified with no \"verified\" record");
            if (!s->verified && !recorded(outcome::kFailed) && requestsReachedTheAM)
                problem(k, esn, "shown failed (" + s->alert + ") with no \"failed\" record");
        }
    }

    void checkRowAtPassEnd(const ShownVerifiedRow& row) {
        const auto port = run_.portOfEsn.find(row.esn);
        if (port == run_.portOfEsn.end()) {
            problem(row.pass, row.esn, "no AM of the box has this ESN");
            return;
        }
        // The window starts at the history's beginning, not at the pass's mark, because the AM's
        // last burn request may lie in an earlier pass.
        const auto events = eventsOf(port->second, 0, markAfter(row.pass));
        const auto lastChange =
            std::find_if(events.rbegin(), events.rend(),
                         [](const SettingsEvent* e) { return isBurnRequest(*e); });
        // With no burn request at all, any undamaged reply holding the row's values counts.
        const std::uint64_t changedAt = lastChange == events.rend() ? 0 : (*lastChange)->order;
        const AmSettings values = settingsOf(row.values);
        // E.g. a refusal at order 10 after a read-back at 9 leaves no reply after the last change,
        // so the row is reported.
        const bool seen = std::any_of(events.begin(), events.end(), [&](const SettingsEvent* e) {
            return e->kind == Kind::Answered && e->intact && e->order > changedAt &&
                   e->settings == values;
        });
        if (!seen) {
            problem(row.pass, row.esn,
                    "the row was shown verified but the AM was not seen holding its values after "
                    "its last burn request");
        }
    }

    const BurnRun& run_;
    BurnCheckReport report_;
    std::size_t problemCount_ = 0;
};

}  // namespace

AmSettings settingsOf(const BurnValues& v) {
    AmSettings s;
    // Most significant byte first: ipAdd's top byte becomes ip[0].
    s.ip = {static_cast<std::uint8_t>(v.ipAdd >> 24), static_cast<std::uint8_t>(v.ipAdd >> 16),
            static_cast<std::uint8_t>(v.ipAdd >> 8), static_cast<std::uint8_t>(v.ipAdd)};
    s.tpid1 = v.tpid1;
    s.tpid2 = v.tpid2;
    // Narrowed to 16 bits; values that fit keep their value.
    s.pevlan = static_cast<std::uint16_t>(v.pevlan);
    s.cevlan = static_cast<std::uint16_t>(v.cevlan);
    s.hostName = v.deviceName;
    s.portName = v.portName;
    return s;
}

bool itemHolds(FrameKind item, const AmSettings& after, const AmSettings& sent) {
    switch (item) {
        case FrameKind::BurnIP:
            return after.ip == sent.ip;
        case FrameKind::BurnTPID1:
            return after.tpid1 == sent.tpid1;
        case FrameKind::BurnTPID2:
            return after.tpid2 == sent.tpid2;
        case FrameKind::BurnPevlan:
            return after.pevlan == sent.pevlan;
        case FrameKind::BurnCevlan:
            return after.cevlan == sent.cevlan;
        case FrameKind::BurnDevicename:
            return after.hostName == sent.hostName;
        case FrameKind::BurnIfname:
            return after.portName == sent.portName;
        default:
            return false;
    }
}

// A fresh Checker for each call, so the counts and the problem tally start at zero.
BurnCheckReport checkBurnRun(const BurnRun& run) {
    return Checker(run).check();
}

}  // namespace amfield::testing
