// The .mo reader: entries as msgfmt lays them out, in either byte order, and every malformed file
// refused with a reason instead of being read past its end.
#include <gtest/gtest.h>

#include "i18n/MoCatalogue.h"
#include "tests/i18n/MoBytes.h"

namespace amfield::testing {
namespace {

// Records a failed parse but returns an empty catalogue, so the test goes on to report its own
// checks.
MoCatalogue parsed(const std::vector<std::uint8_t>& bytes) {
    auto read = MoCatalogue::parse(bytes);
    EXPECT_TRUE(read.catalogue) << read.error;
    return read.catalogue ? *read.catalogue : MoCatalogue();
}

TEST(MoCatalogue, ReadsEntriesInBothByteOrders) {
    for (bool bigEndian : {false, true}) {
        const MoCatalogue catalogue =
            parsed(moBytes({{"", kUtf8Header}, {"Burn", "烧录"}, {"Setting", "设置"}}, bigEndian));
        ASSERT_NE(catalogue.find("Burn"), nullptr) << "big endian: " << bigEndian;
        EXPECT_EQ(*catalogue.find("Burn"), "烧录");
        EXPECT_EQ(*catalogue.find("Setting"), "设置");
        EXPECT_EQ(catalogue.find("Help"), nullptr);
        EXPECT_EQ(catalogue.entries().size(), 2u) << "the header is not an entry";
        EXPECT_EQ(catalogue.language(), "zh");
    }
}

TEST(MoCatalogue, ContextPluralAndUntranslatedEntries) {
    // A plural original is the singular and plural forms joined by a NUL, and it is looked up by
    // its first form.
    const std::string plural("%1 item\0%1 items", 16);
    const std::string forms("%1 项\0%1 项", 13);
    const MoCatalogue catalogue = parsed(moBytes({{"", kUtf8Header},
                                                  {std::string("button\x04OK"), "确定"},
                                                  {plural, forms},
                                                  {"Untranslated", ""}}));
    // A context is joined to its text with byte 0x04, so the key differs from "OK" alone.
    ASSERT_NE(catalogue.find("button\x04OK"), nullptr);
    EXPECT_EQ(*catalogue.find("button\x04OK"), "确定");
    EXPECT_EQ(catalogue.find("OK"), nullptr) << "a context keeps the entry apart";
    ASSERT_NE(catalogue.find("%1 item"), nullptr);
    EXPECT_EQ(*catalogue.find("%1 item"), "%1 项");
    EXPECT_EQ(catalogue.find("Untranslated"), nullptr) << "an empty translation is no translation";
}

TEST(MoCatalogue, AcceptsACatalogueWithoutHeader) {
    const MoCatalogue catalogue = parsed(moBytes({{"Burn", "烧录"}}));
    EXPECT_EQ(*catalogue.find("Burn"), "烧录");
    EXPECT_EQ(catalogue.language(), "");
}

// Writes little-endian only, the order kGood is built in.
void putWord(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

struct Malformed {
    const char* name;
    std::vector<std::uint8_t> (*make)();
    const char* reason;  // part of the error
};

// The header plus one entry, so string 1 is the original "Burn" and its table slot starts at byte
// 36.
const std::vector<std::uint8_t> kGood = moBytes({{"", kUtf8Header}, {"Burn", "烧录"}});

const Malformed kMalformed[] = {
    {"Empty", [] { return std::vector<std::uint8_t>(); }, "magic"},
    {"ShortHeader", [] { return std::vector<std::uint8_t>(kGood.begin(), kGood.begin() + 20); },
     "magic"},
    {"WrongMagic",
     [] {
         auto bytes = kGood;
         bytes[0] ^= 0xFF;
         return bytes;
     },
     "magic"},
    {"UnknownRevision",
     [] {
         auto bytes = kGood;
         // Raises the revision word to 2 << 16, a major revision the reader does not know.
         putWord(bytes, 4, 2u << 16);
         return bytes;
     },
     "revision"},
    {"CountBeyondEnd",
     [] {
         auto bytes = kGood;
         putWord(bytes, 8, 0xFFFFFFFF);
         return bytes;
     },
     "tables"},
    {"TableOffsetBeyondEnd",
     [] {
         auto bytes = kGood;
         putWord(bytes, 16, 0xFFFFFFF0);
         return bytes;
     },
     "tables"},
    {"StringBeyondEnd",
     [] {
         auto bytes = kGood;
         // Byte 40 is the offset field of string 1's table slot, and setting it to the file size
         // makes the string start at the very end.
         putWord(bytes, 28 + 8 + 4, static_cast<std::uint32_t>(bytes.size()));  // 2nd original
         return bytes;
     },
     "string 1"},
    {"StringLengthWraps",
     [] {
         auto bytes = kGood;
         // Byte 36 is string 1's length field, and a length of 0xFFFFFFFF makes offset plus length
         // wrap in 32 bits.
         putWord(bytes, 28 + 8, 0xFFFFFFFF);  // 2nd original's length
         return bytes;
     },
     "string 1"},
    {"TruncatedStrings", [] { return std::vector<std::uint8_t>(kGood.begin(), kGood.end() - 4); },
     "string 1"},
    {"OtherCharset",
     [] {
         // The catalogue is refused for its GB2312 charset, since only UTF-8 is read.
         return moBytes({{"", "Content-Type: text/plain; charset=GB2312\n"}, {"Burn", "\xC9\xD5"}});
     },
     "charset"},
};

class MalformedCatalogue : public ::testing::TestWithParam<Malformed> {};

TEST_P(MalformedCatalogue, IsRefusedWithTheReason) {
    const auto read = MoCatalogue::parse(GetParam().make());
    EXPECT_FALSE(read.catalogue);
    EXPECT_NE(read.error.find(GetParam().reason), std::string::npos) << read.error;
}

INSTANTIATE_TEST_SUITE_P(Reader, MalformedCatalogue, ::testing::ValuesIn(kMalformed),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MoCatalogue, EveryTruncationOfAGoodFileIsRefusedOrReadWithinItsBytes) {
    // Each prefix is copied to a buffer of its own size, so a read past the end would be a read
    // past the allocation (caught by the sanitizer build). Only the last string's terminating
    // zero, which no length counts, may go.
    for (std::size_t size = 0; size < kGood.size(); ++size) {
        const std::vector<std::uint8_t> prefix(kGood.begin(), kGood.begin() + size);
        const auto read = MoCatalogue::parse(prefix);
        // Every prefix is refused except the one that drops only the final NUL.
        if (size + 1 < kGood.size()) {
            EXPECT_FALSE(read.catalogue) << "a file cut to " << size << " bytes";
        } else {
            ASSERT_TRUE(read.catalogue) << read.error;
            EXPECT_EQ(*read.catalogue->find("Burn"), "烧录");
        }
    }
}

TEST(MoCatalogue, LoadNamesTheFileItCannotOpen) {
    // The error message names the path it could not open.
    const auto read = MoCatalogue::load("/nonexistent/amfield.mo");
    EXPECT_FALSE(read.catalogue);
    EXPECT_NE(read.error.find("/nonexistent/amfield.mo"), std::string::npos);
}

}  // namespace
}  // namespace amfield::testing
