// UTF-8 validation for text read from files.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace amfield {

// The offset of the first byte that does not start a well-formed UTF-8 sequence (overlong forms,
// surrogates and values above U+10FFFF are ill-formed), or nothing when the whole text is UTF-8.
std::optional<std::size_t> firstInvalidUtf8(std::string_view text);

}  // namespace amfield
