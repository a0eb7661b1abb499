// A label whose text is plain (markup that comes from the box shows literally) and wraps only where
// a word ends (WholeWords.h): an ESN or a MAC is shrunk to fit, never broken. Looks: the screen's
// banner (a dark rounded card with white text), a note (secondary colour, centred), a dialog's
// message (black, left-aligned from the top, every line break kept), or an alert's message
// (centred from the top; a word wider than the line, such as a file's path, is broken across
// lines and shown whole instead).
#pragma once

#include <QLabel>

#include "apps/qt/WholeWords.h"

namespace amfield {

class WholeWordLabel : public QLabel {
    Q_OBJECT
public:
    enum class Look { Banner, Note, Message, Alert };

    explicit WholeWordLabel(Look look, QWidget* parent = nullptr);

    Look look() const { return look_; }
    // What is drawn at the label's present width: the font (maybe shrunk) and the text.
    WholeWordText shown() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QMargins padding() const;
    WholeWordText fitted(int width) const;

    Look look_;
};

}  // namespace amfield
