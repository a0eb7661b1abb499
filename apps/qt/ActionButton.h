// A touch-sized button of a screen: a rounded card whose title wraps onto several lines when it
// has to, between words only (a word too wide shrinks). Roles: Primary (filled accent, the screen's
// main action), Secondary (white card, accent text), Destructive (white card, red text). Takes the
// keyboard focus (drawn as a ring) and presses with Return or Space.
#pragma once

#include <QPushButton>

#include "apps/qt/WholeWords.h"

namespace amfield {

class ActionButton : public QPushButton {
    Q_OBJECT
public:
    enum class Role { Primary, Secondary, Destructive };

    explicit ActionButton(Role role, QWidget* parent = nullptr);
    Role role() const { return role_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    // The title as drawn at `width`: wrapped at spaces only, a long word shrunk to fit.
    WholeWordText shownText(int width) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Role role_;
};

}  // namespace amfield
