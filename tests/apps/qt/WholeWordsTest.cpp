// Where text wraps: at spaces and between the characters of Chinese text (never before a closing
// mark or after an opening one), never inside an ESN, a MAC or a path unless that word alone is
// wider than the line and the text asks for it to be broken rather than shrunk.
#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <algorithm>
#include <vector>

#include "apps/qt/Theme.h"
#include "apps/qt/WholeWords.h"

namespace amfield {
namespace {

struct WrapCase {
    const char* name;
    const char* text;
    // Both wrappers are given the same line width, which is widthInEms times the advance of M in
    // the theme font of size 15, so a row stays meaningful whatever font is installed.
    int widthInEms;       // the line's width, in widths of the letter M
    bool breakLongWords;  // wrapWholeWords rather than fitWholeWords
    // Pieces that must each stand whole on one line.
    std::vector<const char*> whole;
    // Characters that must never start a line.
    const char* neverFirst;
};

// gtest finds this through argument-dependent lookup, so a failing row is reported by its name and
// not as a byte dump of the struct.
void PrintTo(const WrapCase& c, std::ostream* os) {
    *os << c.name;
}

// Joins the lines with no separator and drops every space, because a break at a space need not
// keep the space; what is left shows whether any other character was lost, doubled or added. For
// example, lines "PORT1" and "ESN:" give "PORT1ESN:".
QString joined(const QStringList& lines) {
    QString all = lines.join(QString());
    all.remove(QLatin1Char(' '));
    return all;
}

class WholeWordsWrap : public ::testing::TestWithParam<WrapCase> {};

TEST_P(WholeWordsWrap, FitsEveryLineAndKeepsEveryCharacter) {
    const WrapCase& c = GetParam();
    const QFont font = Theme::font(15);
    // The width is truncated to whole pixels. If M advanced 12.4 px, a 12-em row would get 148.8,
    // which becomes 148.
    const int width =
        static_cast<int>(QFontMetricsF(font).horizontalAdvance(QLatin1Char('M')) * c.widthInEms);
    const QString text = QString::fromUtf8(c.text);
    // fitWholeWords takes the width up front because it may shrink or elide to make the text fit.
    // wrapWholeWords takes no width, so for those rows the width only enters through lines(width)
    // below.
    const WholeWordText shown =
        c.breakLongWords ? wrapWholeWords(text, font) : fitWholeWords(text, font, width);
    // Every row here must come back with its text and pixel size untouched. The shrink-and-elide
    // path is pinned by its own test at the end of the file.
    EXPECT_EQ(shown.text, text) << "nothing elided";
    EXPECT_EQ(shown.font.pixelSize(), font.pixelSize()) << "nothing shrunk";
    const QStringList lines = shown.lines(width);
    const QFontMetricsF fm(shown.font);
    for (const QString& line : lines) {
        // The half-pixel allowance covers fractional advances that measure slightly differently
        // from the layout that chose the break.
        EXPECT_LE(fm.horizontalAdvance(line), width + 0.5) << line.toStdString();
        // An empty line has no first character, and front() on an empty QString is not allowed, so
        // empty lines skip the line-start check.
        if (!line.isEmpty())
            EXPECT_FALSE(QString::fromUtf8(c.neverFirst).contains(line.front()))
                << "starts a line: " << line.toStdString();
    }
    // The reference text loses its line breaks as well as its spaces, because neither is drawn
    // once the text is split into lines.
    QString all = text;
    all.remove(QLatin1Char(' '));
    all.remove(QLatin1Char('\n'));
    EXPECT_EQ(joined(lines), all) << lines.join(QStringLiteral(" | ")).toStdString();
    // Each protected piece only has to appear inside some single line, not be a line of its own. A
    // piece split across two lines fails, because no one line contains it.
    for (const char* piece : c.whole) {
        const QString p = QString::fromUtf8(piece);
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                                [&](const QString& line) { return line.contains(p); }))
            << piece << " is broken: " << lines.join(QStringLiteral(" | ")).toStdString();
    }
    // This check makes sure the row actually wraps. With a single line, every check above would
    // pass without testing any break.
    EXPECT_GT(lines.size(), 1) << "the text is wider than one line";
}

// The generator turns each row's name into the test's name, so every name must be unique and a
// valid identifier.
INSTANTIATE_TEST_SUITE_P(
    Texts, WholeWordsWrap,
    ::testing::Values(
        WrapCase{"ChineseWithoutSpaces",
                 "ESN-SITE-0004 — 已拒绝：第5行，ip：IP地址校验失败",
                 12,
                 false,
                 {"ESN-SITE-0004"},
                 "，：！。）"},
        WrapCase{"PortNumbersStayWithTheirWord",
                 "ESN-AM1-0001 — 在线 端口1 端口2 端口3 第5行 IP地址",
                 10,
                 false,
                 {"端口1", "端口2", "端口3", "第5行", "IP地"},
                 ""},
        WrapCase{"ChineseAlert", "无法连接烧录器，请检查您的网络设置！", 8, false, {}, "，！"},
        WrapCase{"LatinWordsStayWhole",
                 "PORT1 ESN: ESN-AM1-0001 MAC 02:00:00:00:00:01",
                 14,
                 false,
                 {"ESN-AM1-0001", "02:00:00:00:00:01"},
                 ""},
        WrapCase{"APathWiderThanTheLineIsBrokenAcrossLines",
                 "已导出到/root/.local/share/amfield/exports/"
                 "records-2026-12-13T08-00-00.164Z.csv",
                 14,
                 true,
                 {"records-"},
                 ""},
        WrapCase{"AnESNThatFitsIsNotBrokenEvenWhenBreakingIsAllowed",
                 "Exported ESN-AM1-0001 and ESN-AM2-0001 and ESN-AM3-0001",
                 14,
                 true,
                 {"ESN-AM1-0001", "ESN-AM2-0001", "ESN-AM3-0001"},
                 ""}),
    [](const ::testing::TestParamInfo<WrapCase>& info) { return info.param.name; });

// The width is half the path's advance, so the path needs at least two lines. Every line but the
// last must end on one of the separators listed. Joining the lines must give back the path
// exactly, so no hyphen or other character may be inserted at a break.
TEST(WholeWords, APathIsBrokenAfterItsSlashesWhereOneIsNearTheEndOfTheLine) {
    const QFont font = Theme::font(15);
    const QString path = QStringLiteral("/root/.local/share/amfield/exports/records.csv");
    const int width = static_cast<int>(QFontMetricsF(font).horizontalAdvance(path) / 2);
    const QStringList lines = wrapWholeWords(path, font).lines(width);
    ASSERT_GT(lines.size(), 1);
    for (int i = 0; i + 1 < lines.size(); ++i)
        EXPECT_TRUE(QStringLiteral("/.-_:").contains(lines[i].back())) << lines[i].toStdString();
    EXPECT_EQ(lines.join(QString()), path);
}

// At half its own advance the ESN cannot fit on one line. Because breaking is not asked for, the
// result must use a smaller pixel size, contain an ellipsis (U+2026), and still lay out as one
// line.
TEST(WholeWords, AWordTooWideIsStillShrunkThenElidedWhereBreakingIsNotAsked) {
    const QFont font = Theme::font(15);
    const QString esn = QStringLiteral("ESN-A-VERY-LONG-BAR-CODE-OF-32-B");
    const int width = static_cast<int>(QFontMetricsF(font).horizontalAdvance(esn) / 2);
    const WholeWordText shown = fitWholeWords(esn, font, width);
    EXPECT_LT(shown.font.pixelSize(), font.pixelSize());
    EXPECT_TRUE(shown.text.contains(QChar(0x2026)));
    EXPECT_EQ(shown.lines(width).size(), 1);
}

}  // namespace
}  // namespace amfield
