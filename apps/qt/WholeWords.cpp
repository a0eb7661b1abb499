#include "apps/qt/WholeWords.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QPainter>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <vector>

namespace amfield {

namespace {

// A word of a paragraph: text[start, start + length), and whether a space stood before it (a word
// that follows another within CJK text joins it without one).
struct Word {
    qsizetype start = 0;
    qsizetype length = 0;
    bool spaceBefore = false;
};

// The characters of Chinese, Japanese and Korean text, between which a line may break.
bool isIdeograph(QChar c) {
    switch (c.script()) {
        case QChar::Script_Han:
        case QChar::Script_Hiragana:
        case QChar::Script_Katakana:
        case QChar::Script_Hangul:
        case QChar::Script_Bopomofo:
            return true;
        default:
            return false;
    }
}

// Ideographs and the full-width marks set among them.
bool isWide(QChar c) {
    const char16_t u = c.unicode();
    return isIdeograph(c) || (u >= 0x3000 && u <= 0x303F) || (u >= 0xFF00 && u <= 0xFFEF);
}

// Marks that stay on the line of the character before them, or of the one after them.
bool closesLine(QChar c) {
    static const QString marks =
        QStringLiteral("，。、！？：；）》」』】〕〉〗〙〛”’…—·%,.!?:;)]}");
    return marks.contains(c);
}
bool opensLine(QChar c) {
    static const QString marks = QStringLiteral("（《「『【〔〈〖〘〚“‘([{");
    return marks.contains(c);
}

// Latin letters and digits stay with the ideograph they touch ("端口1", "IP地址", "第5行").
bool staysWithIdeograph(QChar ideograph, QChar other) {
    return isIdeograph(ideograph) && other.unicode() < 0x80 && other.isLetterOrNumber();
}

bool breaksBetween(QChar before, QChar after) {
    if (after.isLowSurrogate() || closesLine(after) || opensLine(before))
        return false;
    if (staysWithIdeograph(before, after) || staysWithIdeograph(after, before))
        return false;
    return isWide(before) || isWide(after);
}

// The words of `text` (one paragraph or several: a line break ends a word like a space).
std::vector<Word> wordsOf(const QString& text) {
    std::vector<Word> words;
    bool space = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isSpace()) {
            space = true;
            continue;
        }
        const bool continues = !words.empty() && !space &&
                               words.back().start + words.back().length == i &&
                               !breaksBetween(text[i - 1], c);
        if (continues)
            ++words.back().length;
        else
            words.push_back({i, 1, space && !words.empty()});
        space = false;
    }
    return words;
}

double longestWord(const QString& text, const QFont& font) {
    const QFontMetricsF fm(font);
    double longest = 0;
    for (const Word& w : wordsOf(text))
        longest = std::max(longest, fm.horizontalAdvance(text.mid(w.start, w.length)));
    return longest;
}

// Elides, in its middle, every word that is wider than `width`; keeps everything else as it is.
QString elideLongWords(const QString& text, const QFont& font, int width) {
    const QFontMetrics fm(font);
    QString out;
    qsizetype done = 0;
    for (const Word& w : wordsOf(text)) {
        const QString word = text.mid(w.start, w.length);
        out += text.mid(done, w.start - done);
        out +=
            fm.horizontalAdvance(word) > width ? fm.elidedText(word, Qt::ElideMiddle, width) : word;
        done = w.start + w.length;
    }
    return out + text.mid(done);
}

// How much of `word` fits in `width`: at least one character (a surrogate pair whole), and after
// a slash, hyphen, underscore, dot or colon when one falls in the last third of that.
qsizetype fittingPrefix(const QString& word, const QFontMetricsF& fm, double width) {
    qsizetype fits = 0;
    while (fits < word.size()) {
        qsizetype next = fits + 1;
        if (next < word.size() && word[next].isLowSurrogate())
            ++next;
        if (fits > 0 && fm.horizontalAdvance(word.left(next)) > width)
            break;
        fits = next;
    }
    if (fits == word.size())
        return fits;
    static const QString breakAfter = QStringLiteral("/\\-_.:");
    for (qsizetype i = fits - 1; i >= std::max<qsizetype>(1, fits * 2 / 3); --i) {
        if (breakAfter.contains(word[i - 1]))
            return i;
    }
    return fits;
}

}  // namespace

QStringList WholeWordText::lines(int width) const {
    const QFontMetricsF fm(font);
    QStringList out;
    for (const QString& paragraph : text.split(QLatin1Char('\n'))) {
        // What goes onto the lines: a run between spaces that fits on a line goes whole ("端口1"
        // moves to the next line rather than leaving "端" behind); a wider one goes in the pieces
        // that its Chinese text breaks into, filling each line.
        const std::vector<Word> words = wordsOf(paragraph);
        std::vector<Word> pieces;
        for (std::size_t i = 0; i < words.size();) {
            std::size_t end = i + 1;
            while (end < words.size() && !words[end].spaceBefore)
                ++end;
            const Word run{words[i].start,
                           words[end - 1].start + words[end - 1].length - words[i].start,
                           words[i].spaceBefore};
            if (fm.horizontalAdvance(paragraph.mid(run.start, run.length)) <= width)
                pieces.push_back(run);
            else
                pieces.insert(pieces.end(), words.begin() + static_cast<std::ptrdiff_t>(i),
                              words.begin() + static_cast<std::ptrdiff_t>(end));
            i = end;
        }
        QString line;
        for (const Word& w : pieces) {
            const QString word = paragraph.mid(w.start, w.length);
            const QString joined = line.isEmpty()  ? word
                                   : w.spaceBefore ? line + QLatin1Char(' ') + word
                                                   : line + word;
            if (line.isEmpty() || fm.horizontalAdvance(joined) <= width) {
                line = joined;
            } else {
                out << line;
                line = word;
            }
            // A word wider than the whole line, broken into lines of its own.
            while (breakLongWords && fm.horizontalAdvance(line) > width) {
                const qsizetype keep = fittingPrefix(line, fm, width);
                out << line.left(keep);
                line = line.mid(keep);
            }
        }
        out << line;
    }
    return out;
}

int WholeWordText::height(int width) const {
    if (text.isEmpty())
        return 0;
    const QFontMetrics fm(font);
    const auto count = static_cast<int>(lines(width).size());
    return count * fm.height() + (count - 1) * fm.leading();
}

void WholeWordText::draw(QPainter& painter, const QRectF& area, Qt::Alignment alignment) const {
    const QFontMetrics fm(font);
    const QStringList shown = lines(static_cast<int>(area.width()));
    painter.setFont(font);
    double y = area.top();
    if (alignment & Qt::AlignVCenter)
        y += (area.height() - height(static_cast<int>(area.width()))) / 2;
    const Qt::Alignment horizontal = alignment & Qt::AlignHorizontal_Mask;
    for (const QString& line : shown) {
        painter.drawText(QRectF(area.left(), y, area.width(), fm.height()),
                         static_cast<int>(horizontal | Qt::AlignTop), line);
        y += fm.height() + fm.leading();
    }
}

WholeWordText fitWholeWords(const QString& text, const QFont& font, int width, double smallest) {
    WholeWordText fitted{font, text};
    if (width <= 0 || text.isEmpty())
        return fitted;
    const double longest = longestWord(text, font);
    if (longest > width) {
        const int size = font.pixelSize() > 0 ? font.pixelSize() : QFontInfo(font).pixelSize();
        const int floor = std::max(1, static_cast<int>(std::ceil(size * smallest)));
        // Proportional first, then one pixel at a time: advances do not scale exactly.
        int shrunk = std::max(floor, static_cast<int>(std::floor(size * width / longest)));
        fitted.font.setPixelSize(shrunk);
        while (shrunk > floor && longestWord(text, fitted.font) > width)
            fitted.font.setPixelSize(--shrunk);
        if (longestWord(text, fitted.font) > width)
            fitted.text = elideLongWords(text, fitted.font, width);
    }
    return fitted;
}

WholeWordText wrapWholeWords(const QString& text, const QFont& font) {
    return WholeWordText{font, text, true};
}

}  // namespace amfield
