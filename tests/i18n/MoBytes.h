// Compiled catalogues made in memory, laid out as msgfmt writes them, for the reader's tests.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace amfield::testing {

// A .mo image of `entries` (original, translation), in the order given, in either byte order.
inline std::vector<std::uint8_t> moBytes(
    const std::vector<std::pair<std::string, std::string>>& entries, bool bigEndian = false) {
    std::vector<std::uint8_t> out;
    // Writes one 32-bit word in the chosen byte order, and the magic is written the same way.
    auto put = [&](std::uint32_t value) {
        for (int i = 0; i < 4; ++i) {
            const int shift = bigEndian ? 24 - 8 * i : 8 * i;
            out.push_back(static_cast<std::uint8_t>(value >> shift));
        }
    };
    const auto count = static_cast<std::uint32_t>(entries.size());
    // The header is seven words, or 28 bytes, followed by the two tables of 8 bytes an entry and
    // then the strings. With two entries, the tables start at 28 and 44 and the strings at 60.
    const std::uint32_t originals = 28, translations = originals + 8 * count;
    std::uint32_t strings = translations + 8 * count;
    put(0x950412de);
    // Revision 0.
    put(0);
    put(count);
    put(originals);
    put(translations);
    put(0);  // no hash table
    put(strings);
    std::string data;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> originalTable, translationTable;
    // All originals come first and then all translations, each followed by a NUL that its length
    // does not count.
    for (const auto& [original, translation] : entries) {
        originalTable.emplace_back(static_cast<std::uint32_t>(original.size()),
                                   strings + static_cast<std::uint32_t>(data.size()));
        data += original;
        data.push_back('\0');
    }
    for (const auto& [original, translation] : entries) {
        translationTable.emplace_back(static_cast<std::uint32_t>(translation.size()),
                                      strings + static_cast<std::uint32_t>(data.size()));
        data += translation;
        data.push_back('\0');
    }
    for (const auto& [length, offset] : originalTable) {
        put(length);
        put(offset);
    }
    for (const auto& [length, offset] : translationTable) {
        put(length);
        put(offset);
    }
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

// The header entry gives the language and a UTF-8 charset, which the reader takes from it.
inline const std::string kUtf8Header =
    "Project-Id-Version: amfield\nLanguage: zh\nContent-Type: text/plain; charset=UTF-8\n";

}  // namespace amfield::testing
