#include "screens/AMBurningViewController.h"

#include "commissioning/BurnFormCheck.h"
#include "commissioning/BurnFormValidation.h"
#include "protocol/MessageFormat.h"
#include "protocol/NumberText.h"
#include "screens/ScreenElements.h"

namespace amfield {
namespace {

constexpr const char* kFormErrorTitle = N_("错误!");

constexpr const char* kIpField = "ipAddrTextField";
constexpr const char* kTpid1Field = "tpid1TextField";
constexpr const char* kTpid2Field = "tpid2TextField";
constexpr const char* kPevlanField = "pevlanTextField";
constexpr const char* kCevlanField = "cevlanTextField";
constexpr const char* kDevNameField = "devNameTextView";
constexpr const char* kPortNameField = "portNameTextView";
constexpr const char* kBurnButton = "burningButton";
constexpr const char* kFillFromPlanButton = "fillFromPlanButton";
constexpr const char* kStatusLabel = "formStatusLabel";
constexpr const char* kReadingValues = N_("Reading the AM's current values…");
constexpr const char* kLinkLostMessage = N_("无法连接烧录器，请检查您的网络设置！");

// The form's fields in the order of BurnField.
constexpr const char* kFieldIds[] = {kIpField,     kTpid1Field,   kTpid2Field,   kPevlanField,
                                     kCevlanField, kDevNameField, kPortNameField};

// The AM reports each name as the bytes of its field up to the first zero; the handset sent the
// low 8 bits of each UTF-16 code unit. The name was kept when the bytes, each taken as one code
// unit, are exactly the typed text.
bool nameKept(const Bytes& reported, const std::string& typed) {
    const std::u16string units = utf16FromUtf8(typed);
    if (units.size() != reported.size())
        return false;
    for (std::size_t i = 0; i < units.size(); ++i) {
        if (units[i] != reported[i])
            return false;
    }
    return true;
}

// A name sent empty: the AM may report it empty or as the text "0".
bool nameIsEmptyValue(const Bytes& reported) {
    return reported.empty() || (reported.size() == 1 && reported[0] == '0');
}

std::uint32_t addressValue(const std::array<std::uint8_t, 4>& ip) {
    return (std::uint32_t{ip[0]} << 24) | (std::uint32_t{ip[1]} << 16) |
           (std::uint32_t{ip[2]} << 8) | std::uint32_t{ip[3]};
}

// The names of the seven items as the records write them.
const char* burnItemName(BurnItem item) {
    switch (item) {
        case BurnItem::IP:
            return "ip";
        case BurnItem::TPID1:
            return "tpid1";
        case BurnItem::TPID2:
            return "tpid2";
        case BurnItem::Pevlan:
            return "pevlan";
        case BurnItem::Cevlan:
            return "cevlan";
        case BurnItem::Devicename:
            return "device_name";
        case BurnItem::Ifname:
            return "port_name";
    }
    return "";
}

// What the AM reported for the seven items, as the records write it.
BurnValues readBackValues(const AMInfo& info) {
    return BurnValues{addressValue(info.ip), info.tpid1,    info.tpid2,   info.pevlan,
                      info.cevlan,           info.hostName, info.portName};
}

}  // namespace

std::shared_ptr<AMBurningViewController> AMBurningViewController::create(AppEnvironment& env) {
    auto screen = std::make_shared<AMBurningViewController>(env);
    screen->becomeReplyHandler();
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
    struct Field {
        const char* id;
        const char* caption;
        const char* alias;
    };
    constexpr Field kNumberFields[] = {{kIpField, N_("IP Address"), "ip"},
                                       {kTpid1Field, "TPID1", "tpid1"},
                                       {kTpid2Field, "TPID2", "tpid2"},
                                       {kPevlanField, "Pevlan", "pevlan"},
                                       {kCevlanField, "Cevlan", "cevlan"}};
    for (const Field& f : kNumberFields) {
        Element field = makeElement(f.id, ElementKind::TextField);
        field.inputHint = InputHint::NumbersAndPunctuation;
        field.placeholder = env_.tr(f.caption);
        field.alias = f.alias;
        v.add(field);
    }
    constexpr Field kNameFields[] = {{kDevNameField, N_("Device Name"), "devname"},
                                     {kPortNameField, N_("Port Name"), "portname"}};
    for (const Field& f : kNameFields) {
        Element area = makeElement(f.id, ElementKind::TextArea);
        area.borderColour = Rgb{215, 215, 215};
        area.borderWidth = 0.6;
        area.cornerRadius = 6;
        area.placeholder = env_.tr(f.caption);
        area.alias = f.alias;
        v.add(area);
    }
    v.add(makeElement(kStatusLabel, ElementKind::Label));
    rememberAM();
    if (env_.site.rowFor(amEsn()))
        v.add(makeElement(kFillFromPlanButton, ElementKind::Button, env_.tr("Fill from plan")));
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
    if (filled && observer()) {
        // Told after this step is over, never inside the reply's handling.
        auto self = weakSelf<AMBurningViewController>();
        env_.mainQueue().post([self] {
            auto screen = self.lock();
            if (auto o = screen ? screen->observer() : nullptr)
                o->burnScreenReady(*screen);
        });
    }
}

void AMBurningViewController::operationAbandoned(const std::string& reason) {
    // The time limit ran out (or the link went) while the current values were being read: the
    // operator is told, and Burn is taken as typed.
    if (!formFilled_)
        setFormFilled(true);
    if (burnOpen_)
        endBurn(outcome::kFailed, reason, reason == env_.tr(kLinkLostMessage));
}

void AMBurningViewController::amWentOffline() {
    if (!observer()) {
        AMServiceScreen::amWentOffline();
        return;
    }
    // Burning a plan: the row fails, and the plan goes on with the next AM.
    hideProgress();
    operationAbandoned(offlineMessage());
}

bool AMBurningViewController::showsOutcomeAlerts() const {
    return observer_.expired();
}

bool AMBurningViewController::fillFromPlan() {
    const PlanRow* row = env_.site.rowFor(amEsn());
    if (!row)
        return false;
    // Put in as the operator's own entries: a later fill from the AM leaves them alone.
    const std::pair<const char*, const std::string*> fields[] = {
        {kIpField, &row->texts.ip},
        {kTpid1Field, &row->texts.tpid1},
        {kTpid2Field, &row->texts.tpid2},
        {kPevlanField, &row->texts.pevlan},
        {kCevlanField, &row->texts.cevlan},
        {kDevNameField, &row->texts.deviceName},
        {kPortNameField, &row->texts.portName}};
    for (const auto& [id, text] : fields)
        view().setText(id, *text);
    return true;
}

BurnValues AMBurningViewController::sentValues() const {
    return BurnValues{ipAdd, tpid1, tpid2, pevlan, cevlan, devText, portText};
}

void AMBurningViewController::endBurn(const char* result, const std::string& alert, bool linkLost) {
    const bool final = std::string_view(result) != outcome::kSucceeded;
    if (final)
        details_.verification = std::string_view(result) == outcome::kVerified ? "" : alert;
    recordOperation(operation::kBurn, burnDetailsJson(details_), result, alert);
    if (!final)
        return;
    burnOpen_ = false;
    const bool verified = std::string_view(result) == outcome::kVerified;
    env_.site.burnEnded(amEsn(), verified ? std::optional<BurnValues>(details_.sent) : std::nullopt,
                        alert);
    if (auto o = observer())
        o->burnEnded(*this, verified, alert, linkLost);
}

void AMBurningViewController::showOutcome(const std::string& title, const std::string& alert) {
    if (showsOutcomeAlerts())
        UtilWB::showAlertWithTitle(ui(), title, alert);
}

bool AMBurningViewController::requestAMInfo() {
    if (auto refusal = unreachableMessage()) {
        showError(*refusal);
        return false;
    }
    link().write(link().format().encodeAMInfoPacket(port(), channelType()), -1, kBodyTag);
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
    const ScreenModel& v = view();
    return BurnFormTexts{v.text(kIpField),      v.text(kTpid1Field),  v.text(kTpid2Field),
                         v.text(kPevlanField),  v.text(kCevlanField), v.text(kDevNameField),
                         v.text(kPortNameField)};
}

bool AMBurningViewController::burningTextCheck() {
    BurnFormTexts texts = formTexts();
    const auto checked = checkBurnForm(texts, env_.translator);
    // Fields are read in order up to the first refused one: the text properties of the fields
    // up to it, and the values of the fields before it, are updated; later ones stay as they were.
    const std::size_t refused =
        checked ? std::size(kFieldIds) : static_cast<std::size_t>(checked.failure().field);
    std::string* const textProperties[] = {&ipAddrText, &tpid1Text, &tpid2Text, &pevlanText,
                                           &cevlanText, &devText,   &portText};
    const std::string* const typed[] = {&texts.ip,      &texts.tpid1,  &texts.tpid2,
                                        &texts.pevlan,  &texts.cevlan, &texts.deviceName,
                                        &texts.portName};
    for (std::size_t i = 0; i < std::size(kFieldIds) && i <= refused; ++i)
        *textProperties[i] = *typed[i];
    BurnFormTexts accepted = texts;
    std::string* const acceptedTexts[] = {&accepted.ip,      &accepted.tpid1,  &accepted.tpid2,
                                          &accepted.pevlan,  &accepted.cevlan, &accepted.deviceName,
                                          &accepted.portName};
    for (std::size_t i = refused; i < std::size(kFieldIds); ++i)
        acceptedTexts[i]->clear();
    const BurnValues values = checked ? checked.value() : checkBurnForm(accepted).value();
    std::uint32_t* const valueProperties[] = {&ipAdd, &tpid1, &tpid2, &pevlan, &cevlan};
    const std::uint32_t newValues[] = {values.ipAdd, values.tpid1, values.tpid2, values.pevlan,
                                       values.cevlan};
    for (std::size_t i = 0; i < std::size(valueProperties) && i < refused; ++i)
        *valueProperties[i] = newValues[i];
    if (!checked)
        return rejectField(kFieldIds[refused], checked.failure().message);
    return true;
}

bool AMBurningViewController::formIsEmpty() const {
    return ipAddrText.empty() && tpid1Text.empty() && tpid2Text.empty() && pevlanText.empty() &&
           cevlanText.empty() && devText.empty() && portText.empty();
}

// ---- Burning ----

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
    expectedLength = kBurnItemCount;
    currentLength = 0;

    if (formIsEmpty() && showsOutcomeAlerts()) {
        allEmptyConfirmation_ = std::make_shared<AlertView>(
            env_.tr("WARNING"), env_.tr("All burned items are null，continue？"),
            weakSelf<AMBurningViewController>(), env_.tr("NO"),
            std::vector<std::string>{env_.tr("YES")});
        ui().showAlert(allEmptyConfirmation_);
        return;
    }
    startBurning();
}

// Built right before the write, also after the all-empty confirmation: a management packet takes
// the port's next sequence number when it is built, so frames built before the operator's answer
// would leave a gap after "NO" and carry stale numbers after a wait.
void AMBurningViewController::buildAllSendData() {
    const int port = this->port();
    allSendData.clear();
    const int type = channelType();
    MessageFormat& format = link().format();
    const std::optional<Bytes> frames[] = {
        format.encodeIPPacket(ipAdd, port, type),
        format.encodeVLANTYPE1Packet(tpid1, port, type),
        format.encodeVLANTYPE2Packet(tpid2, port, type),
        format.encodePevlanPacket(pevlan, port, type),
        format.encodeCevlanPacket(cevlan, port, type),
        format.encodeDevicenamePacket(utf16FromUtf8(devText), port, type),
        format.encodeIfnamePacket(utf16FromUtf8(portText), port, type),
    };
    for (const auto& frame : frames) {
        if (frame)
            allSendData.insert(allSendData.end(), frame->begin(), frame->end());
    }
}

void AMBurningViewController::startBurning() {
    buildAllSendData();
    ProgressOverlay& hud =
        showProgress(env_.tr("Burning，please waiting..."), Cover::NavigationView);
    hud.setMode(ProgressOverlay::Mode::DeterminateHorizontalBar);
    hud.setProgress(0);
    burnId_ = env_.burnLedger.burnSent(port(), link().amGeneration(port()), now());
    burnFailed_ = false;
    burnOpen_ = true;
    details_ = BurnRecordDetails{sentValues(), {}, std::nullopt, ""};
    env_.site.burnStarted(amEsn());
    link().write(allSendData, -1, kBodyTag);
    startRequestTimeout();
}

double AMBurningViewController::now() const {
    return env_.link.clock->secondsSince1970();
}

void AMBurningViewController::handleBurnResult(BurnItem item, ByteView body) {
    const auto failure = checkBurnResult(item, body, singleton().isCheckCrc, env_.translator);
    const std::uint64_t owner =
        env_.burnLedger.resultArrived(port(), item, link().amGeneration(port()), now());
    if (failure) {
        // It may belong to an earlier burn whose request of this item was still owed: it fails
        // the burn in progress all the same (a false failure is safe, a false success is not).
        burnFailed_ = true;
        hideProgress();
        if (burnOpen_) {
            details_.items.push_back({burnItemName(item), failure->message});
            endBurn(outcome::kFailed, failure->message);
        }
        showOutcome(failure->title, failure->message);
        return;
    }
    if (owner == 0 || owner != burnId_)
        return;  // an earlier burn's success: this burn's request of the item is still owed
    details_.items.push_back({burnItemName(item), "stored"});
    ++currentLength;
    const bool waitingUnderOverlay = HUD && !HUD->isHidden();
    if (waitingUnderOverlay && expectedLength > 0) {
        HUD->setProgress(static_cast<float>(currentLength) / static_cast<float>(expectedLength));
    }
    if (currentLength == expectedLength && !burnFailed_) {
        checkBurned();
    } else if (waitingUnderOverlay) {
        startRequestTimeout();  // the limit runs from the last reply
    }
}

void AMBurningViewController::checkBurned() {
    hideProgress();
    endBurn(outcome::kSucceeded, env_.tr("Burn Succeed!"));
    showOutcome(env_.tr("OK"), env_.tr("Burn Succeed!"));
    isBurned = true;
    if (requestAMInfo())
        startRequestTimeout();  // the read-back has no overlay but must still end in an answer
}

// ---- Reading back ----

void AMBurningViewController::handleBodyAMInfo(ByteView body) {
    // A late information reply (the fill asked for on appearing) must not cancel the time limit
    // of a burn still waiting under its overlay; the read-back itself waits without one.
    if (!HUD || HUD->isHidden())
        cancelRequestTimeout();
    auto decoded = decodeAMInfoForBurn(body, singleton().isCheckCrc, env_.translator);
    if (!decoded) {
        hideProgress();
        if (isBurned && burnOpen_)
            endBurn(outcome::kFailed, decoded.failure().message);
        if (!isBurned || showsOutcomeAlerts())
            UtilWB::showAlertWithTitle(ui(), decoded.failure().title, decoded.failure().message);
        if (!isBurned)
            setFormFilled(true);  // told; Burn is taken as typed
        return;
    }
    if (!isBurned) {
        fillForm(decoded.value());
        setFormFilled(true);
        return;
    }
    const auto message = firstUnverifiedItem(decoded.value());
    if (burnOpen_) {
        details_.readBack = readBackValues(decoded.value());
        endBurn(message ? outcome::kFailed : outcome::kVerified, message.value_or(""));
    }
    if (message) {
        hideProgress();
        showOutcome(env_.tr("错误"), *message);
    }
}

void AMBurningViewController::setFieldFromAM(const char* fieldId, const std::string& text) {
    std::string& last = lastFilled_[fieldId];
    if (view().text(fieldId) != last)
        return;  // the operator's own entry stays
    view().setText(fieldId, text);
    last = text;
}

void AMBurningViewController::fillForm(const AMInfo& info) {
    if (addressValue(info.ip) != 0)
        setFieldFromAM(kIpField, text::dottedQuad(info.ip));
    const std::pair<const char*, std::uint32_t> numbers[] = {{kTpid1Field, info.tpid1},
                                                             {kTpid2Field, info.tpid2},
                                                             {kPevlanField, info.pevlan},
                                                             {kCevlanField, info.cevlan}};
    for (const auto& [fieldId, value] : numbers) {
        if (value != 0)
            setFieldFromAM(fieldId, std::to_string(static_cast<std::int32_t>(value)));
    }
    if (!info.hostNameBytes.empty())
        setFieldFromAM(kDevNameField, info.hostName);
    if (!info.portNameBytes.empty())
        setFieldFromAM(kPortNameField, info.portName);
    view().setNeedsDisplay();
}

std::optional<std::string> AMBurningViewController::firstUnverifiedItem(const AMInfo& info) const {
    auto differs = [](const std::string& text, std::uint64_t reported, std::uint64_t sent) {
        return text.empty() ? reported != 0 : reported != sent;
    };
    if (differs(ipAddrText, addressValue(info.ip), ipAdd))
        return env_.tr("IP烧录验证失败!");
    if (differs(tpid1Text, info.tpid1, tpid1))
        return env_.tr("TPID1烧录验证失败!");
    if (differs(tpid2Text, info.tpid2, tpid2))
        return env_.tr("TPID2烧录验证失败!");
    if (differs(pevlanText, info.pevlan, static_cast<std::uint16_t>(pevlan)))
        return env_.tr("Pevlan烧录验证失败!");
    if (differs(cevlanText, info.cevlan, static_cast<std::uint16_t>(cevlan)))
        return env_.tr("Cevlan烧录验证失败!");
    if (devText.empty() ? !nameIsEmptyValue(info.hostNameBytes)
                        : !nameKept(info.hostNameBytes, devText))
        return env_.tr("设备名称烧录验证失败!");
    if (portText.empty() ? !nameIsEmptyValue(info.portNameBytes)
                         : !nameKept(info.portNameBytes, portText))
        return env_.tr("端口名称烧录验证失败!");
    return std::nullopt;
}

// ---- Receiving ----

void AMBurningViewController::handleReply(const Reply& reply) {
    if (reply.port != port())
        return;  // another AM's reply: never shown as this AM's
    switch (reply.code) {
        case code::kAMInfoReply:
            handleBodyAMInfo(reply.body);
            break;
        case code::kDevicenameReply:
            handleBurningDevicename(reply.body);
            break;
        case code::kIfnameReply:
            handleBurningIfname(reply.body);
            break;
        case code::kIPReply:
            handleBodyBurningIP(reply.body);
            break;
        case code::kPevlanReply:
            handleBurningPevlan(reply.body);
            break;
        case code::kCevlanReply:
            handleBurningCevlan(reply.body);
            break;
        case code::kVlanType1Reply:
            handleBurningVLANTYPE1(reply.body);
            break;
        case code::kVlanType2Reply:
            handleBurningVLANTYPE2(reply.body);
            break;
        default:
            break;
    }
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
