// Management packets an AM sends on its own (NS, KR) and the envelopes of its replies. Pure.
#pragma once

#include <cstdint>
#include <optional>

#include "emulator/AmProfile.h"
#include "protocol/Bytes.h"

namespace amfield::emulator {

inline constexpr std::size_t kNSFrameSize = 134;  // 122-byte payload
inline constexpr std::size_t kKRFrameSize = 86;   // 74-byte payload

// NS (class 07, code 02, sub-type 11): the AM's identifiers, its ESN at secure offsets 20..51 and
// a second 28-byte part (a short header and an encrypted TLV block the handset does not read).
Bytes buildNSFrame(int port, const AmProfile& am, std::uint32_t sequence);

// KR (class 02, code 00, sub-type 11): the AM's identifiers and `krEcho`, the KR addresses of
// the profile, and an encrypted marker.
Bytes buildKRFrame(int port, const AmProfile& am, std::uint32_t sequence);

// A reply carried as a management packet (sub-type 11): class `messageClass`, code `replyCode`,
// the AM's identifiers and `sequence`, `body` encrypted behind the marker. Nothing if OpenSSL
// fails.
std::optional<Bytes> buildManagementReply(int port, const AmProfile& am, std::uint8_t messageClass,
                                          std::uint8_t replyCode, std::uint32_t sequence,
                                          ByteView body);

}  // namespace amfield::emulator
