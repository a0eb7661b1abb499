// The commissioning state of a run: the site plan (when one was loaded), the records (when they
// could be opened, or why not), and what this run has done to the plan's rows. A row's state comes
// from the records (verified: the last burn of its ESN was verified and sent exactly the row's
// values), from this run (burning, failed with the alert text) and from the link (online on a
// port), so that a run started again with the same plan and records continues where the last one
// stopped.
// Main queue only.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "commissioning/RecordOrigin.h"
#include "commissioning/RecordStore.h"
#include "commissioning/SitePlan.h"
#include "i18n/Translator.h"
#include "link/Singleton.h"
#include "protocol/GlobalVariable.h"

namespace amfield {

class SiteSession {
public:
    enum class RowState { Pending, Online, Burning, Verified, Failed };
    struct RowStatus {
        RowState state = RowState::Pending;
        int port = 0;      // Online, Burning: the port of the AM with the row's ESN
        std::string text;  // Verified: when (UTC); Failed: the alert the burn ended with
    };

    // ---- the plan ----
    void setPlan(SitePlan plan);
    const SitePlan* plan() const { return plan_ ? &*plan_ : nullptr; }
    // The plan's row for the ESN, or null (no plan, or not in it).
    const PlanRow* rowFor(std::string_view esn) const;
    RowStatus status(const PlanRow& row, Singleton& link, GlobalVariable& ams) const;
    // "pending", "online PORT2", "burning on PORT2", "verified 2026-12-13T08:00:00.123Z",
    // "failed: TEXT", in `language`.
    static std::string describe(const RowStatus& status, const Translator& language);
    std::size_t verifiedRows() const;
    // The port on which the AM with `esn` is online and known, or 0.
    static int portOf(std::string_view esn, Singleton& link, GlobalVariable& ams);

    // ---- the records ----
    void setRecords(std::unique_ptr<RecordStore> records);
    // Runs without records, for the reason given (shown to the operator).
    void setRecordsUnavailable(std::string why);
    RecordStore* records() const { return records_.get(); }
    const std::string& recordsProblem() const { return recordsProblem_; }
    // Appends the record before its outcome is shown, stamped with `origin` and the plan row.
    // Nothing when it was written; otherwise what to tell the operator together with the outcome.
    std::optional<std::string> record(const RecordEntry& entry);
    // Who and what makes this run's records; the application fills it before launch.
    RecordOrigin origin;

    // ---- this run's burns of plan rows ----
    void burnStarted(const std::string& esn);
    // A burn of `esn` ended. `verified` with the values it sent; otherwise the alert it ended with.
    void burnEnded(const std::string& esn, const std::optional<BurnValues>& verifiedValues,
                   const std::string& alert);

    // Something about the rows changed (a burn began or ended, a plan was loaded); for the plan
    // screen.
    std::function<void()> onChange;
    // A plan burn's steps, for a front end that reports them in its own words.
    std::function<void(const std::string& esn, bool verified, const std::string& alert)>
        onPlanRowBurned;
    std::function<void(std::size_t verified, std::size_t rows)> onPlanBurnFinished;

private:
    void refreshVerified();
    void changed() {
        if (onChange)
            onChange();
    }

    std::optional<SitePlan> plan_;
    std::unique_ptr<RecordStore> records_;
    std::string recordsProblem_ = "no records were opened";
    std::map<std::string, std::string, std::less<>> verifiedAt_;  // ESN -> UTC time
    std::map<std::string, std::string, std::less<>> failed_;      // ESN -> alert
    std::string burning_;
};

}  // namespace amfield
