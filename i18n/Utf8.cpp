/*
 * Checks and converts UTF-8 with utfcpp. forEachRun splits bytes into well-formed runs and single
 * bad bytes. The two converters differ only in how they handle a bad byte: utf8OrLatin1 re-encodes
 * it as the code point of the same value, and utf16FromUtf8 writes U+FFFD.
 */
#include "i18n/Utf8.h"

#include <utf8.h>
#include <iterator>

namespace amfield {
namespace {

// Calls `valid(run)` for each longest well-formed run and `invalid(byte)` for each byte where no
// well-formed sequence starts, in order.
template <typename Valid, typename Invalid>
void forEachRun(std::string_view text, Valid valid, Invalid invalid) {
    const char* at = text.data();
    const char* const end = text.data() + text.size();
    while (at != end) {
        const char* bad = utf8::find_invalid(at, end);
        if (bad != at)
            valid(std::string_view(at, static_cast<std::size_t>(bad - at)));
        if (bad == end)
            return;
        invalid(static_cast<unsigned char>(*bad));
        // Scanning resumes one byte past the bad one, so each invalid byte is reported on its own:
        // 'a', 0xE9, 'b' gives run "a", byte 0xE9, run "b".
        at = bad + 1;
    }
}

}  // namespace

std::optional<std::size_t> firstInvalidUtf8(std::string_view text) {
    const char* end = text.data() + text.size();
    const char* bad = utf8::find_invalid(text.data(), end);
    if (bad == end)
        return std::nullopt;
    return static_cast<std::size_t>(bad - text.data());
}

std::string utf8OrLatin1(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    forEachRun(
        bytes, [&](std::string_view run) { out.append(run); },
        [&](unsigned char byte) { utf8::unchecked::append(byte, std::back_inserter(out)); });
    return out;
}

std::u16string utf16FromUtf8(std::string_view utf8) {
    std::u16string out;
    out.reserve(utf8.size());
    forEachRun(
        utf8,
        [&](std::string_view run) {
            utf8::unchecked::utf8to16(run.begin(), run.end(), std::back_inserter(out));
        },
        [&](unsigned char) { out.push_back(u'\uFFFD'); });
    return out;
}

}  // namespace amfield
