#include "screens/SitePlanViewController.h"

#include "screens/AMStateInfoViewController.h"
#include "screens/ScreenElements.h"
#include "screens/SettingTableViewController.h"

namespace amfield {
namespace {

constexpr const char* kRowPrefix = "planRow";
constexpr const char* kRecordsLabel = "planRecordsLabel";

std::string valuesText(const PlanRow& row) {
    std::string text = "IP " + (row.texts.ip.empty() ? std::string("-") : row.texts.ip);
    const std::pair<const char*, const std::string*> items[] = {
        {"TPID1", &row.texts.tpid1},       {"TPID2", &row.texts.tpid2},
        {"Pevlan", &row.texts.pevlan},     {"Cevlan", &row.texts.cevlan},
        {"device", &row.texts.deviceName}, {"port", &row.texts.portName}};
    for (const auto& [name, value] : items)
        text += std::string(" · ") + name + " " + (value->empty() ? "-" : *value);
    return text;
}

}  // namespace

bool loadPlanFile(AppEnvironment& env, const std::string& path) {
    auto plan = readPlanFile(path);
    if (!plan) {
        env.ui->showAlertWithTitle("Site Plan", plan.failure());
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
    v.setTitle("Site Plan");
    v.rightBarButtonTitle = "Setting";
    v.backgroundImage = "bg.png";
    Element bar = makeElement(kProgressBar, ElementKind::ProgressBar);
    v.add(bar);
    v.add(makeElement(kRecordsLabel, ElementKind::Label));
    if (env_.choosePlanFile)
        v.add(makeElement(kOpenPlanButton, ElementKind::Button, "Open Plan…"));
    v.add(makeElement(kBurnPlanButton, ElementKind::Button, "Burn plan")).role =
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
    v.heading = plan ? plan->source : "No site plan";
    const std::size_t rows = plan ? plan->rows.size() : 0;
    const std::size_t verified = env_.site.verifiedRows();
    v.hint = std::to_string(verified) + " of " + std::to_string(rows) + " rows verified";
    v.setText(kProgressBar, v.hint);
    v.setValue(kProgressBar, rows ? static_cast<double>(verified) / static_cast<double>(rows) : 0);
    v.setText(kRecordsLabel, env_.site.records()
                                 ? ""
                                 : "Running without records (" + env_.site.recordsProblem() +
                                       "): what this run verifies is not kept.");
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
            std::string text =
                row.esn + " — " + SiteSession::describe(status) + "\n" + valuesText(row);
            if (!row.note.empty())
                text += "\n" + row.note;
            v.add(makeElement(kRowPrefix + std::to_string(row.line), ElementKind::Row, text));
        }
        for (const PlanRejection& r : plan->rejected) {
            Element e =
                makeElement(kRowPrefix + std::to_string(r.line), ElementKind::Row,
                            (r.esn.empty() ? "(no ESN)" : r.esn) + " — rejected: line " +
                                std::to_string(r.line) + ", " + r.column + ": " + r.message);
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
    std::string text = "ESN: " + row.esn + "\nState: " + SiteSession::describe(status) +
                       "\nIP Address: " + row.texts.ip + "\nTPID1: " + row.texts.tpid1 +
                       "\nTPID2: " + row.texts.tpid2 + "\nPevlan: " + row.texts.pevlan +
                       "\nCevlan: " + row.texts.cevlan + "\nDevice Name: " + row.texts.deviceName +
                       "\nPort Name: " + row.texts.portName + "\nLine: " + std::to_string(row.line);
    if (!row.note.empty())
        text += "\nNote: " + row.note;
    env_.ui->showResultDialog(std::make_shared<ResultDialogView>("Plan Row", text));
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
    env_.ui->showAlertWithTitle("Site Plan", std::to_string(env_.site.verifiedRows()) + " of " +
                                                 std::to_string(rows) + " rows verified");
}

void SitePlanViewController::burnScreenReady(AMBurningViewController& screen) {
    if (!burningPlan_)
        return;
    screen.fillFromPlan();
    screen.burningAM();
    if (!screen.burning()) {
        // Refused before anything was sent (the AM went offline meanwhile).
        burnEnded(screen, false, "AM" + std::to_string(screen.AMNumber) + "已断开!", false);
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
