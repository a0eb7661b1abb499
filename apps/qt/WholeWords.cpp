#include "apps/qt/WholeWords.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <cmath>

namespace amfield {

namespace {

const QRegularExpression& wordBreaks() {
    static const QRegularExpression breaks(QStringLiteral("\\s+"));
    return breaks;
}

double longestWord(const QString& text, const QFont& font) {
    const QFontMetricsF fm(font);
    double longest = 0;
    for (const QString& word : text.split(wordBreaks(), Qt::SkipEmptyParts))
        longest = std::max(longest, fm.horizontalAdvance(word));
    return longest;
}

// Elides, in its middle, every word that is wider than `width`; keeps the spacing between words.
QString elideLongWords(const QString& text, const QFont& font, int width) {
    const QFontMetrics fm(font);
    QString out;
    QString word;
    auto flush = [&] {
        out +=
            fm.horizontalAdvance(word) > width ? fm.elidedText(word, Qt::ElideMiddle, width) : word;
        word.clear();
    };
    for (const QChar c : text) {
        if (c.isSpace()) {
            flush();
            out += c;
        } else {
            word += c;
        }
    }
    flush();
    return out;
}

}  // namespace

int WholeWordText::height(int width) const {
    const QFontMetrics fm(font);
    if (text.isEmpty())
        return 0;
    return fm.boundingRect(QRect(0, 0, std::max(1, width), 1 << 20), Qt::TextWordWrap, text)
        .height();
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

}  // namespace amfield
