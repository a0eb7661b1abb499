/*
 * The per-AM service page sends most button actions through sendRequest, which takes the link's
 * replies, covers the screen, refuses an unreachable AM, writes the encoded request and arms the
 * timeout. It also notes the awaited operation and request id for the abandon path. handleReply
 * drops other ports' replies and routes the rest by reply code to decoders. Each handler records
 * the outcome, clears awaited_ and shows a dialog or alert. Self-check pages through CHECKNODENUM
 * until a page flags itself last, then pushes the result page. Restore factory is sent only after
 * the confirmation alert's YES.
 */
#include "screens/AMOtherFunctionViewController.h"

#include "commissioning/BurnRecord.h"
#include "protocol/MessageFormat.h"
#include "screens/AMBurningViewController.h"
#include "screens/AMCheckNodeViewController.h"
#include "screens/ScreenElements.h"

namespace amfield {
namespace {

// role defaults to Default. Only restore factory (Destructive) and burn (Primary) set another
// role.
struct ButtonLayout {
    const char* id;
    const char* title;
    ElementRole role = ElementRole::Default;
};

// Outlet names and the titles the operator reads. The MAC button shows the MAC that discovery
// learned (nothing is asked of the AM); the box offers no optical-module alarm query, so the alarm
// button stays disabled.
constexpr ButtonLayout kButtons[] = {
    {"AMInfoUIButton", N_("Basic Info")},
    {"AMMacUIButton", N_("MAC Address")},
    {"AMElabelUIButton", N_("Electronic Label")},
    {"AMCheckUIButton", N_("Self Check")},
    {"AMDefEncUIButton", N_("Set Default Key")},
    {"AMDefaultUIButton", N_("Restore Factory"), ElementRole::Destructive},
    {"lightVersionButton", N_("Optical Module Info")},
    {"lightWarningButton", N_("Optical Module Alarms")},
    {"burningButton", N_("Burn"), ElementRole::Primary},
};

}  // namespace

// The screen takes the link's replies as soon as it is made, before it ever appears.
std::shared_ptr<AMOtherFunctionViewController> AMOtherFunctionViewController::create(
    AppEnvironment& env) {
    auto screen = std::make_shared<AMOtherFunctionViewController>(env);
    screen->becomeReplyHandler();
    return screen;
}

AMOtherFunctionViewController::AMOtherFunctionViewController(AppEnvironment& env)
    : AMServiceScreen(kKind, env) {}

void AMOtherFunctionViewController::viewDidLoad() {
    ScreenModel& v = view();
    v.setTitle(env_.tr("AM%1 Info", AMNumber));
    v.rightBarButtonTitle = env_.tr("Setting");
    v.backgroundImage = "bg.png";
    v.add(makeElement("navBarLabel", ElementKind::Label));
    v.add(makeElement("AMTitleLabel", ElementKind::Label, AMTitle));
    for (const ButtonLayout& b : kButtons)
        v.add(makeElement(b.id, ElementKind::Button, env_.tr(b.title))).role = b.role;
    v.setEnabled("lightWarningButton", false);
}

// This runs each time the page returns to front, for example after the burn screen, which takes
// the replies on creation, is popped. Taking the replies back here keeps this AM's later replies
// routed to this page.
void AMOtherFunctionViewController::viewWillAppear(bool) {
    view().setText("AMTitleLabel", AMTitle);
    updateFonts();
    becomeReplyHandler();
    rememberAM();
}

// A pending self-check read-out is ended so that late pages are dropped. A failure is recorded
// only when an operation was awaited, and the awaited request is then cleared.
void AMOtherFunctionViewController::operationAbandoned(Abandoned why) {
    checkNodeInProgress_ = false;
    if (awaited_)
        recordOperation(awaited_, shownDetailsJson("", ""), outcome::kFailed, abandonedText(why));
    awaited_ = nullptr;
    link().abandonRequest(awaitedRequest_);
    awaitedRequest_ = 0;
}

void AMOtherFunctionViewController::updateFonts() {
    std::vector<std::string> ids = {"AMTitleLabel", "navBarLabel"};
    for (const ButtonLayout& b : kButtons)
        ids.push_back(b.id);
    view().setBodyFont(ids);
}

void AMOtherFunctionViewController::buttonPressed(const std::string& id) {
    if (id == "AMInfoUIButton") {
        readAMInfo();
    } else if (id == "AMMacUIButton") {
        showMacAddress();
    } else if (id == "AMElabelUIButton") {
        getElabel();
    } else if (id == "lightVersionButton") {
        sfpManufacture();
    } else if (id == "AMCheckUIButton") {
        getCheckNode();
    } else if (id == "AMDefEncUIButton") {
        setDefaultEncriptkey();
    } else if (id == "AMDefaultUIButton") {
        clearCfg();
    } else if (id == "burningButton") {
        burningAM();
    }
}

// ---- Sending ----

std::optional<int> AMOtherFunctionViewController::channelTypeForRequest() {
    // On a refused request the caller's overlay is lifted and the refusal is shown. Nothing is
    // written and no timeout starts.
    if (auto refusal = unreachableMessage()) {
        // The overlay of this request would otherwise stay up with nothing to lift it.
        hideProgress();
        showError(*refusal);
        return std::nullopt;
    }
    return channelType();
}

void AMOtherFunctionViewController::sendRequest(
    const char* operation, const std::string& progressText, std::optional<std::uint8_t> replyCode,
    const std::function<std::optional<Bytes>(int channelType)>& build) {
    // The reply handler is set before the write, so a quick reply still reaches this page.
    becomeReplyHandler();
    showProgress(progressText, Cover::Screen);
    const auto channelType = channelTypeForRequest();
    // On refusal, awaited_ stays untouched, so no record is made for a request that was never
    // written.
    if (!channelType)
        return;
    // With a reply code, the request is tracked by id for abandoning. Without one (the
    // optical-module query), the bare frame is written with port -1 and kBodyTag. Its report comes
    // back through handleResponseBodyLightVersion.
    if (replyCode)
        awaitedRequest_ = link().sendRequest(build(*channelType), port(), *replyCode, replyTaker());
    else
        link().write(build(*channelType), -1, kBodyTag);
    // Both branches mark the operation as awaited and start the timeout, so operationAbandoned can
    // record it as failed.
    awaited_ = operation;
    startRequestTimeout();
}

void AMOtherFunctionViewController::readAMInfo() {
    sendRequest(operation::kAmInfo, env_.tr("Getting basic info, waiting..."), code::kAMInfoReply,
                [this](int channelType) {
                    return link().format().encodeAMInfoPacket(port(), channelType);
                });
}

void AMOtherFunctionViewController::showMacAddress() {
    // Nothing is asked of the AM, so nothing is recorded.
    const MacBytes* mac = globalVariable().mac(port());
    alertView = std::make_shared<ResultDialogView>(
        env_.tr("MAC Address"), macAddressLine(mac ? *mac : MacBytes{}, env_.translator),
        ui().okButtonTitle());
    ui().showResultDialog(alertView);
}

void AMOtherFunctionViewController::getElabel() {
    sendRequest(operation::kElectronicLabel, env_.tr("Getting electronic label..."),
                code::kElabelReply, [this](int channelType) {
                    return link().format().encodeGetElabelPacket(port(), channelType);
                });
}

void AMOtherFunctionViewController::sfpManufacture() {
    // The optical-module query is a bare box frame: no channel type.
    sendRequest(operation::kOpticalModule, env_.tr("Getting Optical Module Info, waiting..."),
                std::nullopt,
                [this](int) { return MessageFormat::encodeLightVersionPacket(port()); });
}

// Text, nodes and page number are reset so that every read-out starts at page 0 with nothing from
// an earlier one.
void AMOtherFunctionViewController::getCheckNode() {
    becomeReplyHandler();
    showProgress(env_.tr("Getting check result, waiting..."), Cover::Screen);
    checkResult.clear();
    checkNodes.clear();
    CHECKNODENUM = 0;
    // The flag is set before the first write, because handleResponseBodyGetCheckNode drops any
    // page that arrives while it is false.
    checkNodeInProgress_ = true;
    awaited_ = operation::kSelfCheck;
    writeCheckNodeQuery();
}

// Steps 3 to 5 for page CHECKNODENUM; an offline AM ends the read-out.
void AMOtherFunctionViewController::writeCheckNodeQuery() {
    const auto channelType = channelTypeForRequest();
    // A refusal in the middle of a read-out ends it. Pages gathered so far stay until the next
    // getCheckNode clears them.
    if (!channelType) {
        checkNodeInProgress_ = false;
        awaited_ = nullptr;
        return;
    }
    // The page number shown is one-based: CHECKNODENUM 0 shows "Page 1".
    if (HUD)
        HUD->setDetailText(env_.tr("Page %1", CHECKNODENUM + 1));
    awaitedRequest_ = link().sendRequest(
        link().format().encodeGetCheckNodePacket(CHECKNODENUM, port(), *channelType), port(),
        code::kCheckNodeReply, replyTaker());
    startRequestTimeout();
}

void AMOtherFunctionViewController::setDefaultEncriptkey() {
    sendRequest(operation::kDefaultKey, env_.tr("Setting default key, waiting..."),
                code::kSetDefaultKeyReply, [this](int channelType) {
                    return link().format().encodeSetDefaultEncriptkeyPacket(port(), channelType);
                });
}

// This only asks for confirmation. The request itself goes out from alertAnswered.
void AMOtherFunctionViewController::clearCfg() {
    restoreFactoryConfirmation_ = std::make_shared<AlertView>(
        env_.tr("WARNING"), env_.tr("Are you sure you want to restore factory？"),
        weakSelf<AMOtherFunctionViewController>(), env_.tr("NO"),
        std::vector<std::string>{env_.tr("YES")});
    ui().showAlert(restoreFactoryConfirmation_);
}

void AMOtherFunctionViewController::alertAnswered(AlertView& alert, int index) {
    // Answers from any other alert are ignored. The confirmation is dropped before sending, so it
    // cannot trigger a second request.
    if (&alert != restoreFactoryConfirmation_.get())
        return;
    restoreFactoryConfirmation_.reset();
    // Index 0 is the cancel title "NO", and index 1 is the first other button, "YES".
    if (index == 1) {
        sendRequest(operation::kRestoreFactory, env_.tr("Restoring factory, waiting..."),
                    code::kClearCfgReply, [this](int channelType) {
                        return link().format().encodeClearCfgPacket(port(), channelType);
                    });
    }
}

void AMOtherFunctionViewController::burningAM() {
    // The burn screen makes itself the reply handler on creation. This page takes the replies back
    // in viewWillAppear when it returns.
    auto screen = AMBurningViewController::create(env_);
    screen->setAMTitle(AMTitle);
    screen->setAMNumber(AMNumber);
    ui().navigation().pushViewController(screen, true);
}

// ---- Receiving ----

void AMOtherFunctionViewController::handleReply(const Reply& reply) {
    if (reply.port != port())
        return;  // another AM's reply: never shown as this AM's
    switch (reply.code) {
        case code::kAMInfoReply:
            handleResponseBodyAMInfo(reply.body, reply.checked);
            break;
        case code::kElabelReply:
            handleResponseBodyRetrieveAMEsn(reply.body, reply.checked);
            break;
        case code::kCheckNodeReply:
            handleResponseBodyGetCheckNode(reply.body, reply.checked);
            break;
        case code::kSetDefaultKeyReply:
            handleMaintenanceResult(
                operation::kDefaultKey,
                decodeSetDefaultKeyResult(reply.body, reply.checked, env_.translator));
            break;
        case code::kClearCfgReply:
            handleMaintenanceResult(
                operation::kRestoreFactory,
                decodeClearCfgResult(reply.body, reply.checked, env_.translator));
            break;
        // Other codes are ignored here. Optical-module reports come in through
        // handleResponseBodyLightVersion instead.
        default:
            break;
    }
}

void AMOtherFunctionViewController::launchDialog(const char* operation, const std::string& title,
                                                 const std::string& message,
                                                 const BurnValues* values) {
    // The record is written while awaited_ still names the operation. It is cleared only
    // afterwards.
    recordOperation(operation, shownDetailsJson(title, message, values), outcome::kShown, "");
    awaited_ = nullptr;
    alertView = std::make_shared<ResultDialogView>(title, message, ui().okButtonTitle());
    ui().showResultDialog(alertView);
}

void AMOtherFunctionViewController::showFailure(const char* operation, const Failure& failure) {
    recordOperation(operation, shownDetailsJson(failure.title, failure.message), outcome::kFailed,
                    failure.message);
    awaited_ = nullptr;
    UtilWB::showAlertWithTitle(ui(), failure.title, failure.message);
}

void AMOtherFunctionViewController::handleResponseBodyAMInfo(ByteView body, bool isCheckCrc) {
    hideProgress();
    auto decoded = decodeAMInfo(body, isCheckCrc, env_.translator);
    if (!decoded) {
        showFailure(operation::kAmInfo, decoded.failure());
        return;
    }
    // The decoded text is kept in resultAMInfo as well as being shown in the dialog.
    resultAMInfo = decoded->resultAMInfo;
    const MacBytes* mac = globalVariable().mac(port());
    // The values shown are kept as values too: a plan row is verified only while what the AM was
    // last seen to hold agrees with it.
    const BurnValues values = reportedBurnValues(decoded.value());
    launchDialog(operation::kAmInfo, env_.tr("Basic Info"),
                 amInfoDialogText(resultAMInfo, mac ? *mac : MacBytes{}, env_.translator), &values);
}

void AMOtherFunctionViewController::handleResponseBodyRetrieveAMEsn(ByteView body,
                                                                    bool isCheckCrc) {
    hideProgress();
    auto decoded = decodeElabel(body, isCheckCrc, env_.translator);
    if (!decoded) {
        showFailure(operation::kElectronicLabel, decoded.failure());
        return;
    }
    // The label is remembered only when the reply carries a record. The dialog always shows the
    // label stored last, so another status still shows the earlier label.
    if (decoded->record)
        link().rememberElabel(*decoded->record);
    // Another status shows the label stored last.
    launchDialog(operation::kElectronicLabel, env_.tr("Electronic Label"),
                 elabelText(singleton().elabel(), env_.translator));
}

void AMOtherFunctionViewController::handleResponseBodyLightVersion(ByteView record) {
    hideProgress();
    // Records longer than kOpticalRecordSize are cut to that size, and shorter records are passed
    // whole.
    launchDialog(operation::kOpticalModule, env_.tr("Optical Module Info"),
                 lightVersionText(record.first(std::min(record.size(), kOpticalRecordSize)),
                                  env_.translator));
}

void AMOtherFunctionViewController::handleResponseBodyGetCheckNode(ByteView body, bool isCheckCrc) {
    if (!checkNodeInProgress_)
        return;  // a late page of a read-out that already ended
    auto page = decodeCheckNodePage(body, isCheckCrc, env_.translator);
    if (!page) {
        checkNodeInProgress_ = false;
        hideProgress();
        showFailure(operation::kSelfCheck, page.failure());
        return;
    }
    // Pages are appended in arrival order, so checkResult and checkNodes keep the AM's page order.
    checkResult += page->text;
    checkNodes.insert(checkNodes.end(), page->nodes.begin(), page->nodes.end());
    // A flag of 1 ends the read-out, 0 asks for the next page, and any other value fails it. For
    // example, two pages flagged 0 then 1 move CHECKNODENUM from 0 to 1, and the second page
    // pushes the result page with the text of both.
    switch (page->lastPageFlag) {
        case 1: {
            checkNodeInProgress_ = false;
            auto screen = AMCheckNodeViewController::create(env_);
            screen->AMNumber = AMNumber;
            screen->checkResult = checkResult;
            screen->checkNodes = checkNodes;
            hideProgress();
            // The self-check is recorded as shown before the result page is pushed over this one.
            recordOperation(operation::kSelfCheck,
                            shownDetailsJson(env_.tr("AM%1 Check Result", AMNumber), checkResult),
                            outcome::kShown, "");
            awaited_ = nullptr;
            ui().navigation().pushViewController(screen, true);
            break;
        }
        case 0:
            ++CHECKNODENUM;
            writeCheckNodeQuery();
            break;
        default:
            // Neither last nor more to come: nothing would ever lift the overlay.
            checkNodeInProgress_ = false;
            hideProgress();
            showFailure(operation::kSelfCheck,
                        Failure{env_.tr("错误"), env_.tr(kCheckNodeTagMessage)});
            break;
    }
}

void AMOtherFunctionViewController::handleMaintenanceResult(const char* operation,
                                                            const MaintenanceOutcome& result) {
    hideProgress();
    // Only a success drops the AM's GE link. A failure leaves the link as it was.
    if (result.succeeded)
        link().dropGELink(port());
    recordOperation(operation, shownDetailsJson(result.alert.title, result.alert.message),
                    result.succeeded ? outcome::kSucceeded : outcome::kFailed,
                    result.alert.message);
    awaited_ = nullptr;
    UtilWB::showAlertWithTitle(ui(), result.alert.title, result.alert.message);
}

}  // namespace amfield
