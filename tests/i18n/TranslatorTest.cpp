// The translation function: the original texts without a catalogue, lookups with and without a
// context, and format strings whose placeholders a translation may reorder.
#include <gtest/gtest.h>

#include "i18n/Language.h"
#include "i18n/Translator.h"
#include "tests/i18n/MoBytes.h"

namespace amfield::testing {
namespace {

Translator chinese() {
    auto read = MoCatalogue::parse(moBytes({{"", kUtf8Header},
                                            {"Burn", "烧录"},
                                            {"OK", "成功"},
                                            {std::string("button\x04OK"), "确定"},
                                            {"PORT%1 ESN: %2", "端口%1 ESN: %2"},
                                            {"AM%1 of PORT%2", "端口%2的AM%1"}}));
    EXPECT_TRUE(read.catalogue) << read.error;
    return Translator(std::make_shared<const MoCatalogue>(*read.catalogue));
}

TEST(Translator, OriginalShowsEveryTextAsWritten) {
    const Translator& original = Translator::original();
    EXPECT_EQ(original.catalogue(), nullptr);
    EXPECT_EQ(original.tr("Burn"), "Burn");
    EXPECT_EQ(original.tr("无法连接烧录器，请检查您的网络设置！"),
              "无法连接烧录器，请检查您的网络设置！");
    EXPECT_EQ(original.tr("PORT%1 ESN: %2", 2, "2102351234"), "PORT2 ESN: 2102351234");
    EXPECT_EQ(original.trContext("button", "OK"), "OK");
}

TEST(Translator, LooksUpTextsAndKeepsThoseItLacks) {
    const Translator zh = chinese();
    EXPECT_EQ(zh.tr("Burn"), "烧录");
    EXPECT_EQ(zh.tr("Help"), "Help") << "a text the catalogue lacks stays as written";
    EXPECT_EQ(zh.tr("PORT%1 ESN: %2", 3, "ESN-3"), "端口3 ESN: ESN-3");
    EXPECT_EQ(zh.tr("AM%1 of PORT%2", 1, 2), "端口2的AM1") << "the translation reorders the values";
}

TEST(Translator, AContextSelectsItsOwnTranslation) {
    const Translator zh = chinese();
    EXPECT_EQ(zh.tr("OK"), "成功");
    EXPECT_EQ(zh.trContext("button", "OK"), "确定");
    EXPECT_EQ(zh.trContext("title", "OK"), "OK") << "an unknown context falls back to the original";
}

struct FormatCase {
    const char* name;
    const char* format;
    std::vector<std::string> args;
    const char* expected;
};

const FormatCase kFormats[] = {
    {"InOrder", "PORT%1 ESN: %2", {"1", "X"}, "PORT1 ESN: X"},
    {"Reordered", "%2 / %1", {"a", "b"}, "b / a"},
    {"Repeated", "%1%1", {"ab"}, "abab"},
    {"ValueIsNotReadAgain", "[%1] %2", {"%2", "z"}, "[%2] z"},
    {"MissingArgumentStays", "%1 and %3", {"a", "b"}, "a and %3"},
    {"ZeroIsNoPlaceholder", "%0 %1", {"a"}, "%0 a"},
    {"PercentAlone", "100% done %", {}, "100% done %"},
    {"PercentBeforeLetter", "%s %1", {"a"}, "%s a"},
    {"TwoDigits", "%10|%1", {"1", "2", "3", "4", "5", "6", "7", "8", "9", "ten"}, "ten|1"},
    {"TwoDigitsBeyondArguments", "%12", {"a"}, "%12"},
    {"Utf8Around", "端口%1已断开", {"3"}, "端口3已断开"},
    {"Empty", "", {"a"}, ""},
};

class FormatText : public ::testing::TestWithParam<FormatCase> {};

TEST_P(FormatText, PutsTheValuesIn) {
    EXPECT_EQ(formatText(GetParam().format, GetParam().args), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Translator, FormatText, ::testing::ValuesIn(kFormats),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Language, CodesRoundTrip) {
    for (Language language : {Language::Original, Language::English, Language::Chinese})
        EXPECT_EQ(languageOfCode(languageCode(language)), language);
    EXPECT_EQ(languageCode(Language::English), "en");
    EXPECT_EQ(languageCode(Language::Chinese), "zh");
    EXPECT_EQ(languageCode(Language::Original), "original");
    EXPECT_FALSE(languageOfCode("EN"));
    EXPECT_FALSE(languageOfCode("zh_CN"));
    EXPECT_FALSE(languageOfCode(""));
}

}  // namespace
}  // namespace amfield::testing
