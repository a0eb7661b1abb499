/*
 * Holds an auto-mode run against the emulator's settings history under the rules stated with
 * AutoRun. Non-mark events are first grouped by ESN; then each pass's window, from its mark to the
 * next, is scanned for writes outside the plan or of wrong values, the whole run is scanned for a
 * second IP write during one stay on a port, and each shown outcome and each row verified at a
 * pass end is checked against stored values, AM-information replies and the records. The range
 * scans and early breaks rely on the history being sorted by order. Problems carry the 1-based
 * pass and ESN; only the first 40 are listed, then a count of the rest.
 */
#include "tests/reliability/AutoHistoryCheck.h"

#include <algorithm>
#include <set>

#include "commissioning/Record.h"

namespace amfield::testing {
namespace {

using emulator::AmSettings;
using emulator::FrameKind;
using emulator::SettingsEvent;
using Kind = SettingsEvent::Kind;

constexpr std::size_t kMaxProblemsListed = 40;

const char* shownName(AutoShown::Kind kind) {
    switch (kind) {
        case AutoShown::Kind::Verified:
            return "verified";
        case AutoShown::Kind::AlreadySet:
            return "already set";
        case AutoShown::Kind::Failed:
            return "failed";
    }
    return "?";
}

// rfind with position 0 only matches at the start, so this is a prefix test for "link-".
bool isLinkMark(const SettingsEvent& e) {
    return e.kind == Kind::Mark && e.label.rfind("link-", 0) == 0;
}

class Checker {
public:
    explicit Checker(const AutoRun& run) : run_(run) {}

    AutoCheckReport check() {
        report_.passes = run_.passes.size();
        // With no pass there is no first mark to start the scans from.
        if (run_.passes.empty()) {
            report_.problems.push_back("no pass of auto mode ran");
            return report_;
        }
        // Pointers into run_.history, kept in history order, so each ESN's list is ordered too.
        for (const SettingsEvent& e : run_.history) {
            if (e.kind != Kind::Mark)
                eventsOf_[e.esn].push_back(&e);
        }
        for (std::size_t k = 0; k < run_.passes.size(); ++k)
            checkWrites(static_cast<int>(k));
        checkOncePerPlug();
        for (const AutoShown& s : run_.shown)
            checkShown(s);
        for (const ShownVerifiedRow& row : run_.rowsAtPassEnd) {
            ++report_.rowsAtPassEnd;
            checkHeld(row.pass, row.esn, row.values, false, "shown verified at the pass end");
        }
        if (problemCount_ > kMaxProblemsListed) {
            report_.problems.push_back(
                "... and " + std::to_string(problemCount_ - kMaxProblemsListed) + " more problems");
        }
        return report_;
    }

private:
    void problem(int pass, const std::string& esn, const std::string& what) {
        // Every problem is counted, but only the first kMaxProblemsListed are listed.
        if (++problemCount_ <= kMaxProblemsListed) {
            report_.problems.push_back("pass " + std::to_string(pass + 1) + ", " + esn + ": " +
                                       what);
        }
    }

    std::uint64_t markOf(int k) const { return run_.passes[static_cast<std::size_t>(k)].markOrder; }
    // Pass k's window ends at the next pass's mark, or at the ending mark for the last pass.
    std::uint64_t markAfter(int k) const {
        const auto next = static_cast<std::size_t>(k) + 1;
        return next < run_.passes.size() ? run_.passes[next].markOrder : run_.endMarkOrder;
    }
    const BurnValues* rowOf(int k, const std::string& esn) const {
        const auto& rows = run_.passes[static_cast<std::size_t>(k)].rows;
        const auto it = rows.find(esn);
        return it == rows.end() ? nullptr : &it->second;
    }
    // The events with order in (lo, hi), in order.
    template <typename Visit>
    void eachBetween(std::uint64_t lo, std::uint64_t hi, Visit visit) const {
        // upper_bound finds the first event with order above lo, so the marks at both ends are
        // left out; lo = 10, hi = 20 visits orders 11 to 19.
        const auto first = std::upper_bound(
            run_.history.begin(), run_.history.end(), lo,
            [](std::uint64_t order, const SettingsEvent& e) { return order < e.order; });
        for (auto it = first; it != run_.history.end() && it->order < hi; ++it)
            visit(*it);
    }

    // Every request that reached an AM in pass k was for a row of the plan, and stored its value.
    void checkWrites(int k) {
        std::set<std::string> outsideSeen;
        // A set, so an AM plugged in several times while outside the plan counts once per pass.
        eachBetween(markOf(k), markAfter(k), [&](const SettingsEvent& e) {
            report_.plugs += e.kind == Kind::Plugged;
            report_.unplugs += e.kind == Kind::Unplugged;
            // Reconnect marks are counted before marks are skipped below.
            report_.reconnects += isLinkMark(e);
            if (e.kind == Kind::Mark)
                return;
            const BurnValues* row = rowOf(k, e.esn);
            if (!row && (e.kind == Kind::Plugged || e.kind == Kind::Answered))
                outsideSeen.insert(e.esn);
            if (e.kind != Kind::Stored && e.kind != Kind::Refused)
                return;
            report_.burnsWritten += e.request == FrameKind::BurnIP;
            // A refused request with a row is not checked for its value; only stored items must
            // hold the row's value.
            if (!row) {
                problem(k, e.esn,
                        "written (event " + std::to_string(e.order) + ") though outside the plan");
            } else if (e.kind == Kind::Stored &&
                       !itemHolds(e.request, e.settings, settingsOf(*row))) {
                problem(
                    k, e.esn,
                    "stored a value that is not its row's (event " + std::to_string(e.order) + ")");
            }
        });
        report_.outsidePlanPlugs += outsideSeen.size();
    }

    // Burns that reached an AM while it stayed plugged in: at most one. Every burn sends its IP
    // request first, so each burn that reached the AM shows one IP request stored or refused.
    void checkOncePerPlug() {
        std::map<std::string, int> writes;  // per ESN, in its present stay on a port
        std::set<std::string> told;
        int pass = 0;
        // The whole run, from the first pass's mark to the ending mark.
        eachBetween(markOf(0), run_.endMarkOrder, [&](const SettingsEvent& e) {
            // Any mark resets all counts; pass advances only when the mark reaches the next pass's
            // mark, so "link-" marks keep the current pass.
            if (e.kind == Kind::Mark) {
                // A new plan, or a reconnect (the operator's go-ahead): a fresh start for all.
                while (pass + 1 < static_cast<int>(run_.passes.size()) &&
                       e.order >= markAfter(pass))
                    ++pass;
                writes.clear();
                told.clear();
            } else if (e.kind == Kind::Plugged || e.kind == Kind::Unplugged) {
                writes.erase(e.esn);
                told.erase(e.esn);
            } else if ((e.kind == Kind::Stored || e.kind == Kind::Refused) &&
                       e.request == FrameKind::BurnIP) {
                // told keeps one problem per stay: a third IP write in the same stay adds none.
                if (++writes[e.esn] > 1 && told.insert(e.esn).second)
                    problem(pass, e.esn,
                            "written again (event " + std::to_string(e.order) +
                                ") while it stayed plugged in");
            }
        });
    }

    // The AM `esn` holds `values` at the end of pass k, and an undamaged AM-information reply
    // after its last store reported them (within pass k when `inPass`).
    void checkHeld(int k, const std::string& esn, const BurnValues& values, bool inPass,
                   const std::string& what) {
        const AmSettings wanted = settingsOf(values);
        const std::uint64_t end = markAfter(k);
        const SettingsEvent* lastStore = nullptr;
        const auto& events = eventsOf_[esn];
        // Events are in order, so the loop stops at the pass end and lastStore is the last store
        // before it.
        for (const SettingsEvent* e : events) {
            if (e->order >= end)
                break;
            if (e->kind == Kind::Stored)
                lastStore = e;
        }
        // With no store at all, only the reply below is required.
        if (lastStore && !(lastStore->settings == wanted)) {
            problem(k, esn, what + " but the AM held other values when the pass ended");
            return;
        }
        // The reply must come after the later of the last store and, when inPass, the pass's mark:
        // last store at 120 and mark at 150 gives 150.
        const std::uint64_t from =
            std::max(lastStore ? lastStore->order : 0, inPass ? markOf(k) : std::uint64_t{0});
        const bool seen = std::any_of(events.begin(), events.end(), [&](const SettingsEvent* e) {
            return e->order > from && e->order < end && e->kind == Kind::Answered && e->intact &&
                   e->settings == wanted;
        });
        if (!seen) {
            problem(k, esn,
                    what +
                        " but no undamaged AM-information reply after its last store reported "
                        "the row's values");
        }
    }

    void checkShown(const AutoShown& s) {
        switch (s.kind) {
            case AutoShown::Kind::Verified:
                ++report_.shownVerified;
                break;
            case AutoShown::Kind::AlreadySet:
                ++report_.shownAlreadySet;
                break;
            case AutoShown::Kind::Failed:
                ++report_.shownFailed;
                break;
        }
        const std::string name = shownName(s.kind);
        // A failed outcome is not held against the AM's values but still needs its record.
        if (s.kind != AutoShown::Kind::Failed) {
            if (const BurnValues* row = rowOf(s.pass, s.esn))
                checkHeld(s.pass, s.esn, *row, true, "shown " + name);
            else
                problem(s.pass, s.esn, "shown " + name + " though outside the plan");
        }
        // The first record with the same burn id and ESN is taken.
        const auto record = std::find_if(
            run_.records.begin(), run_.records.end(),
            [&](const StoredOutcome& r) { return r.burnId == s.burnId && r.esn == s.esn; });
        if (record == run_.records.end()) {
            problem(s.pass, s.esn, "shown " + name + " with no record of its burn");
            return;
        }
        // Already set matches a verify operation recorded verified; failed also needs the same
        // alert text.
        const bool matches =
            s.kind == AutoShown::Kind::Verified
                ? record->operation == operation::kBurn && record->outcome == outcome::kVerified
            : s.kind == AutoShown::Kind::AlreadySet
                ? record->operation == operation::kVerify && record->outcome == outcome::kVerified
                : record->operation == operation::kBurn && record->outcome == outcome::kFailed &&
                      record->alert == s.alert;
        if (!matches) {
            problem(s.pass, s.esn,
                    "shown " + name + " but recorded " + record->operation + " " + record->outcome +
                        (record->alert.empty() ? "" : " (" + record->alert + ")"));
        }
    }

    const AutoRun& run_;
    std::map<std::string, std::vector<const SettingsEvent*>> eventsOf_;  // in order, by ESN
    AutoCheckReport report_;
    std::size_t problemCount_ = 0;
};

}  // namespace

// Each call builds a fresh Checker, so counts and problems start empty.
AutoCheckReport checkAutoRun(const AutoRun& run) {
    return Checker(run).check();
}

}  // namespace amfield::testing
