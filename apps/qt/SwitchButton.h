// A button that turns something on or off: a card with its title on the left and an on/off switch
// on the right (a green track with the knob to the right while on, grey with the knob to the left
// while off). The screen decides: a click or Return/Space only emits clicked(); the switch moves
// when the screen sets the state (setChecked), so a refused press leaves it where it was. The
// title wraps between words only. Takes the keyboard focus (a ring while the keyboard is in use).
#pragma once

#include <QPushButton>

#include "apps/qt/WholeWords.h"

namespace amfield {

class SwitchButton : public QPushButton {
    Q_OBJECT
public:
    explicit SwitchButton(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    // The title as drawn at `width`.
    WholeWordText shownText(int width) const;
    // Where the switch is drawn in a button of `size` (its track).
    static QRectF trackRect(const QSize& size);
    // The track's colour as drawn now.
    QColor trackColour() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    // The state is the screen's: a click does not turn it over.
    void nextCheckState() override {}
};

}  // namespace amfield
