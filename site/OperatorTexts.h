// Texts the operator is shown that more than one place makes, written once (translated where
// they are shown).
#pragma once

#include "i18n/Translator.h"

namespace amfield {

inline constexpr const char* kErrorTitle = N_("错误");
// The connection to the box could not be made or broke.
inline constexpr const char* kLinkLostMessage = N_("无法连接烧录器，请检查您的网络设置！");
inline constexpr const char* kReconnectButton = N_("重新连接烧录器");
// A request shown with a progress overlay got no reply in time.
inline constexpr const char* kRequestTimeoutTitle = N_("错误");
inline constexpr const char* kRequestTimeoutMessage = N_("请求超时, 请重新操作!");
// The AM on port %1 is offline.
inline constexpr const char* kOfflineMessage = N_("AM%1已断开!");

}  // namespace amfield
