// Whether a text holds Chinese: a UTF-8 sequence of U+3000..U+9FFF (CJK punctuation, kana,
// ideographs) or of the full-width forms U+FF00..U+FF7F. The language tests use it to tell a text
// left in Chinese from one translated.
#pragma once

#include <cstddef>
#include <string>

namespace amfield::testing {

inline bool hasChinese(const std::string& text) {
    for (std::size_t i = 0; i + 2 < text.size(); ++i) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const auto next = static_cast<unsigned char>(text[i + 1]);
        if ((lead >= 0xE3 && lead <= 0xE9) || (lead == 0xEF && (next == 0xBC || next == 0xBD)))
            return true;
    }
    return false;
}

}  // namespace amfield::testing
