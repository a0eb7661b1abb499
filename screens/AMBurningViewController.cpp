#include "screens/AMBurningViewController.h"

#include "commissioning/BurnFormValidation.h"
#include "protocol/MessageFormat.h"
#include "protocol/NumberText.h"
#include "screens/ScreenElements.h"
#include "site/BurnOutcomeText.h"
#include "site/OperatorTexts.h"

namespace amfield {
namespace {

constexpr const char* kFormErrorTitle = N_("错误!");

constexpr const char* kBurnButton = "burningButton";
constexpr const char* kFillFromPlanButton = "fillFromPlanButton";
constexpr const char* kStatusLabel = "formStatusLabel";
constexpr const char* kPlanDifferencesLabel = "planDifferencesLabel";
constexpr const char* kReadingValues = N_("Reading the AM's current values…");
constexpr const char* kRecordsTitle = N_("Records");

}  // namespace

std::shared_ptr<AMBurningViewController> AMBurningViewController::create(AppEnvironment& env) {
    auto screen = std::make_shared<AMBurningViewController>(env);
    screen->becomeReplyHandler();
    env.burns.addListener(
        std::shared_ptr<BurnServiceListener>(screen, static_cast<BurnServiceListener*>(&*screen)));
    return screen;
}

AMBurningViewController::AMBurningViewController(AppEnvironment& env)
    : AMServiceScreen(kKind, env) {}

void AMBurningViewController::viewDidLoad() {
    ScreenModel& v = view();
    v.setTitle(env_.tr("Burn"));
    v.rightBarButtonTitle = env_.tr("Setting");
    v.backgroundImage = "bg.png";
    v.add(makeElement("navBarLabel", ElementKind::Label));
    v.add(makeElement("AMTitleLabel", ElementKind::Label, AMTitle));
    for (const BurnItemEntry& entry : kBurnItems) {
        const bool name = entry.rule == BurnFormRule::Name;
        Element field =
            makeElement(entry.fieldId, name ? ElementKind::TextArea : ElementKind::TextField);
        if (name) {
            field.borderColour = Rgb{215, 215, 215};
            field.borderWidth = 0.6;
            field.cornerRadius = 6;
        } else {
            field.inputHint = InputHint::NumbersAndPunctuation;
        }
        field.placeholder = env_.tr(entry.caption);
        field.alias = entry.alias;
        v.add(field);
    }
    v.add(makeElement(kStatusLabel, ElementKind::Label));
    rememberAM();
    if (env_.site.rowFor(amEsn())) {
        // Beside Burn, where the operator looks before burning: the plan's values are one tap
        // away, and what differs from them is said.
        v.add(makeElement(kPlanDifferencesLabel, ElementKind::Label)).role =
            ElementRole::BesideMain;
        v.add(makeElement(kFillFromPlanButton, ElementKind::Button, env_.tr("Fill from plan")))
            .role = ElementRole::BesideMain;
    }
    v.add(makeElement(kBurnButton, ElementKind::Button, env_.tr("Burn"))).role =
        ElementRole::Primary;
}

void AMBurningViewController::viewWillAppear(bool) {
    view().setText("AMTitleLabel", AMTitle);
    updateFonts();
    becomeReplyHandler();
    rememberAM();
    isBurned = false;
    if (requestAMInfo()) {
        // Burn waits for the AM's current values: a form burned before they arrive would write
        // 0 and empty names into every item the operator has not typed.
        setFormFilled(false);
        startRequestTimeout();
    } else {
        setFormFilled(true);
    }
}

void AMBurningViewController::setFormFilled(bool filled) {
    formFilled_ = filled;
    view().setEnabled(kBurnButton, filled);
    view().setText(kStatusLabel, filled ? std::string() : env_.tr(kReadingValues));
    showPlanDifferences();
}

void AMBurningViewController::operationAbandoned(Abandoned) {
    // The time limit ran out (or the link went) while the current values were being read: the
    // operator is told, and Burn is taken as typed.
    link().abandonRequest(fillRequest_);
    fillRequest_ = 0;
    if (!formFilled_)
        setFormFilled(true);
}

bool AMBurningViewController::fillFromPlan() {
    const PlanRow* row = env_.site.rowFor(amEsn());
    if (!row)
        return false;
    // Put in as the operator's own entries: a later fill from the AM leaves them alone.
    for (const BurnItemEntry& entry : kBurnItems)
        view().setText(entry.fieldId, row->texts.*entry.text);
    showPlanDifferences();
    return true;
}

void AMBurningViewController::showPlanDifferences() {
    const PlanRow* row = env_.site.rowFor(amEsn());
    if (!row || !view().find(kPlanDifferencesLabel))
        return;
    // Compared as the values the form would send; a field that would be refused differs.
    const BurnFormTexts texts = formTexts();
    std::string differing;
    for (const BurnItemEntry& entry : kBurnItems) {
        BurnFormTexts one;
        one.*entry.text = texts.*entry.text;
        const auto checked = checkBurnForm(one);
        const bool same =
            checked && (entry.number ? checked.value().*entry.number == row->values.*entry.number
                                     : checked.value().*entry.name == row->values.*entry.name);
        if (!same)
            differing += (differing.empty() ? "" : ", ") + env_.tr(entry.label);
    }
    view().setText(kPlanDifferencesLabel, differing.empty()
                                              ? env_.tr("The form holds the plan's values.")
                                              : env_.tr("Differs from the plan: %1", differing));
}

void AMBurningViewController::textEdited(const std::string&) {
    showPlanDifferences();
}

bool AMBurningViewController::requestAMInfo() {
    if (auto refusal = unreachableMessage()) {
        showError(*refusal);
        return false;
    }
    fillRequest_ = link().sendRequest(link().format().encodeAMInfoPacket(port(), channelType()),
                                      port(), code::kAMInfoReply, replyTaker());
    return true;
}

void AMBurningViewController::updateFonts() {
    view().setBodyFont({"AMTitleLabel", "burningButton", "navBarLabel"});
}

void AMBurningViewController::buttonPressed(const std::string& id) {
    if (id == kBurnButton)
        burningAM();
    else if (id == kFillFromPlanButton)
        fillFromPlan();
}

// ---- The form ----

bool AMBurningViewController::rejectField(const char* fieldId, const std::string& message) {
    hideProgress();
    UtilWB::showAlertWithTitle(ui(), env_.tr(kFormErrorTitle), message);
    view().becomeFirstResponder(fieldId);
    return false;
}

BurnFormTexts AMBurningViewController::formTexts() const {
    BurnFormTexts texts;
    for (const BurnItemEntry& entry : kBurnItems)
        texts.*entry.text = view().text(entry.fieldId);
    return texts;
}

bool AMBurningViewController::burningTextCheck() {
    const BurnFormTexts texts = formTexts();
    const auto checked = checkBurnForm(texts, env_.translator);
    // Fields are read in order up to the first refused one: the text properties of the fields
    // up to it, and the values of the fields before it, are updated; later ones stay as they were.
    const std::size_t refused =
        checked ? kBurnItemCount : static_cast<std::size_t>(checked.failure().field);
    BurnFormTexts accepted = texts;
    for (std::size_t i = refused; i < kBurnItemCount; ++i)
        accepted.*kBurnItems[i].text = std::string();
    const BurnValues values = checked ? checked.value() : checkBurnForm(accepted).value();
    for (std::size_t i = 0; i < kBurnItemCount && i <= refused; ++i) {
        const BurnItemEntry& entry = kBurnItems[i];
        formText.*entry.text = texts.*entry.text;
        if (i < refused) {
            if (entry.number)
                sent.*entry.number = values.*entry.number;
            else
                sent.*entry.name = values.*entry.name;
        }
    }
    if (!checked)
        return rejectField(kBurnItems[refused].fieldId, checked.failure().message);
    return true;
}

bool AMBurningViewController::formIsEmpty() const {
    return isAllEmpty(formText);
}

// ---- Burning ----

bool AMBurningViewController::burning() const {
    return job_ && job_->stage() != BurnStage::Ended;
}

void AMBurningViewController::burningAM() {
    if (!formFilled_)
        return;  // the current values are still being read
    if (!singleton().isOnline(port())) {
        hideProgress();
        showError(offlineMessage());
        return;
    }
    if (!burningTextCheck())
        return;
    becomeReplyHandler();
    expectedLength = static_cast<std::int64_t>(kBurnItemCount);
    currentLength = 0;
    if (formIsEmpty()) {
        allEmptyConfirmation_ = std::make_shared<AlertView>(
            env_.tr("WARNING"), env_.tr("All burned items are null，continue？"),
            weakSelf<AMBurningViewController>(), env_.tr("NO"),
            std::vector<std::string>{env_.tr("YES")});
        ui().showAlert(allEmptyConfirmation_);
        return;
    }
    startBurning();
}

void AMBurningViewController::startBurning() {
    auto job = env_.burns.start(port(), sent, BurnJob::Options{.toldOnItsScreen = true});
    if (!job) {
        // The AM went offline, or a burn of it (by the plan, or by auto mode) is under way.
        showError(env_.burns.busy(port()) ? env_.tr("A burn of this AM is under way.")
                                          : offlineMessage());
        return;
    }
    job_ = std::move(job);
    isBurned = false;
    if (job_->stage() == BurnStage::Ended) {
        burnEnded(*job_, *job_->outcome());
        return;
    }
    ProgressOverlay& hud =
        showProgress(env_.tr("Burning，please waiting..."), Cover::NavigationView);
    hud.setMode(ProgressOverlay::Mode::DeterminateHorizontalBar);
    hud.setProgress(0);
}

void AMBurningViewController::burnProgress(BurnJob& job) {
    if (&job != job_.get())
        return;
    currentLength = job.stored();
    if (HUD && !HUD->isHidden() && expectedLength > 0 && job.stage() == BurnStage::Burning)
        HUD->setProgress(static_cast<float>(currentLength) / static_cast<float>(expectedLength));
}

void AMBurningViewController::burnStored(BurnJob& job) {
    if (&job != job_.get())
        return;
    currentLength = job.stored();
    hideProgress();
    UtilWB::showAlertWithTitle(ui(), env_.tr("OK"), env_.tr("Burn Succeed!"));
    tellRecordProblem(job.storedRecordProblem());
    isBurned = true;
    // The read-back is under way, in sight.
    view().setText(kStatusLabel, env_.tr("Verifying…"));
}

void AMBurningViewController::burnEnded(BurnJob& job, const BurnOutcome& outcome) {
    if (&job != job_.get())
        return;
    hideProgress();
    if (formFilled_)
        view().setText(kStatusLabel, std::string());
    // Leaving for the AM state screen (the AM went) or the link-failure alert says it already.
    if (outcome.reason != BurnReason::Offline && outcome.reason != BurnReason::LinkLost &&
        !outcome.verified()) {
        const char* title =
            outcome.reason == BurnReason::Timeout ? kRequestTimeoutTitle : kErrorTitle;
        UtilWB::showAlertWithTitle(ui(), env_.tr(title),
                                   burnOutcomeText(outcome, port(), env_.translator));
    }
    tellRecordProblem(outcome.recordProblem);
}

void AMBurningViewController::tellRecordProblem(const std::optional<std::string>& problem) {
    if (problem) {
        UtilWB::showAlertWithTitle(ui(), env_.tr(kRecordsTitle),
                                   env_.tr("The record could not be written: %1", *problem));
    }
}

// ---- The AM's current values ----

void AMBurningViewController::handleReply(const Reply& reply) {
    if (reply.port != port() || reply.code != code::kAMInfoReply)
        return;  // another AM's reply, or not one this screen asked for
    if (fillRequest_ == 0 || reply.request != fillRequest_)
        return;
    fillRequest_ = 0;
    handleBodyAMInfo(reply.body, reply.checked);
}

void AMBurningViewController::handleBodyAMInfo(ByteView body, bool isCheckCrc) {
    cancelRequestTimeout();
    auto decoded = decodeAMInfoForBurn(body, isCheckCrc, env_.translator);
    if (!decoded) {
        UtilWB::showAlertWithTitle(ui(), decoded.failure().title, decoded.failure().message);
        setFormFilled(true);  // told; Burn is taken as typed
        return;
    }
    fillForm(decoded.value());
    setFormFilled(true);
}

void AMBurningViewController::setFieldFromAM(const char* fieldId, const std::string& text) {
    std::string& last = lastFilled_[fieldId];
    if (view().text(fieldId) != last)
        return;  // the operator's own entry stays
    view().setText(fieldId, text);
    last = text;
}

void AMBurningViewController::fillForm(const AMInfo& info) {
    // An item the AM reports as 0 or an empty name leaves its field as it is.
    const BurnValues reported = reportedBurnValues(info);
    for (const BurnItemEntry& entry : kBurnItems) {
        const std::string text = burnValueText(entry.item, reported);
        if (!text.empty())
            setFieldFromAM(entry.fieldId, text);
    }
    view().setNeedsDisplay();
}

// ---- Alerts ----

void AMBurningViewController::alertAnswered(AlertView& alert, int index) {
    if (&alert == allEmptyConfirmation_.get()) {
        allEmptyConfirmation_.reset();
        if (index == 1)
            startBurning();
    }
}

}  // namespace amfield
