// The catalogues the build compiled, found and read the way the programs find them.
#include <gtest/gtest.h>

#include "apps/common/LanguageCatalogues.h"
#include "tests/support/ChineseText.h"

namespace amfield::testing {
namespace {

// A one-entry search list: only the build's catalogue folder, AMFIELD_BUILD_LOCALEDIR, is
// searched.
const std::vector<std::string> kBuildFolders = {AMFIELD_BUILD_LOCALEDIR};

// A failed load fails the test with the loader's error. The test then goes on with a default
// Translator, so later checks fail on their own instead of dereferencing an empty result.
Translator loaded(Language language) {
    auto load = loadTranslator(language, kBuildFolders);
    EXPECT_TRUE(load.translator) << load.error;
    return load.translator ? *load.translator : Translator();
}

// Language::Original needs no folder: with an empty search list it still yields a translator, one
// without a catalogue.
TEST(Catalogues, OriginalReadsNoFile) {
    const auto load = loadTranslator(Language::Original, {});
    ASSERT_TRUE(load.translator);
    EXPECT_EQ(load.translator->catalogue(), nullptr);
}

// The error for a missing catalogue names both the language code and the full path it looked for,
// FOLDER/zh/LC_MESSAGES/amfield.mo.
TEST(Catalogues, AMissingCatalogueIsNamed) {
    const auto load = loadTranslator(Language::Chinese, {"/nonexistent"});
    EXPECT_FALSE(load.translator);
    EXPECT_NE(load.error.find("zh"), std::string::npos) << load.error;
    EXPECT_NE(load.error.find("/nonexistent/zh/LC_MESSAGES/amfield.mo"), std::string::npos)
        << load.error;
}

TEST(Catalogues, TheBuildsCataloguesTranslate) {
    const Translator en = loaded(Language::English);
    const Translator zh = loaded(Language::Chinese);
    EXPECT_EQ(en.tr("无法连接烧录器，请检查您的网络设置！"),
              "Cannot connect to the burner box. Please check your network settings!");
    EXPECT_EQ(zh.tr("AM State"), "AM状态");
    // The arguments fill %1 and %2 in the translated text, not in the original.
    EXPECT_EQ(zh.tr("PORT%1 ESN: %2", 1, "ESN1"), "端口1 ESN: ESN1");
    EXPECT_EQ(zh.trContext("button", "OK"), "确定");
    // One source text can translate differently by context: "OK" in context "button" gives 确定,
    // while without a context it gives 成功.
    EXPECT_EQ(zh.tr("OK"), "成功");
    EXPECT_EQ(en.catalogue()->language(), "en");
    EXPECT_EQ(zh.catalogue()->language(), "zh");
}

TEST(Catalogues, EnglishHasNoChineseLeft) {
    const Translator en = loaded(Language::English);
    ASSERT_NE(en.catalogue(), nullptr);
    for (const auto& [original, translation] : en.catalogue()->entries())
        EXPECT_FALSE(hasChinese(translation)) << original << " -> " << translation;
}

// Every English original must be found in the Chinese catalogue, and the entry counts must be
// equal, so neither catalogue has texts that the other lacks.
TEST(Catalogues, BothHoldTheSameTexts) {
    const Translator en = loaded(Language::English);
    const Translator zh = loaded(Language::Chinese);
    ASSERT_NE(en.catalogue(), nullptr);
    ASSERT_NE(zh.catalogue(), nullptr);
    for (const auto& [original, translation] : en.catalogue()->entries())
        EXPECT_NE(zh.catalogue()->find(original), nullptr) << "zh lacks " << original;
    EXPECT_EQ(en.catalogue()->entries().size(), zh.catalogue()->entries().size());
}

}  // namespace
}  // namespace amfield::testing
