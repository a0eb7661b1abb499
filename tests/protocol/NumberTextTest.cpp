/*
 * Tests the locale-independent text helpers in text:: and the byte-to-hex helpers. They cover
 * integer and hex formatting, the fixed and shortest forms of doubles, dotted-quad IPv4 text,
 * strict whole-string parsing and hex dumps of bytes. One test installs a decimal-comma locale and
 * first proves that the C library and new streams follow it. It then checks that the helpers, and
 * the reply decoders built on them, still write and accept only the dot, with no digit grouping.
 */
#include "protocol/NumberText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <sstream>

#include "ReplyBodies.h"
#include "protocol/Bytes.h"
#include "protocol/ReplyDecoders.h"
#include "tests/common/DecimalCommaLocale.h"

namespace amfield {
namespace {

using amfield::testing::DecimalCommaLocale;

TEST(NumberText, FormatsDigitsOnly) {
    EXPECT_EQ(text::decimal(0), "0");
    EXPECT_EQ(text::decimal(-1), "-1");
    EXPECT_EQ(text::decimal(std::uint8_t{255}), "255");
    EXPECT_EQ(text::decimal(std::numeric_limits<std::uint32_t>::max()), "4294967295");
    // The most negative int64 has no positive counterpart, so this checks that it still prints in
    // full.
    EXPECT_EQ(text::decimal(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808");

    struct Row {
        const char* name;
        std::uint64_t value;
        int digits;
        const char* expected;
    };
    const Row hexRows[] = {
        {"padded", 0x59, 4, "0059"},
        {"wider than asked", 0xABCDEF, 2, "ABCDEF"},
        {"zero", 0, 2, "00"},
        {"no padding", 0, 0, "0"},
        {"32 bits", 0xFFFFFFFF, 8, "FFFFFFFF"},
    };
    // hexDigits pads with leading zeros to at least the requested width, never truncates and uses
    // upper case; a width of 0 still gives one digit for zero.
    for (const Row& row : hexRows)
        EXPECT_EQ(text::hexDigits(row.value, row.digits), row.expected) << row.name;

    EXPECT_EQ(text::fixed6(10.0), "10.000000");
    EXPECT_EQ(text::fixed6(0.1234565), "0.123456");
    // Non-finite values print as the lowercase words inf, -inf and nan.
    EXPECT_EQ(text::fixed6(std::numeric_limits<double>::infinity()), "inf");
    EXPECT_EQ(text::fixed6(-std::numeric_limits<double>::infinity()), "-inf");
    EXPECT_EQ(text::fixed6(std::nan("")), "nan");

    EXPECT_EQ(text::shortest(0.5), "0.5");
    EXPECT_EQ(text::shortest(3.0), "3");
    EXPECT_EQ(text::shortest(-0.25), "-0.25");
    // shortest drops trailing zeros and switches to exponent form for large values, so 1e6 gives
    // 1e+06.
    EXPECT_EQ(text::shortest(1e6), "1e+06");
}

// The one dotted-decimal form, as the gateway, the records, the burn form, the emulator's status
// and the transport's peer show an IPv4 address; the display's text::ipv4 leaves 0.0.0.0 empty.
TEST(NumberText, DottedQuadOfBytesAndOfANumber) {
    struct Row {
        const char* name;
        std::array<std::uint8_t, 4> bytes;
        std::uint32_t number;
        const char* expected;
        const char* display;
    };
    const Row rows[] = {
        {"gateway", {192, 168, 4, 1}, 0xC0A80401, "192.168.4.1", "192.168.4.1"},
        {"zero", {0, 0, 0, 0}, 0, "0.0.0.0", ""},
        {"last byte only", {0, 0, 0, 7}, 7, "0.0.0.7", "0.0.0.7"},
        {"first byte only", {10, 0, 0, 0}, 0x0A000000, "10.0.0.0", "10.0.0.0"},
        {"every byte 255", {255, 255, 255, 255}, 0xFFFFFFFF, "255.255.255.255", "255.255.255.255"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(text::dottedQuad(row.bytes), row.expected) << row.name;
        EXPECT_EQ(text::dottedQuad(row.number), row.expected) << row.name;
        EXPECT_EQ(text::ipv4(row.bytes), row.display) << row.name;
    }
}

TEST(NumberText, ParsesWholeTextsOnly) {
    struct NumberRow {
        const char* text;
        std::optional<double> expected;
    };
    const NumberRow numbers[] = {
        {"2", 2.0},           {"0.25", 0.25},        {"1e-3", 0.001},       {"-1", -1.0},
        {"", std::nullopt},   {"1,5", std::nullopt}, {" 1", std::nullopt},  {"1.5x", std::nullopt},
        {"+1", std::nullopt}, {"inf", std::nullopt}, {"nan", std::nullopt}, {"1e999", std::nullopt},
    };
    // Only a complete decimal text parses. A leading space, trailing text, a plus sign, a comma,
    // inf, nan and the out-of-range 1e999 all give nullopt.
    for (const NumberRow& row : numbers)
        EXPECT_EQ(text::parseNumber(row.text), row.expected) << '"' << row.text << '"';

    EXPECT_EQ(text::parseDecimal<int>("42"), 42);
    EXPECT_EQ(text::parseDecimal<int>("-7"), -7);
    EXPECT_EQ(text::parseDecimal<int>(""), std::nullopt);
    EXPECT_EQ(text::parseDecimal<int>("4a"), std::nullopt);
    EXPECT_EQ(text::parseDecimal<int>("+1"), std::nullopt);
    EXPECT_EQ(text::parseDecimal<unsigned>("-1"), std::nullopt);
    // parseDecimal checks the range of the target type, so 255 fits uint8_t and 256 does not;
    // unsigned types reject a minus sign.
    EXPECT_EQ(text::parseDecimal<std::uint8_t>("255"), 255);
    EXPECT_EQ(text::parseDecimal<std::uint8_t>("256"), std::nullopt);
}

// A Qt front end runs under the locale of its environment. The texts a screen shows from the
// AM's replies, and the numbers the tools read, must not follow it.
TEST(NumberText, ADecimalCommaLocaleChangesNoTextOfTheBox) {
    DecimalCommaLocale locale;
    // If the locale can't be installed the test stops here, because the checks below would
    // otherwise pass without proving anything.
    ASSERT_TRUE(locale.problem().empty()) << locale.problem();

    // The locale is in force for the C library and for new C++ streams alike.
    char printed[32];
    std::snprintf(printed, sizeof printed, "%f", 10.0);
    ASSERT_STREQ(printed, "10,000000") << locale.name();
    std::ostringstream stream;
    stream << 1234567 << ' ' << 2.5;
    ASSERT_EQ(stream.str(), "1.234.567 2,5") << locale.name();
    // Under this locale strtod stops at the dot and parses only 1; the helpers checked below must
    // not do the same.
    ASSERT_EQ(std::strtod("1.5", nullptr), 1.0) << locale.name();

    EXPECT_EQ(text::fixed6(10.0), "10.000000");
    // A full optical record with a 10 km distance, so the fixed6 output is checked inside real
    // reply text.
    const Bytes record =
        amfield::testing::opticalRecord({"SW", "APP", "BIOS", "PARAM", "SN", "2024-01-02"}, 10.0);
    EXPECT_TRUE(lightVersionText(record).ends_with("\nTransmission distance(km): 10.000000"))
        << lightVersionText(record);

    amfield::testing::CheckNodeRecord node;
    node.devName = "DEV";
    // Seven digits would gain group separators under this locale if streamed; the page text must
    // show them bare.
    node.failTimes = 1234567;
    node.seconds = 65535;
    node.millis = 1000;
    const auto page = decodeCheckNodePage(amfield::testing::checkNodeBody({node}, 1), true);
    ASSERT_TRUE(page);
    EXPECT_NE(page->text.find("Last failtimes: 1234567\nLog lasttime(s）: 65535\n"
                              "Log lasttime(ms）: 1000\n"),
              std::string::npos)
        << page->text;

    EXPECT_EQ(text::ipv4({192, 168, 1, 20}), "192.168.1.20");
    EXPECT_EQ(text::dottedQuad(0xC0A80114u), "192.168.1.20");
    EXPECT_EQ(text::unsignedOrEmpty(33024), "33024");
    EXPECT_EQ(text::decimal(1234567), "1234567");
    EXPECT_EQ(text::shortest(2.5), "2.5");
    EXPECT_EQ(text::parseNumber("1.5"), 1.5);
    EXPECT_EQ(text::parseNumber("1,5"), std::nullopt);
    // bytesFromHex accepts spaces, tabs and newlines between the hex pairs.
    EXPECT_EQ(bytesFromHex("EE EE\t0C\n00"), (Bytes{0xEE, 0xEE, 0x0C, 0x00}));
}

TEST(NumberText, HexTextOfBytesStandsAloneOrAppended) {
    struct Row {
        const char* name;
        Bytes bytes;
        const char* alone;
        const char* appended;  // after "got "
    };
    const Row rows[] = {
        {"nothing", {}, "", "got "},
        {"one byte", {0x0A}, "0A", "got 0A"},
        {"upper case, spaced", {0xEE, 0x00, 0xAB, 0xCD}, "EE 00 AB CD", "got EE 00 AB CD"},
        {"all digits",
         {0x01, 0x23, 0x45, 0x67, 0x89, 0xFF},
         "01 23 45 67 89 FF",
         "got 01 23 45 67 89 FF"},
    };
    // Each byte prints as two upper-case digits, separated by single spaces with none trailing;
    // the append form keeps the existing prefix and adds nothing for empty input.
    for (const Row& row : rows) {
        EXPECT_EQ(hexString(row.bytes), row.alone) << row.name;
        std::string text = "got ";
        appendHexString(text, row.bytes);
        EXPECT_EQ(text, row.appended) << row.name;
    }
}

}  // namespace
}  // namespace amfield
