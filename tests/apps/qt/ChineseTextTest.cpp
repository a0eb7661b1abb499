// The system's own texts are Chinese, and in zh all of them: the font the application draws with
// must have every glyph of every text, the whole Chinese catalogue included.
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QRawFont>

#include "apps/common/LanguageCatalogues.h"
#include "apps/qt/Theme.h"

namespace amfield {
namespace {

struct ChineseText {
    const char* name;
    const char* text;
};

void PrintTo(const ChineseText& row, std::ostream* os) {
    *os << row.name;
}

// Every character of `text` is in the application's own face (a fallback face is not guaranteed
// on a device).
void expectEveryGlyph(const std::string& text) {
    ASSERT_FALSE(Theme::chineseCapableFamily().isEmpty())
        << "no font with Simplified Chinese glyphs on this system (fonts-noto-cjk)";
    const QFont font = Theme::font(17);
    const QRawFont raw = QRawFont::fromFont(font, QFontDatabase::SimplifiedChinese);
    ASSERT_TRUE(raw.isValid());
    EXPECT_EQ(raw.familyName(), Theme::family());
    const QFontMetrics metrics(font);
    for (const char32_t c : QString::fromStdString(text).toUcs4()) {
        if (c == U'\n')
            continue;
        EXPECT_TRUE(metrics.inFontUcs4(c))
            << "U+" << std::hex << static_cast<unsigned>(c) << " in " << text;
        EXPECT_TRUE(raw.supportsCharacter(c))
            << "U+" << std::hex << static_cast<unsigned>(c) << " in " << text;
    }
}

class ChineseTextTest : public ::testing::TestWithParam<ChineseText> {};

TEST_P(ChineseTextTest, RendersWithoutMissingGlyphs) {
    expectEveryGlyph(GetParam().text);
}

TEST(ChineseCatalogue, EveryTranslationRendersWithoutMissingGlyphs) {
    const auto load = loadTranslator(Language::Chinese, {AMFIELD_BUILD_LOCALEDIR});
    ASSERT_TRUE(load.translator) << load.error;
    const MoCatalogue* catalogue = load.translator->catalogue();
    ASSERT_NE(catalogue, nullptr);
    ASSERT_GT(catalogue->entries().size(), 100u);
    for (const auto& [original, translation] : catalogue->entries())
        expectEveryGlyph(translation);
}

INSTANTIATE_TEST_SUITE_P(
    Messages, ChineseTextTest,
    ::testing::Values(ChineseText{"LinkFailure", "无法连接烧录器，请检查您的网络设置！"},
                      ChineseText{"Reconnect", "重新连接烧录器"},
                      ChineseText{"FieldRejected", "错误! VLANTYPE1含非法字符，请输入纯数字！"},
                      ChineseText{"BurnWaiting", "Burning，please waiting..."},
                      ChineseText{"SelfCheck", "Log lasttime(ms）: 宿主设备名称不能超过63个字符"}),
    [](const ::testing::TestParamInfo<ChineseText>& info) { return info.param.name; });

}  // namespace
}  // namespace amfield
