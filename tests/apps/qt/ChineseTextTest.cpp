// The system's own texts are Chinese: the font the application draws with must have every glyph.
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QRawFont>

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

class ChineseTextTest : public ::testing::TestWithParam<ChineseText> {};

TEST_P(ChineseTextTest, RendersWithoutMissingGlyphs) {
    ASSERT_FALSE(Theme::chineseCapableFamily().isEmpty())
        << "no font with Simplified Chinese glyphs on this system (fonts-noto-cjk)";
    const QFont font = Theme::font(17);
    const QRawFont raw = QRawFont::fromFont(font, QFontDatabase::SimplifiedChinese);
    ASSERT_TRUE(raw.isValid());
    // The chosen face itself must cover the text; a fallback face is not guaranteed on a device.
    EXPECT_EQ(raw.familyName(), Theme::family());
    const QFontMetrics metrics(font);
    const QString text = QString::fromUtf8(GetParam().text);
    for (const char32_t c : text.toUcs4()) {
        EXPECT_TRUE(metrics.inFontUcs4(c)) << "U+" << std::hex << static_cast<unsigned>(c);
        EXPECT_TRUE(raw.supportsCharacter(c)) << "U+" << std::hex << static_cast<unsigned>(c);
    }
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
