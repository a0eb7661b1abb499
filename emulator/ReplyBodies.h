// Encoders of what the box and the AMs send back: reply bodies (the same on both channel types)
// and the two box-level frames. Pure functions over AmProfile values.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "emulator/AmProfile.h"
#include "protocol/Bytes.h"

namespace amfield::emulator {

inline constexpr std::size_t kAMInfoBodySize = 336;
inline constexpr std::size_t kElabelBodySize = 280;
inline constexpr std::size_t kPortMacBodySize = 10;
inline constexpr std::size_t kCheckNodeHeadSize = 8;
inline constexpr std::size_t kCheckNodeRecordSize = 52;
inline constexpr std::size_t kResultBodySize = 8;
inline constexpr std::size_t kOpticalRecordSize = 104;

// `text` in a zero-filled field of `width` bytes (cut at the width).
void appendTextField(Bytes& out, const std::string& text, std::size_t width);

// Basic-information record (tag 21, 208 bytes) and version record (tag 27, 120 bytes).
Bytes amInfoBody(const AmProfile& am);
// Tag 10, label status, then the 272-byte manufacture information with the ESN as bar code.
Bytes elabelBody(const AmProfile& am, std::uint32_t labelStatus = 1);
// Tag 2, length 6, the MAC.
Bytes portMacBody(const wire::Mac& mac);
// Tag 24, node count, last-page flag, then the nodes of page `page` (pages of
// `am.checkNodePageSize` nodes); a page past the end is empty and flagged last.
Bytes checkNodePageBody(const AmProfile& am, std::uint32_t page);
// Tag 1, length 4, the result code: burn results, set default key, restore factory, time sync.
Bytes resultBody(std::uint32_t resultCode);
// The optical module's 104-byte record (distance as binary64, little-endian).
Bytes opticalRecord(const OpticalModule& optical);

// Complete frames of the box itself: the AM state reply (port 0, sub-type 1, status then the
// three port states) and the optical-module record (port n, sub-type 3).
Bytes amStateReplyFrame(std::uint8_t status, const std::array<std::uint8_t, 3>& portStates);
Bytes opticalRecordFrame(int port, const OpticalModule& optical);

}  // namespace amfield::emulator
