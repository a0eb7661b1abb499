// UTF-8, checked in one place for the whole program (plan cells and files, names typed or read
// from an AM, texts decoded from the wire): a sequence is well-formed as RFC 3629 says (no
// overlong forms, no surrogates, nothing above U+10FFFF). Built on Debian's utfcpp.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace amfield {

// The offset of the first byte where no well-formed sequence starts, or nothing when the whole
// text is UTF-8.
std::optional<std::size_t> firstInvalidUtf8(std::string_view text);

// The bytes as UTF-8 text: each well-formed sequence kept as it is, every other byte taken as a
// Latin-1 character.
std::string utf8OrLatin1(std::string_view bytes);

// UTF-8 text as UTF-16 code units; a byte where no well-formed sequence starts becomes one
// U+FFFD.
std::u16string utf16FromUtf8(std::string_view utf8);

}  // namespace amfield
