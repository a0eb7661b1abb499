// Text that wraps only between words: an ESN or a MAC is never broken across lines. A word wider
// than the room shrinks the font until it fits (down to a floor); a word still too wide is elided
// in its middle, so that its start and end stay readable. GUI thread only.
#pragma once

#include <QFont>
#include <QString>

namespace amfield {

struct WholeWordText {
    QFont font;
    QString text;  // the text to draw with Qt::TextWordWrap; only words too wide are elided

    // The height the text takes at `width` pixels, wrapped between words.
    int height(int width) const;
};

// `smallest`: the least fraction of the font's size that a long word may shrink to.
WholeWordText fitWholeWords(const QString& text, const QFont& font, int width,
                            double smallest = 0.72);

}  // namespace amfield
