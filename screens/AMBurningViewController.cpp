#include "screens/AMBurningViewController.h"

#include <arpa/inet.h>

#include <cstring>

#include "commissioning/BurnFormValidation.h"
#include "protocol/MessageFormat.h"
#include "screens/ScreenElements.h"

namespace amfield {
namespace {

constexpr const char* kFormErrorTitle = "错误!";

constexpr const char* kIpField = "ipAddrTextField";
constexpr const char* kTpid1Field = "tpid1TextField";
constexpr const char* kTpid2Field = "tpid2TextField";
constexpr const char* kPevlanField = "pevlanTextField";
constexpr const char* kCevlanField = "cevlanTextField";
constexpr const char* kDevNameField = "devNameTextView";
constexpr const char* kPortNameField = "portNameTextView";

constexpr std::size_t kDevNameLimit = 63;   // UTF-16 code units
constexpr std::size_t kPortNameLimit = 31;  // UTF-16 code units
constexpr std::uint32_t kTpidMax = 65535;
constexpr std::uint64_t kVlanMax = 4094;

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
    v.setTitle("Burn");
    v.rightBarButtonTitle = "Setting";
    v.backgroundImage = "bg.png";
    v.add(makeElement("navBarLabel", ElementKind::Label));
    v.add(makeElement("AMTitleLabel", ElementKind::Label, AMTitle));
    struct Field {
        const char* id;
        const char* caption;
        const char* alias;
    };
    constexpr Field kNumberFields[] = {{kIpField, "IP Address", "ip"},
                                       {kTpid1Field, "TPID1", "tpid1"},
                                       {kTpid2Field, "TPID2", "tpid2"},
                                       {kPevlanField, "Pevlan", "pevlan"},
                                       {kCevlanField, "Cevlan", "cevlan"}};
    for (const Field& f : kNumberFields) {
        Element field = makeElement(f.id, ElementKind::TextField);
        field.inputHint = InputHint::NumbersAndPunctuation;
        field.placeholder = f.caption;
        field.alias = f.alias;
        v.add(field);
    }
    constexpr Field kNameFields[] = {{kDevNameField, "Device Name", "devname"},
                                     {kPortNameField, "Port Name", "portname"}};
    for (const Field& f : kNameFields) {
        Element area = makeElement(f.id, ElementKind::TextArea);
        area.borderColour = Rgb{215, 215, 215};
        area.borderWidth = 0.6;
        area.cornerRadius = 6;
        area.placeholder = f.caption;
        area.alias = f.alias;
        v.add(area);
    }
    v.add(makeElement("burningButton", ElementKind::Button, "Burn")).role = ElementRole::Primary;
}

void AMBurningViewController::viewWillAppear(bool) {
    view().setText("AMTitleLabel", AMTitle);
    updateFonts();
    becomeReplyHandler();
    isBurned = false;
    requestAMInfo();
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
    if (id == "burningButton")
        burningAM();
}

// ---- The form ----

bool AMBurningViewController::rejectField(const char* fieldId, const std::string& message) {
    hideProgress();
    UtilWB::showAlertWithTitle(ui(), kFormErrorTitle, message);
    view().becomeFirstResponder(fieldId);
    return false;
}

bool AMBurningViewController::burningTextCheck() {
    const ScreenModel& v = view();

    ipAddrText = v.text(kIpField);
    if (ipAddrText.empty()) {
        ipAdd = 0;
    } else {
        const auto address = ipv4AddressOf(ipAddrText);
        if (!address)
            return rejectField(kIpField, "IP地址校验失败");
        ipAdd = *address;
    }

    // TPIDs are read as signed 32-bit numbers, VLANs as signed 64-bit ones; each is compared as
    // unsigned of the same width, so a negative number is out of range.
    struct NumberItem {
        const char* fieldId;
        std::string& text;
        std::uint32_t& value;
        const char* name;
        bool wide;
        std::uint64_t max;
        const char* rangeMessage;
    };
    const NumberItem numbers[] = {
        {kTpid1Field, tpid1Text, tpid1, "VLANTYPE1", false, kTpidMax, "长度为2bytes"},
        {kTpid2Field, tpid2Text, tpid2, "VLANTYPE2", false, kTpidMax, "长度为2bytes"},
        {kPevlanField, pevlanText, pevlan, "Pevlan", true, kVlanMax, "的范围是1~4094"},
        {kCevlanField, cevlanText, cevlan, "Cevlan", true, kVlanMax, "的范围是1~4094"},
    };
    for (const NumberItem& item : numbers) {
        item.text = v.text(item.fieldId);
        if (item.text.empty()) {
            item.value = 0;
            continue;
        }
        if (!isPureInt(item.text))
            return rejectField(item.fieldId, std::string(item.name) + "含非法字符，请输入纯数字！");
        const std::uint64_t number = item.wide
                                         ? static_cast<std::uint64_t>(saturatingInt64(item.text))
                                         : static_cast<std::uint32_t>(saturatingInt32(item.text));
        if (number > item.max)
            return rejectField(item.fieldId, std::string(item.name) + item.rangeMessage);
        item.value = static_cast<std::uint32_t>(number);
    }

    devText = v.text(kDevNameField);
    if (utf16FromUtf8(devText).size() > kDevNameLimit)
        return rejectField(kDevNameField, "宿主设备名称不能超过63个字符");
    portText = v.text(kPortNameField);
    if (utf16FromUtf8(portText).size() > kPortNameLimit)
        return rejectField(kPortNameField, "端口名称不能超过31个字符");
    return true;
}

bool AMBurningViewController::formIsEmpty() const {
    return ipAddrText.empty() && tpid1Text.empty() && tpid2Text.empty() && pevlanText.empty() &&
           cevlanText.empty() && devText.empty() && portText.empty();
}

// ---- Burning ----

void AMBurningViewController::burningAM() {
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

    if (formIsEmpty()) {
        allEmptyConfirmation_ = std::make_shared<AlertView>(
            "WARNING", "All burned items are null，continue？", weakSelf<AMBurningViewController>(),
            "NO", std::vector<std::string>{"YES"});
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
    ProgressOverlay& hud = showProgress("Burning，please waiting...");
    hud.setMode(ProgressOverlay::Mode::DeterminateHorizontalBar);
    hud.setProgress(0);
    link().write(allSendData, -1, kBodyTag);
    startRequestTimeout();
}

void AMBurningViewController::handleBurnResult(BurnItem item, ByteView body) {
    if (auto failure = checkBurnResult(item, body, singleton().isCheckCrc)) {
        hideProgress();
        UtilWB::showAlertWithTitle(ui(), failure->title, failure->message);
        return;
    }
    ++currentLength;
    const bool waitingUnderOverlay = HUD && !HUD->isHidden();
    if (waitingUnderOverlay && expectedLength > 0) {
        HUD->setProgress(static_cast<float>(currentLength) / static_cast<float>(expectedLength));
    }
    if (currentLength == expectedLength) {
        checkBurned();
    } else if (waitingUnderOverlay) {
        startRequestTimeout();  // the limit runs from the last reply
    }
}

void AMBurningViewController::checkBurned() {
    hideProgress();
    UtilWB::showAlertWithTitle(ui(), "OK", "Burn Succeed!");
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
    auto decoded = decodeAMInfoForBurn(body, singleton().isCheckCrc);
    if (!decoded) {
        hideProgress();
        UtilWB::showAlertWithTitle(ui(), decoded.failure().title, decoded.failure().message);
        return;
    }
    if (!isBurned) {
        fillForm(decoded.value());
        return;
    }
    if (auto message = firstUnverifiedItem(decoded.value())) {
        hideProgress();
        showError(*message);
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
    if (addressValue(info.ip) != 0) {
        char text[INET_ADDRSTRLEN] = {};
        in_addr address{};
        std::memcpy(&address.s_addr, info.ip.data(), info.ip.size());
        if (inet_ntop(AF_INET, &address, text, sizeof text))
            setFieldFromAM(kIpField, text);
    }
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
        return "IP烧录验证失败!";
    if (differs(tpid1Text, info.tpid1, tpid1))
        return "TPID1烧录验证失败!";
    if (differs(tpid2Text, info.tpid2, tpid2))
        return "TPID2烧录验证失败!";
    if (differs(pevlanText, info.pevlan, static_cast<std::uint16_t>(pevlan)))
        return "Pevlan烧录验证失败!";
    if (differs(cevlanText, info.cevlan, static_cast<std::uint16_t>(cevlan)))
        return "Cevlan烧录验证失败!";
    if (devText.empty() ? !nameIsEmptyValue(info.hostNameBytes)
                        : !nameKept(info.hostNameBytes, devText))
        return "设备名称烧录验证失败!";
    if (portText.empty() ? !nameIsEmptyValue(info.portNameBytes)
                         : !nameKept(info.portNameBytes, portText))
        return "端口名称烧录验证失败!";
    return std::nullopt;
}

// ---- Receiving ----

void AMBurningViewController::handleReply(const Reply& reply) {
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
