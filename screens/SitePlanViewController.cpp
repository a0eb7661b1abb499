/*
 * Builds and drives the site plan screen: refresh() turns the session's plan, each row's status
 * and the burn state into elements, and buttonPressed() routes element ids back to the plan burn,
 * the auto burn, a retry, the report, plan opening or a row's details. create() hooks the screen
 * to site changes and to plan burn, link and auto burn events, and the handlers shown call
 * refresh(), which does nothing until the view is loaded. The elements are rebuilt only when the
 * listed rows, their retry buttons or the burn state change; otherwise only the row texts are
 * updated. listedLines_ maps a listed position back to a plan line for rowSelected(). The two
 * confirmation alerts are kept in members so that an answer can be matched to its question.
 */
#include "screens/SitePlanViewController.h"

#include <algorithm>
#include <filesystem>

#include "screens/AMStateInfoViewController.h"
#include "screens/ScreenElements.h"
#include "screens/SettingTableViewController.h"
#include "screens/SiteReportFile.h"

namespace amfield {
namespace {

constexpr const char* kRowPrefix = "planRow";
constexpr const char* kRetryPrefix = "retryRow";
constexpr const char* kAutoSwitch = "planAutoSwitch";
constexpr const char* kRecordsLabel = "planRecordsLabel";
// Kept untranslated here and passed through tr() wherever it is shown.
constexpr const char* kSiteTitle = N_("Site Plan");

// "IP 10.0.0.1 · TPID1 100 · ... · device NAME · port NAME"; an empty value (burned as 0 or an
// empty name) shows as nothing after its name, as in the AM's basic information. A no-break space
// keeps each value on the line of its name when a front end wraps the row.
std::string valuesText(const PlanRow& row, const Translator& language) {
    // Each template is paired with a pointer to its value, so the loop below formats the values in
    // this fixed order without copying them.
    const std::pair<const char*, const std::string*> items[] = {
        {N_("IP\u00A0%1"), &row.texts.ip},         {N_("TPID1\u00A0%1"), &row.texts.tpid1},
        {N_("TPID2\u00A0%1"), &row.texts.tpid2},   {N_("Pevlan\u00A0%1"), &row.texts.pevlan},
        {N_("Cevlan\u00A0%1"), &row.texts.cevlan}, {N_("device\u00A0%1"), &row.texts.deviceName},
        {N_("port\u00A0%1"), &row.texts.portName}};
    std::string text;
    for (const auto& [item, value] : items) {
        if (!text.empty())
            text += " · ";
        std::string shown = language.tr(item, *value);
        for (std::string_view space : {"\u00A0", " "}) {
            while (shown.size() > space.size() && shown.ends_with(space))
                shown.resize(shown.size() - space.size());
        }
        text += shown;
    }
    return text;
}

// "ESN — rejected: line N" and every problem of the row on a line of its own.
std::string rejectedText(const PlanRejection& r, const AppEnvironment& env) {
    // A rejection with an empty ESN is shown under the "(no ESN)" placeholder, followed by its
    // plan line.
    std::string text =
        env.tr("%1 — rejected: line %2", r.esn.empty() ? env.tr("(no ESN)") : r.esn, r.line);
    for (const PlanProblem& problem : r.problems)
        text += "\n" + describeProblem(problem, env.translator);
    return text;
}

// Rows that need the operator come first: rejected, then failed, then online (to be burned);
// the others keep the plan's order.
int attentionRank(SiteSession::RowState state) {
    // Rank 0 is given to rejected rows directly in refresh(). Burning shares Online's rank, so a
    // row does not move in the list when its burn starts.
    switch (state) {
        case SiteSession::RowState::Failed:
            return 1;
        case SiteSession::RowState::Online:
        case SiteSession::RowState::Burning:
            return 2;
        default:
            return 3;
    }
}

}  // namespace

std::string emptyValuesText(std::size_t rowsLeavingValuesEmpty, std::size_t rows,
                            const Translator& language) {
    // For example 2 and 10 give "2 of the 10 rows leave values empty: …".
    return language.tr("%1 of the %2 rows leave values empty: they burn as 0 or an empty name.",
                       rowsLeavingValuesEmpty, rows);
}

bool loadPlanFile(AppEnvironment& env, const std::string& path) {
    auto plan = readPlanFile(path, env.translator);
    // On a read failure the alert shows the reader's failure text, and the session keeps whatever
    // plan it had, because setPlan() is not reached.
    if (!plan) {
        env.ui->showAlertWithTitle(env.tr(kSiteTitle), plan.failure());
        return false;
    }
    env.site.setPlan(std::move(plan.value()));
    return true;
}

std::shared_ptr<SitePlanViewController> SitePlanViewController::create(AppEnvironment& env) {
    auto screen = std::make_shared<SitePlanViewController>(env);
    // The session callback captures the screen only weakly and does nothing once the screen is
    // gone.
    std::weak_ptr<SitePlanViewController> weak = screen;
    env.site.onChange(screen, [weak] {
        if (auto s = weak.lock())
            s->refresh();
    });
    // Each listener gets an aliasing shared_ptr: it shares ownership with the screen while
    // pointing at the matching base, so all three registrations refer to this one object.
    env.planBurn.addListener(
        std::shared_ptr<PlanBurn::Listener>(screen, static_cast<PlanBurn::Listener*>(&*screen)));
    env.boxLink.addObserver(
        std::shared_ptr<LinkObserver>(screen, static_cast<LinkObserver*>(&*screen)));
    env.autoBurn.addListener(
        std::shared_ptr<AutoBurn::Listener>(screen, static_cast<AutoBurn::Listener*>(&*screen)));
    return screen;
}

SitePlanViewController::SitePlanViewController(AppEnvironment& env)
    : ViewController(kKind), env_(env) {}

void SitePlanViewController::viewDidLoad() {
    ScreenModel& v = view();
    v.setTitle(env_.tr(kSiteTitle));
    v.rightBarButtonTitle = env_.tr("Setting");
    v.backgroundImage = "bg.png";
    refresh();
}

void SitePlanViewController::viewWillAppear(bool) {
    // Makes the root the link's reply handler again every time this screen comes to the front,
    // before the rows are re-read.
    giveRepliesToTheRoot();
    refresh();
}

void SitePlanViewController::giveRepliesToTheRoot() {
    auto root = env_.ui->navigation().rootViewController();
    // If the root is not a LinkReplyHandler, the current reply handler is left as it is.
    if (auto handler = std::dynamic_pointer_cast<LinkReplyHandler>(root))
        env_.boxLink.setReplyHandler(handler);
}

void SitePlanViewController::rightBarButtonPressed() {
    env_.ui->navigation().pushViewController(SettingTableViewController::create(env_), true);
}

void SitePlanViewController::refresh() {
    // The listeners registered in create() can fire before viewDidLoad(), and there is nothing to
    // fill in yet.
    if (!isViewLoaded())
        return;
    ScreenModel& v = view();
    const SitePlan* plan = env_.site.plan();
    v.heading =
        plan ? std::filesystem::path(plan->source).filename().string() : env_.tr("No site plan");
    v.hint = env_.tr("Burn plan burns every online AM whose row is not verified yet.");
    // The note is added only when the count is nonzero, for example "2 of the 10 rows leave values
    // empty…" under the burn hint.
    if (const std::size_t empty = plan ? plan->rowsLeavingValuesEmpty() : 0)
        v.hint += "\n" + emptyValuesText(empty, plan->rows.size(), env_.translator);

    // The rows in the order they are listed, each with its text and whether it can be opened.
    struct Listed {
        // 0 for a rejected row; otherwise attentionRank() of its state.
        int rank;
        int line;
        std::string text;
        bool enabled;
        bool retry = false;  // its AM waits for a re-plug or the operator's retry
    };
    std::vector<Listed> listed;
    if (plan) {
        // Rejected rows come first with rank 0 and are disabled, since there is no plan row to
        // open for them.
        for (const PlanRejection& r : plan->rejected)
            listed.push_back({0, r.line, rejectedText(r, env_), false});
        for (const PlanRow& row : plan->rows) {
            const auto status = env_.site.status(row, env_.singleton, env_.globalVariable);
            std::string text = row.esn + " — " + SiteSession::describe(status, env_.translator) +
                               "\n" + valuesText(row, env_.translator);
            if (!row.note.empty())
                text += "\n" + row.note;
            // A retry button is offered only when the status names a port (nonzero) and the auto
            // burn waits on that port.
            const bool retry = status.port != 0 && env_.autoBurn.waitingForRetry(status.port);
            listed.push_back({attentionRank(status.state), row.line, std::move(text), true, retry});
        }
        // A stable sort keeps the plan's order inside each rank, so for example two failed rows
        // keep their relative order.
        std::stable_sort(listed.begin(), listed.end(),
                         [](const Listed& a, const Listed& b) { return a.rank < b.rank; });
    }
    std::vector<int> lines;
    for (const Listed& l : listed)
        lines.push_back(l.retry ? -l.line : l.line);  // a row with its retry button lists apart

    const bool burning = env_.planBurn.running();
    // The progress bar is missing until the first full build, so that build always happens; a
    // change of the burn state also forces a rebuild, because it swaps Stop for Burn plan.
    const bool sameLayout = lines == listedKey_ && v.find(kProgressBar) &&
                            (v.find(kStopPlanButton) != nullptr) == burning;
    if (!sameLayout) {
        // Listed afresh: the buttons on top, the count, then the rows.
        v.removeElements(kRowPrefix);
        v.removeElements(kRetryPrefix);
        for (const char* id :
             {kOpenPlanButton, kBurnPlanButton, kStopPlanButton, kProgressBar, kRecordsLabel})
            v.removeElements(id);
        // Opening another plan is offered only while no plan burn runs.
        if (env_.choosePlanFile && !burning)
            v.add(makeElement(kOpenPlanButton, ElementKind::Button, env_.tr("Open Plan…")));
        if (burning)
            v.add(makeElement(kStopPlanButton, ElementKind::Button, env_.tr("Stop"))).role =
                ElementRole::Destructive;
        else
            v.add(makeElement(kBurnPlanButton, ElementKind::Button, env_.tr("Burn plan"))).role =
                ElementRole::Primary;
        // The auto switch gets its text and value further down, after every refresh.
        if (plan)
            v.add(makeElement(kAutoSwitch, ElementKind::Button)).role = ElementRole::Switch;
        v.add(makeElement(kReportButton, ElementKind::Button, env_.tr("Site Report")));
        v.add(makeElement(kProgressBar, ElementKind::ProgressBar));
        v.add(makeElement(kRecordsLabel, ElementKind::Label));
        for (const Listed& l : listed) {
            Element e = makeElement(kRowPrefix + std::to_string(l.line), ElementKind::Row, l.text);
            e.enabled = l.enabled;
            v.add(e);
            if (l.retry) {
                v.add(makeElement(kRetryPrefix + std::to_string(l.line), ElementKind::Button,
                                  env_.tr("Retry")));
            }
        }
        // listedLines_[i] is the plan line of listed row i, the mapping rowSelected() relies on.
        listedLines_.clear();
        for (const Listed& l : listed)
            listedLines_.push_back(l.line);
        listedKey_ = lines;
    } else {
        // The same rows in the same order: only their texts change, and a front end keeps its
        // place in the list.
        for (const Listed& l : listed)
            v.setText(kRowPrefix + std::to_string(l.line), l.text);
    }
    const std::size_t rows = env_.site.rowCount();
    const std::size_t verified = env_.site.verifiedRows();
    v.setText(kProgressBar, env_.site.countText(env_.translator));
    // For example 3 of 12 verified rows gives 0.25; with no rows the bar shows 0 instead of
    // dividing by zero.
    v.setValue(kProgressBar, rows ? static_cast<double>(verified) / static_cast<double>(rows) : 0);
    // The label stays empty while records are kept, and otherwise names the records problem.
    v.setText(kRecordsLabel, env_.site.records()
                                 ? std::string()
                                 : env_.tr("Running without records (%1): what this run "
                                           "verifies is not kept.",
                                           env_.site.recordsProblem()));
    // The burn button exists only when no burn runs, hence the find() check.
    if (v.find(kBurnPlanButton))
        v.setEnabled(kBurnPlanButton, plan != nullptr);
    v.setEnabled(kReportButton, plan && env_.site.records());
    if (v.find(kAutoSwitch)) {
        const bool on = env_.autoBurn.enabled();
        v.setText(kAutoSwitch, on ? env_.tr("Auto burn: on") : env_.tr("Auto burn: off"));
        v.setValue(kAutoSwitch, on ? 1 : 0);
    }
    v.setNeedsDisplay();
}

void SitePlanViewController::buttonPressed(const std::string& id) {
    if (id == kBurnPlanButton) {
        burnPlan();
    } else if (id == kStopPlanButton) {
        // Refreshes at once so that Stop gives way to Burn plan.
        env_.planBurn.stop();
        refresh();
    } else if (id == kAutoSwitch) {
        // Turning auto burn off is direct; turning it on goes through the root AM state screen,
        // and nothing happens if the root is another screen.
        if (env_.autoBurn.enabled()) {
            env_.autoBurn.setEnabled(false);
        } else if (auto root = std::dynamic_pointer_cast<AMStateInfoViewController>(
                       env_.ui->navigation().rootViewController())) {
            root->turnAutoOn();  // asks first while the records are off
        }
        refresh();
    } else if (id.rfind(kRetryPrefix, 0) == 0) {
        // The line number follows the prefix, and every plan row on that line is retried by its
        // ESN.
        const int line = std::atoi(id.c_str() + std::string_view(kRetryPrefix).size());
        if (const SitePlan* plan = env_.site.plan()) {
            for (const PlanRow& row : plan->rows) {
                if (row.line == line)
                    env_.autoBurn.retry(row.esn);
            }
        }
        refresh();
    } else if (id == kReportButton && env_.site.plan() && env_.site.records()) {
        // The HTML report of the plan over this handset's records, beside the records' exports.
        const auto folder = std::filesystem::path(env_.site.records()->path()).parent_path();
        auto written = writeSiteReportFile(*env_.site.plan(), *env_.site.records(),
                                           (folder / "exports").string());
        env_.ui->showAlertWithTitle(
            env_.tr("Site Report"),
            written ? env_.tr("Report written to %1", written.value()) : written.failure().message);
    } else if (id == kOpenPlanButton && env_.choosePlanFile) {
        // If no path comes back, the plan is left unchanged; loadPlanFile() shows its own alert on
        // failure.
        if (auto path = env_.choosePlanFile())
            loadPlanFile(env_, *path);
    } else if (id.rfind(kRowPrefix, 0) == 0) {
        // Turns the line in the id into its position in the listed order, since rowSelected()
        // takes a position and not a line.
        const auto at = std::find(listedLines_.begin(), listedLines_.end(),
                                  std::atoi(id.c_str() + std::string_view(kRowPrefix).size()));
        if (at != listedLines_.end())
            rowSelected(static_cast<int>(at - listedLines_.begin()));
    }
}

void SitePlanViewController::rowSelected(int index) {
    const SitePlan* plan = env_.site.plan();
    // Ignores positions outside the last built list, or any position when no plan is loaded.
    if (!plan || index < 0 || static_cast<std::size_t>(index) >= listedLines_.size())
        return;
    const int line = listedLines_[static_cast<std::size_t>(index)];
    const auto row = std::find_if(plan->rows.begin(), plan->rows.end(),
                                  [line](const PlanRow& r) { return r.line == line; });
    if (row == plan->rows.end())
        return;  // a rejected row: its reason is in the list
    const auto status = env_.site.status(*row, env_.singleton, env_.globalVariable);
    // The detail lines are joined with newlines, and the note is added only when the row has one.
    const std::string lines[] = {
        env_.tr("ESN: %1", row->esn),
        env_.tr("State: %1", SiteSession::describe(status, env_.translator)),
        env_.tr("IP Address: %1", row->texts.ip),
        env_.tr("TPID1: %1", row->texts.tpid1),
        env_.tr("TPID2: %1", row->texts.tpid2),
        env_.tr("Pevlan: %1", row->texts.pevlan),
        env_.tr("Cevlan: %1", row->texts.cevlan),
        env_.tr("Device Name: %1", row->texts.deviceName),
        env_.tr("Port Name: %1", row->texts.portName),
        env_.tr("Line: %1", row->line)};
    std::string text;
    for (const std::string& l : lines)
        text += (text.empty() ? "" : "\n") + l;
    if (!row->note.empty())
        text += "\n" + env_.tr("Note: %1", row->note);
    env_.ui->showResultDialog(
        std::make_shared<ResultDialogView>(env_.tr("Plan Row"), text, env_.ui->okButtonTitle()));
}

// ---- Burning the plan ----

void SitePlanViewController::burnPlan() {
    // A second press while a burn runs, or a press without a plan, does nothing.
    if (burningPlan() || !env_.site.plan())
        return;
    // Once the operator agrees, burnWithoutRecords stays set on the site session, so the question
    // is not asked again in that run.
    if (!env_.site.records() && !env_.site.burnWithoutRecords) {
        // What is verified would not be kept: asked once a run.
        std::weak_ptr<AlertViewDelegate> self = std::shared_ptr<AlertViewDelegate>(
            shared_from_this(), static_cast<AlertViewDelegate*>(this));
        recordsOffQuestion_ = std::make_shared<AlertView>(
            env_.tr("Records"), env_.tr("Records are off: burn without keeping a record?"), self,
            env_.tr("Cancel"), std::vector<std::string>{env_.tr("Burn")});
        // The alert is stored so that alertViewClickedButtonAtIndex() can tell its answer from the
        // leave question's.
        env_.ui->showAlert(recordsOffQuestion_);
        return;
    }
    env_.planBurn.start();
    refresh();
}

void SitePlanViewController::planBurnFinished(const PlanBurnSummary& summary) {
    // Refreshes first, so the rows show their final states under the summary alert.
    refresh();
    env_.ui->showAlertWithTitle(env_.tr(kSiteTitle),
                                planBurnSummaryText(summary, env_.site, env_.translator));
}

bool SitePlanViewController::shouldGoBack() {
    // Leaving is allowed at once when no burn runs; otherwise it returns false and lets the answer
    // decide.
    if (!burningPlan())
        return true;
    std::weak_ptr<AlertViewDelegate> self = std::shared_ptr<AlertViewDelegate>(
        shared_from_this(), static_cast<AlertViewDelegate*>(this));
    leaveQuestion_ = std::make_shared<AlertView>(
        env_.tr(kSiteTitle), env_.tr("Stop burning the plan?"), self, env_.tr("Keep burning"),
        std::vector<std::string>{env_.tr("Stop")});
    env_.ui->showAlert(leaveQuestion_);
    return false;
}

void SitePlanViewController::alertViewClickedButtonAtIndex(AlertView& alert, int index) {
    // The member is cleared before acting, so no later alert is matched to this question.
    if (&alert == recordsOffQuestion_.get()) {
        recordsOffQuestion_.reset();
        // Index 1 is the first button after the cancel button, "Burn"; the call to burnPlan() then
        // passes the records check.
        if (index == 1) {
            env_.site.burnWithoutRecords = true;
            burnPlan();
        }
    } else if (&alert == leaveQuestion_.get()) {
        leaveQuestion_.reset();
        if (index == 1) {
            env_.planBurn.stop();
            auto& navigation = env_.ui->navigation();
            // The screen is popped only if it is still on top, since the stack may have changed
            // while the question was open.
            if (navigation.topViewController().get() == this)
                navigation.popViewControllerAnimated(true);
        }
    }
}

}  // namespace amfield
