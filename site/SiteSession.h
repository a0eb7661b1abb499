// The commissioning state of a run: the site plan (when one was loaded), the records (when they
// could be opened, or why not), and what is known of each planned AM. A row's state comes from
// the records (verified only while the newest thing known about its AM agrees with the row; a
// failed last burn with its alert), from the burns under way, and from the link (online on a
// port), so that a run started again with the same plan and records continues where the last one
// stopped. Every record of the run passes through here, so what the run learns is applied as it
// is written, also when the records are off. Main queue only.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "commissioning/ConfigEvidence.h"
#include "commissioning/RecordOrigin.h"
#include "commissioning/RecordStore.h"
#include "commissioning/SitePlan.h"
#include "i18n/Translator.h"
#include "link/Clock.h"
#include "link/Singleton.h"
#include "protocol/GlobalVariable.h"
#include "site/BurnService.h"

namespace amfield {

class SiteSession : public BurnServiceListener {
public:
    enum class RowState { Pending, Online, Burning, Verified, Failed };
    struct RowStatus {
        RowState state = RowState::Pending;
        int port = 0;      // Online, Burning (and any state while the AM is online): its port
        int stored = 0;    // Burning: items stored so far (of 7)
        std::string time;  // Verified: when, in the local time zone, to the second
        std::int64_t timeMs = 0;  // Verified: when, in UTC milliseconds
        bool alreadySet = false;  // Verified by a read of the AM rather than by a burn
        // Failed: the alert the last burn ended with. Online: the last burn's failure, if any.
        std::string alert;
    };

    SiteSession() = default;
    // `clock` dates what the run learns before its record is read back; it outlives the session.
    explicit SiteSession(const Clock& clock) : clock_(&clock) {}
    void setClock(const Clock* clock) { clock_ = clock; }

    // ---- the plan ----
    void setPlan(SitePlan plan);
    const SitePlan* plan() const { return plan_ ? &*plan_ : nullptr; }
    // The plan's row for the ESN, or null (no plan, or not in it).
    const PlanRow* rowFor(std::string_view esn) const;
    // The plan's rejection of a row with the ESN, or null.
    const PlanRejection* rejectionFor(std::string_view esn) const;
    RowStatus status(const PlanRow& row, Singleton& link, GlobalVariable& ams) const;
    // "pending", "online PORT2", "online PORT2 (last burn failed: TEXT)", "burning 3/7 on PORT2",
    // "verified 2026-12-13 16:00:00" (local time), "already set 2026-…", "failed: TEXT", in
    // `language`.
    static std::string describe(const RowStatus& status, const Translator& language);
    // Rows verified now (by a burn or a read).
    std::size_t verifiedRows() const;
    // Every row of the plan, the rejected ones included, and those rejected.
    std::size_t rowCount() const;
    std::size_t rejectedRows() const;
    // "K of N verified, R rejected", in `language`.
    std::string countText(const Translator& language) const;
    // The port on which the AM with `esn` is online and known, or 0.
    static int portOf(std::string_view esn, Singleton& link, GlobalVariable& ams);

    // ---- the records ----
    void setRecords(std::unique_ptr<RecordStore> records);
    // Runs without records, for the reason given (shown to the operator).
    void setRecordsUnavailable(std::string why);
    RecordStore* records() const { return records_.get(); }
    const std::string& recordsProblem() const { return recordsProblem_; }
    // Appends the record before its outcome is shown, stamped with `origin` and the plan row.
    // Nothing when it was written; otherwise what to tell the operator together with the
    // outcome. What it says of the AM's configuration is applied to the plan's rows either way.
    std::optional<std::string> record(const RecordEntry& entry);
    // Who and what makes this run's records; the application fills it before launch.
    RecordOrigin origin;
    // The operator chose to burn while the records are off (asked once, or started so).
    bool burnWithoutRecords = false;

    // BurnServiceListener: the burns under way.
    void burnStarted(BurnJob& job) override;
    void burnProgress(BurnJob& job) override;
    void burnStored(BurnJob& job) override;
    void burnEnded(BurnJob& job, const BurnOutcome& outcome) override;

    // Something about the rows changed (a burn began, moved on or ended, a plan was loaded):
    // `changed` runs while `owner` lives.
    void onChange(std::weak_ptr<void> owner, std::function<void()> changed);

private:
    void refreshEvidence();
    void apply(const Record& record);
    const ConfigEvidence* evidenceFor(std::string_view esn) const;
    bool verified(const PlanRow& row) const;
    void changed();

    const Clock* clock_ = nullptr;
    std::optional<SitePlan> plan_;
    // The plan's rows by ESN.
    std::map<std::string, std::size_t, std::less<>> rowIndex_;
    std::unique_ptr<RecordStore> records_;
    std::string recordsProblem_ = "no records were opened";
    // What is known of each planned AM's configuration, by ESN.
    std::map<std::string, ConfigEvidence, std::less<>> evidence_;
    // The burns under way, by ESN: items stored so far.
    std::map<std::string, int, std::less<>> burning_;
    std::vector<std::pair<std::weak_ptr<void>, std::function<void()>>> changeListeners_;
};

}  // namespace amfield
