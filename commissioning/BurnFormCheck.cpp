#include "commissioning/BurnFormCheck.h"

#include <algorithm>

#include "commissioning/BurnFormValidation.h"
#include "i18n/Utf8.h"

namespace amfield {
namespace {

constexpr std::uint64_t kTpidMax = 65535;
constexpr std::uint64_t kVlanMax = 4094;
constexpr const char* kIllegalCharacterMessage = N_("%1含非法字符，请输入纯数字！");

bool isPrintableAscii(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c <= 0x7E; });
}

// Reads one item's text into `values`; the message (untranslated) when the rule refuses it.
std::optional<DeferredText> checkItem(const BurnItemEntry& entry, const std::string& text,
                                      BurnValues& values) {
    switch (entry.rule) {
        case BurnFormRule::Address: {
            if (text.empty())
                return std::nullopt;
            const auto address = ipv4AddressOf(text);
            if (!address)
                return DeferredText::of(entry.rangeMessage);
            values.*entry.number = *address;
            return std::nullopt;
        }
        case BurnFormRule::Tpid:
        case BurnFormRule::Vlan: {
            if (text.empty())
                return std::nullopt;
            if (!isPureInt(text))
                return DeferredText::of(kIllegalCharacterMessage, entry.ruleName);
            // Compared as unsigned of the width it was read at, so a negative number is out of
            // range rather than an illegal character.
            const bool vlan = entry.rule == BurnFormRule::Vlan;
            const std::uint64_t number = vlan ? static_cast<std::uint64_t>(saturatingInt64(text))
                                              : static_cast<std::uint32_t>(saturatingInt32(text));
            if (number > (vlan ? kVlanMax : kTpidMax))
                return DeferredText::of(entry.rangeMessage, entry.ruleName);
            values.*entry.number = static_cast<std::uint32_t>(number);
            return std::nullopt;
        }
        case BurnFormRule::Name:
            // The AM stores each name as 8-bit text on one line: anything but printable ASCII
            // would be stored as something else than what the operator sees.
            if (utf16FromUtf8(text).size() > entry.nameLimit)
                return DeferredText::of(entry.rangeMessage);
            if (!isPrintableAscii(text))
                return DeferredText::of(entry.asciiMessage);
            values.*entry.name = text;
            return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace

Result<BurnValues, BurnFormRejection> checkBurnForm(const BurnFormTexts& texts,
                                                    const Translator& language) {
    BurnValues values;
    for (const BurnItemEntry& entry : kBurnItems) {
        if (auto refused = checkItem(entry, texts.*entry.text, values))
            return BurnFormRejection{entry.item, language.tr(*refused)};
    }
    return values;
}

std::vector<BurnFieldProblem> burnFormProblems(const BurnFormTexts& texts) {
    std::vector<BurnFieldProblem> problems;
    BurnValues values;
    for (const BurnItemEntry& entry : kBurnItems) {
        if (auto refused = checkItem(entry, texts.*entry.text, values))
            problems.push_back(BurnFieldProblem{entry.item, std::move(*refused)});
    }
    return problems;
}

bool isAllEmpty(const BurnFormTexts& texts) {
    return std::all_of(kBurnItems.begin(), kBurnItems.end(),
                       [&](const BurnItemEntry& entry) { return (texts.*entry.text).empty(); });
}

}  // namespace amfield
