#include "screens/SitePlanViewController.h"

#include <filesystem>

#include "screens/AMStateInfoViewController.h"
#include "screens/ScreenElements.h"
#include "screens/SettingTableViewController.h"

namespace amfield {
namespace {

constexpr const char* kRowPrefix = "planRow";
constexpr const char* kRecordsLabel = "planRecordsLabel";

// "IP 10.0.0.1 · TPID1 100 · ... · device NAME · port NAME"; an empty value (burned as 0 or an
// empty name) shows as nothing after its name, as in the AM's basic information. A no-break space
// keeps each value on the line of its name when a front end wraps the row.
std::string valuesText(const PlanRow& row, const Translator& language) {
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
    std::string text =
        env.tr("%1 — rejected: line %2", r.esn.empty() ? env.tr("(no ESN)") : r.esn, r.line);
    for (const PlanProblem& problem : r.problems)
        text += "\n" + describeProblem(problem, env.translator);
    return text;
}

}  // namespace

std::string emptyValuesText(std::size_t rowsLeavingValuesEmpty, std::size_t rows,
                            const Translator& language) {
    return language.tr("%1 of the %2 rows leave values empty: they burn as 0 or an empty name.",
                       rowsLeavingValuesEmpty, rows);
}

bool loadPlanFile(AppEnvironment& env, const std::string& path) {
    auto plan = readPlanFile(path, env.translator);
    if (!plan) {
        env.ui->showAlertWithTitle(env.tr("Site Plan"), plan.failure());
        return false;
    }
    env.site.setPlan(std::move(plan.value()));
    return true;
}

std::shared_ptr<SitePlanViewController> SitePlanViewController::create(AppEnvironment& env) {
    auto screen = std::make_shared<SitePlanViewController>(env);
    std::weak_ptr<SitePlanViewController> weak = screen;
    env.site.onChange = [weak] {
        if (auto s = weak.lock())
            s->refresh();
    };
    return screen;
}

SitePlanViewController::SitePlanViewController(AppEnvironment& env)
    : ViewController(kKind), env_(env) {}

SitePlanViewController::~SitePlanViewController() {
    env_.site.onChange = nullptr;
}

void SitePlanViewController::viewDidLoad() {
    ScreenModel& v = view();
    v.setTitle(env_.tr("Site Plan"));
    v.rightBarButtonTitle = env_.tr("Setting");
    v.backgroundImage = "bg.png";
    Element bar = makeElement(kProgressBar, ElementKind::ProgressBar);
    v.add(bar);
    v.add(makeElement(kRecordsLabel, ElementKind::Label));
    if (env_.choosePlanFile)
        v.add(makeElement(kOpenPlanButton, ElementKind::Button, env_.tr("Open Plan…")));
    v.add(makeElement(kBurnPlanButton, ElementKind::Button, env_.tr("Burn plan"))).role =
        ElementRole::Primary;
    refresh();
}

void SitePlanViewController::viewWillAppear(bool) {
    giveRepliesToTheRoot();
    refresh();
}

void SitePlanViewController::giveRepliesToTheRoot() {
    auto root = env_.ui->navigation().rootViewController();
    if (auto handler = std::dynamic_pointer_cast<LinkReplyHandler>(root))
        env_.boxLink.setReplyHandler(handler);
}

void SitePlanViewController::rightBarButtonPressed() {
    env_.ui->navigation().pushViewController(SettingTableViewController::create(env_), true);
}

void SitePlanViewController::refresh() {
    if (!isViewLoaded())
        return;
    ScreenModel& v = view();
    const SitePlan* plan = env_.site.plan();
    v.heading =
        plan ? std::filesystem::path(plan->source).filename().string() : env_.tr("No site plan");
    const std::size_t rows = plan ? plan->rows.size() : 0;
    const std::size_t verified = env_.site.verifiedRows();
    v.hint = env_.tr("Burn plan burns every online AM whose row is not verified yet.");
    if (const std::size_t empty = plan ? plan->rowsLeavingValuesEmpty() : 0)
        v.hint += "\n" + emptyValuesText(empty, rows, env_.translator);
    v.setText(kProgressBar, env_.tr("%1 of %2 rows verified", verified, rows));
    v.setValue(kProgressBar, rows ? static_cast<double>(verified) / static_cast<double>(rows) : 0);
    v.setText(kRecordsLabel, env_.site.records()
                                 ? std::string()
                                 : env_.tr("Running without records (%1): what this run "
                                           "verifies is not kept.",
                                           env_.site.recordsProblem()));
    v.setEnabled(kBurnPlanButton, plan && !burningPlan_);

    // The rows, listed afresh before the buttons.
    std::vector<Element> buttons;
    for (const Element& e : v.elements()) {
        if (e.kind == ElementKind::Button)
            buttons.push_back(e);
    }
    v.removeElements(kRowPrefix);
    for (const Element& b : buttons)
        v.removeElements(b.id);
    if (plan) {
        for (const PlanRow& row : plan->rows) {
            const auto status = env_.site.status(row, env_.singleton, env_.globalVariable);
            std::string text = row.esn + " — " + SiteSession::describe(status, env_.translator) +
                               "\n" + valuesText(row, env_.translator);
            if (!row.note.empty())
                text += "\n" + row.note;
            v.add(makeElement(kRowPrefix + std::to_string(row.line), ElementKind::Row, text));
        }
        for (const PlanRejection& r : plan->rejected) {
            Element e = makeElement(kRowPrefix + std::to_string(r.line), ElementKind::Row,
                                    rejectedText(r, env_));
            e.enabled = false;
            v.add(e);
        }
    }
    for (const Element& b : buttons)
        v.add(b);
    v.setNeedsDisplay();
}

void SitePlanViewController::buttonPressed(const std::string& id) {
    if (id == kBurnPlanButton) {
        burnPlan();
    } else if (id == kOpenPlanButton && env_.choosePlanFile) {
        if (auto path = env_.choosePlanFile())
            loadPlanFile(env_, *path);
    } else if (id.rfind(kRowPrefix, 0) == 0) {
        int row = 0;
        for (const Element& e : view().elements()) {
            if (e.id == id)
                return rowSelected(row);
            row += e.kind == ElementKind::Row;
        }
    }
}

void SitePlanViewController::rowSelected(int index) {
    const SitePlan* plan = env_.site.plan();
    if (!plan || index < 0 || static_cast<std::size_t>(index) >= plan->rows.size())
        return;
    const PlanRow& row = plan->rows[static_cast<std::size_t>(index)];
    const auto status = env_.site.status(row, env_.singleton, env_.globalVariable);
    const std::string lines[] = {
        env_.tr("ESN: %1", row.esn),
        env_.tr("State: %1", SiteSession::describe(status, env_.translator)),
        env_.tr("IP Address: %1", row.texts.ip),
        env_.tr("TPID1: %1", row.texts.tpid1),
        env_.tr("TPID2: %1", row.texts.tpid2),
        env_.tr("Pevlan: %1", row.texts.pevlan),
        env_.tr("Cevlan: %1", row.texts.cevlan),
        env_.tr("Device Name: %1", row.texts.deviceName),
        env_.tr("Port Name: %1", row.texts.portName),
        env_.tr("Line: %1", row.line)};
    std::string text;
    for (const std::string& line : lines)
        text += (text.empty() ? "" : "\n") + line;
    if (!row.note.empty())
        text += "\n" + env_.tr("Note: %1", row.note);
    env_.ui->showResultDialog(
        std::make_shared<ResultDialogView>(env_.tr("Plan Row"), text, env_.ui->okButtonTitle()));
}

// ---- Burning the plan ----

void SitePlanViewController::burnPlan() {
    if (burningPlan_ || !env_.site.plan())
        return;
    burningPlan_ = true;
    attempted_.clear();
    refresh();
    burnNext();
}

void SitePlanViewController::burnNext() {
    const SitePlan* plan = env_.site.plan();
    if (!burningPlan_ || !plan)
        return;
    for (const PlanRow& row : plan->rows) {
        const auto status = env_.site.status(row, env_.singleton, env_.globalVariable);
        if (status.state != SiteSession::RowState::Online || attempted_.count(row.esn))
            continue;
        attempted_.insert(row.esn);
        auto screen = AMBurningViewController::create(env_);
        auto root = std::dynamic_pointer_cast<AMStateInfoViewController>(
            env_.ui->navigation().rootViewController());
        screen->setAMTitle(root ? root->titleOfPort(status.port) : row.esn);
        screen->setAMNumber(static_cast<std::uint32_t>(status.port));
        screen->setObserver(
            std::shared_ptr<BurnObserver>(shared_from_this(), static_cast<BurnObserver*>(this)));
        env_.ui->navigation().pushViewController(screen, true);
        return;
    }
    finishPlanBurn();
}

void SitePlanViewController::finishPlanBurn() {
    burningPlan_ = false;
    refresh();
    const SitePlan* plan = env_.site.plan();
    const std::size_t rows = plan ? plan->rows.size() : 0;
    if (env_.site.onPlanBurnFinished)
        env_.site.onPlanBurnFinished(env_.site.verifiedRows(), rows);
    env_.ui->showAlertWithTitle(env_.tr("Site Plan"),
                                env_.tr("%1 of %2 rows verified", env_.site.verifiedRows(), rows));
}

void SitePlanViewController::burnScreenReady(AMBurningViewController& screen) {
    if (!burningPlan_)
        return;
    screen.fillFromPlan();
    screen.burningAM();
    if (!screen.burning()) {
        // Refused before anything was sent (the AM went offline meanwhile).
        burnEnded(screen, false, env_.tr("AM%1已断开!", screen.AMNumber), false);
    }
}

void SitePlanViewController::burnEnded(AMBurningViewController& screen, bool verified,
                                       const std::string& alert, bool linkLost) {
    if (env_.site.onPlanRowBurned)
        env_.site.onPlanRowBurned(screen.planEsn(), verified, alert);
    if (linkLost) {
        // The burn screen's link-failure alert takes the operator back to the AM state screen.
        burningPlan_ = false;
        return;
    }
    // The next AM once this step is over; the burn screen leaves first.
    std::weak_ptr<bool> alive = alive_;
    std::weak_ptr<ViewController> burnScreen = screen.shared_from_this();
    env_.mainQueue().post([this, alive, burnScreen] {
        if (!alive.lock())
            return;
        auto& navigation = env_.ui->navigation();
        if (auto top = navigation.topViewController(); top && top == burnScreen.lock())
            navigation.popViewControllerAnimated(true);
        burnNext();
    });
}

}  // namespace amfield
