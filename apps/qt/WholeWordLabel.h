// A label of a screen. Its text is plain (markup that comes from the box shows literally) and
// wraps only between words (WholeWords.h): an ESN or a MAC is shrunk to fit, never broken. As the
// screen's banner it is drawn as a dark rounded card with white text, otherwise in the secondary
// colour, centred.
#pragma once

#include <QLabel>

#include "apps/qt/WholeWords.h"

namespace amfield {

class WholeWordLabel : public QLabel {
    Q_OBJECT
public:
    explicit WholeWordLabel(bool banner, QWidget* parent = nullptr);

    bool isBanner() const { return banner_; }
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

    bool banner_;
};

}  // namespace amfield
