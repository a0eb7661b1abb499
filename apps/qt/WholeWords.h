// Text that wraps only where a word ends: at spaces, and between the characters of Chinese (or
// other CJK) text, which has no spaces, but never before a closing mark such as "，" or after an
// opening one, nor between an ideograph and a Latin letter or digit ("端口1" stays whole). An ESN
// or a MAC is never broken across lines, not even at a hyphen or a slash where the toolkit's own
// line breaking would. A word wider than the room either shrinks the font until it fits (down to a
// floor), then is elided in its middle, so that its start and end stay readable (fitWholeWords); or
// is broken across lines, after a slash, hyphen, underscore, dot or colon where one falls near the
// end of a line (wrapWholeWords: a file name shown whole). GUI thread only.
#pragma once

#include <QFont>
#include <QRectF>
#include <QString>
#include <QStringList>

class QPainter;

namespace amfield {

struct WholeWordText {
    QFont font;
    QString text;  // the text drawn; only words too wide are elided
    // A word wider than a line is broken across lines rather than overflowing it.
    bool breakLongWords = false;

    // The lines at `width` pixels: as many words to a line as fit; line breaks in the text kept.
    QStringList lines(int width) const;
    // The height the lines take at `width` pixels.
    int height(int width) const;
    // Draws the lines in `area` (its width is the wrapping width), aligned left or centred
    // horizontally and top or centred vertically.
    void draw(QPainter& painter, const QRectF& area, Qt::Alignment alignment) const;
};

// `smallest`: the least fraction of the font's size that a long word may shrink to.
WholeWordText fitWholeWords(const QString& text, const QFont& font, int width,
                            double smallest = 0.72);

// The text in its font, every word shown whole: one wider than the line is broken across lines.
WholeWordText wrapWholeWords(const QString& text, const QFont& font);

}  // namespace amfield
