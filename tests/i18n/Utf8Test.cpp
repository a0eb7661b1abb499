// The one UTF-8 check (i18n/Utf8.h) as each of its users sees it: where a text stops being UTF-8
// (site plans), the bytes as text with Latin-1 for what is not UTF-8 (texts read from an AM) and
// the UTF-16 code units that the name rules count (the burn form), one row per kind of sequence.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "i18n/Utf8.h"

namespace amfield {
namespace {

struct Utf8Case {
    const char* name;
    std::string bytes;
    std::optional<std::size_t> firstInvalid;
    std::u16string utf16;
    std::string orLatin1;
};

void PrintTo(const Utf8Case& c, std::ostream* os) {
    *os << c.name;
}

class Utf8Table : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8Table, OneCheckForEveryUse) {
    const Utf8Case& c = GetParam();
    EXPECT_EQ(firstInvalidUtf8(c.bytes), c.firstInvalid);
    EXPECT_EQ(utf16FromUtf8(c.bytes), c.utf16);
    EXPECT_EQ(utf8OrLatin1(c.bytes), c.orLatin1);
}

constexpr std::nullopt_t kValid = std::nullopt;

INSTANTIATE_TEST_SUITE_P(
    Sequences, Utf8Table,
    ::testing::Values(
        Utf8Case{"Empty", "", kValid, u"", ""}, Utf8Case{"Ascii", "abc", kValid, u"abc", "abc"},
        Utf8Case{"Chinese", "设备", kValid, u"设备", "设备"},
        Utf8Case{"OutsideTheBasicPlaneIsASurrogatePair", "\xF0\x9F\x98\x80", kValid,
                 u"\xD83D\xDE00", "\xF0\x9F\x98\x80"},
        Utf8Case{"SmallestTwoByte", "\xC2\x80", kValid, u"\x0080", "\xC2\x80"},
        Utf8Case{"SmallestThreeByte", "\xE0\xA0\x80", kValid, u"\x0800", "\xE0\xA0\x80"},
        Utf8Case{"LastBeforeTheSurrogates", "\xED\x9F\xBF", kValid, u"\xD7FF", "\xED\x9F\xBF"},
        Utf8Case{"LargestCodePoint", "\xF4\x8F\xBF\xBF", kValid, u"\xDBFF\xDFFF",
                 "\xF4\x8F\xBF\xBF"},
        Utf8Case{"Latin1ByteAfterText", "caf\xE9", 3u, u"caf\uFFFD", "caf\xC3\xA9"},
        Utf8Case{"BadByteAfterChinese", "a\xE4\xB8\xAD\xFF", 4u, u"a中\uFFFD",
                 "a\xE4\xB8\xAD\xC3\xBF"},
        Utf8Case{"NeverALead",
                 "\xFF"
                 "a",
                 0u, u"\uFFFDa",
                 "\xC3\xBF"
                 "a"},
        Utf8Case{"LoneContinuation", "\x80", 0u, u"\uFFFD", "\xC2\x80"},
        Utf8Case{"CutAtTheEnd", "\xE8\xAE", 0u, u"\uFFFD\uFFFD", "\xC3\xA8\xC2\xAE"},
        Utf8Case{"CutByAscii",
                 "\xE4"
                 "A",
                 0u, u"\uFFFDA",
                 "\xC3\xA4"
                 "A"},
        Utf8Case{"OverlongTwoByteZero", std::string("\xC0\x80", 2), 0u, u"\uFFFD\uFFFD",
                 "\xC3\x80\xC2\x80"},
        Utf8Case{"OverlongSlash", "\xC0\xAF", 0u, u"\uFFFD\uFFFD", "\xC3\x80\xC2\xAF"},
        Utf8Case{"OverlongThreeByte", "\xE0\x80\xAF", 0u, u"\uFFFD\uFFFD\uFFFD",
                 "\xC3\xA0\xC2\x80\xC2\xAF"},
        Utf8Case{"Surrogate", "\xED\xA0\x80", 0u, u"\uFFFD\uFFFD\uFFFD",
                 "\xC3\xAD\xC2\xA0\xC2\x80"},
        Utf8Case{"AboveTheLargestCodePoint", "\xF4\x90\x80\x80", 0u, u"\uFFFD\uFFFD\uFFFD\uFFFD",
                 "\xC3\xB4\xC2\x90\xC2\x80\xC2\x80"},
        Utf8Case{"FiveByteLead", "\xF8\x88\x80\x80\x80", 0u, u"\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD",
                 "\xC3\xB8\xC2\x88\xC2\x80\xC2\x80\xC2\x80"}),
    [](const ::testing::TestParamInfo<Utf8Case>& info) { return info.param.name; });

}  // namespace
}  // namespace amfield
