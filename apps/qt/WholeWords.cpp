#include "apps/qt/WholeWords.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QPainter>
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

QStringList WholeWordText::lines(int width) const {
    const QFontMetricsF fm(font);
    QStringList out;
    for (const QString& paragraph : text.split(QLatin1Char('\n'))) {
        QString line;
        for (const QString& word : paragraph.split(wordBreaks(), Qt::SkipEmptyParts)) {
            const QString longer = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
            if (!line.isEmpty() && fm.horizontalAdvance(longer) > width) {
                out << line;
                line = word;
            } else {
                line = longer;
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

}  // namespace amfield
