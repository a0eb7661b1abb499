// The operator's words for a burn's outcome, made from its reason where it is shown or recorded.
#pragma once

#include <string>

#include "i18n/Translator.h"
#include "site/BurnJob.h"

namespace amfield {

// The read-back did not come in time: what the AM holds is not known.
inline constexpr const char* kReadBackTimeoutMessage =
    N_("回读超时: 未收到AM的基本信息, 烧录的值无法验证!");
// The read before burning found the values in place: nothing was written.
inline constexpr const char* kAlreadySetMessage = N_("already set");

// The alert of an outcome for the AM on `port` ("烧录IP失败!", "IP烧录验证失败!", "AM2已断开!",
// ...); empty for a verified burn.
std::string burnOutcomeText(const BurnOutcome& outcome, int port, const Translator& language);

}  // namespace amfield
