// The burn form as one pure check: the seven texts in, the seven values that the configuration
// requests carry out, or the first field that is refused with the message the operator sees. The
// burn screen and the site-plan reader both use it, so a plan row is accepted exactly when the same
// texts typed into the form would be.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "i18n/Translator.h"
#include "protocol/BurnItems.h"
#include "protocol/Result.h"

namespace amfield {

// The first refused field (a burn item: protocol/BurnItems.h) and the alert message for it, in the
// operator's language (the alert's title is "错误!").
struct BurnFormRejection {
    BurnItem field;
    std::string message;
    bool operator==(const BurnFormRejection&) const = default;
};

// Checks the fields in the order of the burn items and stops at the first one refused, by each
// item's rule:
//  - IP: empty, or text that isValidatIP admits and inet_pton converts ("IP地址校验失败");
//  - TPID1/TPID2: empty, or a decimal integer (isPureInt) read as a saturating signed 32-bit number
//    that, taken as unsigned, is at most 65535;
//  - Pevlan/Cevlan: the same with a saturating signed 64-bit number and at most 4094 (0 passes);
//  - device / port name: at most 63 / 31 UTF-16 code units, then printable ASCII (0x20..0x7E) only.
// The messages are in `language`. Pure: no state is read or changed.
Result<BurnValues, BurnFormRejection> checkBurnForm(
    const BurnFormTexts& texts, const Translator& language = Translator::original());

// One refused field with its message not yet translated.
struct BurnFieldProblem {
    BurnItem field;
    DeferredText message;
    bool operator==(const BurnFieldProblem&) const = default;
};

// Every field that checkBurnForm would refuse, in the order of BurnItem, each with the message
// checkBurnForm gives for it (untranslated: the caller shows it in the operator's language). Empty
// exactly when checkBurnForm accepts the texts. For the plan reader, which reports every problem of
// a row at once.
std::vector<BurnFieldProblem> burnFormProblems(const BurnFormTexts& texts);

// Every one of the seven texts is empty: the burn screen then asks before sending.
bool isAllEmpty(const BurnFormTexts& texts);

}  // namespace amfield
