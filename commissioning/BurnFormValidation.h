// The rules by which the burn form accepts what the operator typed: the IPv4 text, decimal
// integers, saturating conversions and the character count of names. Pure functions, so that the
// fuzzers and the tests can call them without a screen.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The name rules count UTF-16 code units (utf16FromUtf8).
#include "i18n/Utf8.h"

namespace amfield {

// The whole text is four dotted decimal groups of 0 to 255 (one to three digits, leading zeros
// admitted), nothing before or after.
bool isValidatIP(std::string_view text);

// Optional leading white space, an optional '+' or '-', at least one digit 0-9, optional trailing
// white space, and nothing else. A number too large for any integer type still counts.
bool isPureInt(std::string_view text);

// The address of an IPv4 text as inet_pton reads it, first byte most significant
// (1.2.3.4 is 0x01020304); nothing when the text fails isValidatIP or inet_pton refuses it.
std::optional<std::uint32_t> ipv4AddressOf(std::string_view text);

// The value of a text that passes isPureInt, saturating at the type's limits.
std::int64_t saturatingInt64(std::string_view pureInt);
std::int32_t saturatingInt32(std::string_view pureInt);

}  // namespace amfield
