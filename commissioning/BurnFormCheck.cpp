#include "commissioning/BurnFormCheck.h"

#include <algorithm>
#include <optional>

#include "commissioning/BurnFormValidation.h"

namespace amfield {
namespace {

constexpr std::size_t kDeviceNameLimit = 63;  // UTF-16 code units
constexpr std::size_t kPortNameLimit = 31;    // UTF-16 code units
constexpr std::uint64_t kTpidMax = 65535;
constexpr std::uint64_t kVlanMax = 4094;

bool isPrintableAscii(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c <= 0x7E; });
}

struct NumberRule {
    BurnField field;
    const std::string BurnFormTexts::*text;
    std::uint32_t BurnValues::*value;
    const char* name;  // as the messages name the field (%1)
    bool wide;         // read as signed 64-bit (VLANs) rather than signed 32-bit (TPIDs)
    std::uint64_t max;
    const char* rangeMessage;
};

constexpr const char* kIllegalCharacterMessage = N_("%1含非法字符，请输入纯数字！");

constexpr NumberRule kNumberRules[] = {
    {BurnField::TPID1, &BurnFormTexts::tpid1, &BurnValues::tpid1, "VLANTYPE1", false, kTpidMax,
     N_("%1长度为2bytes")},
    {BurnField::TPID2, &BurnFormTexts::tpid2, &BurnValues::tpid2, "VLANTYPE2", false, kTpidMax,
     N_("%1长度为2bytes")},
    {BurnField::Pevlan, &BurnFormTexts::pevlan, &BurnValues::pevlan, "Pevlan", true, kVlanMax,
     N_("%1的范围是1~4094")},
    {BurnField::Cevlan, &BurnFormTexts::cevlan, &BurnValues::cevlan, "Cevlan", true, kVlanMax,
     N_("%1的范围是1~4094")},
};

struct NameRule {
    BurnField field;
    const std::string BurnFormTexts::*text;
    std::string BurnValues::*value;
    std::size_t limit;
    const char* lengthMessage;
    const char* asciiMessage;
};

constexpr NameRule kNameRules[] = {
    {BurnField::DeviceName, &BurnFormTexts::deviceName, &BurnValues::deviceName, kDeviceNameLimit,
     N_("宿主设备名称不能超过63个字符"), N_("宿主设备名称只能包含可打印的ASCII字符")},
    {BurnField::PortName, &BurnFormTexts::portName, &BurnValues::portName, kPortNameLimit,
     N_("端口名称不能超过31个字符"), N_("端口名称只能包含可打印的ASCII字符")},
};

// The problem of one field, if it has one; its value goes into `values` when it has none. The rules
// are those of checkBurnForm's comment.
std::optional<DeferredText> checkField(BurnField field, const BurnFormTexts& texts,
                                       BurnValues& values) {
    if (field == BurnField::IP) {
        if (texts.ip.empty())
            return std::nullopt;
        const auto address = ipv4AddressOf(texts.ip);
        if (!address)
            return DeferredText::of(N_("IP地址校验失败"));
        values.ipAdd = *address;
        return std::nullopt;
    }
    // Each number is compared as unsigned of the width it was read at, so a negative number is
    // out of range rather than an illegal character.
    for (const NumberRule& rule : kNumberRules) {
        if (rule.field != field)
            continue;
        const std::string& text = texts.*rule.text;
        if (text.empty())
            return std::nullopt;
        if (!isPureInt(text))
            return DeferredText::of(kIllegalCharacterMessage, rule.name);
        const std::uint64_t number = rule.wide ? static_cast<std::uint64_t>(saturatingInt64(text))
                                               : static_cast<std::uint32_t>(saturatingInt32(text));
        if (number > rule.max)
            return DeferredText::of(rule.rangeMessage, rule.name);
        values.*rule.value = static_cast<std::uint32_t>(number);
        return std::nullopt;
    }
    // The AM stores each name as 8-bit text on one line: anything but printable ASCII would be
    // stored as something else than what the operator sees.
    for (const NameRule& rule : kNameRules) {
        if (rule.field != field)
            continue;
        const std::string& text = texts.*rule.text;
        if (utf16FromUtf8(text).size() > rule.limit)
            return DeferredText::of(rule.lengthMessage);
        if (!isPrintableAscii(text))
            return DeferredText::of(rule.asciiMessage);
        values.*rule.value = text;
    }
    return std::nullopt;
}

constexpr BurnField kFieldsInOrder[] = {
    BurnField::IP,     BurnField::TPID1,      BurnField::TPID2,   BurnField::Pevlan,
    BurnField::Cevlan, BurnField::DeviceName, BurnField::PortName};

}  // namespace

Result<BurnValues, BurnFormRejection> checkBurnForm(const BurnFormTexts& texts,
                                                    const Translator& language) {
    BurnValues values;
    for (BurnField field : kFieldsInOrder) {
        if (auto problem = checkField(field, texts, values))
            return BurnFormRejection{field, language.tr(*problem)};
    }
    return values;
}

std::vector<BurnFieldProblem> burnFormProblems(const BurnFormTexts& texts) {
    std::vector<BurnFieldProblem> problems;
    BurnValues values;
    for (BurnField field : kFieldsInOrder) {
        if (auto problem = checkField(field, texts, values))
            problems.push_back(BurnFieldProblem{field, std::move(*problem)});
    }
    return problems;
}

bool isAllEmpty(const BurnFormTexts& t) {
    return t.ip.empty() && t.tpid1.empty() && t.tpid2.empty() && t.pevlan.empty() &&
           t.cevlan.empty() && t.deviceName.empty() && t.portName.empty();
}

}  // namespace amfield
