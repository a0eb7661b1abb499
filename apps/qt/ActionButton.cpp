/*
 * Draws a rounded button whose height follows its width: the title is fitted at the width less the
 * padding on both sides, and heightForWidth adds the padding back with a floor of 52 pixels.
 * paintEvent draws a soft shadow, then a face and edge coloured by role, enabled state and pressed
 * state, then the focus ring if the theme shows one, and finally the fitted title.
 */
#include "apps/qt/ActionButton.h"

#include <QPainter>

#include "apps/qt/Theme.h"

namespace amfield {

namespace {
constexpr int kMinHeight = 52;
constexpr int kPadding = 14;
constexpr int kRadius = 14;
}  // namespace

ActionButton::ActionButton(Role role, QWidget* parent) : QPushButton(parent), role_(role) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);  // a click does not move the focus
    setAutoDefault(true);          // Return presses it as Space does
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

WholeWordText ActionButton::shownText(int width) const {
    // The text width never drops below 40: at width 60, 60 − 28 = 32 becomes 40, so the text may
    // be laid out wider than the button.
    return fitWholeWords(text(), font(), std::max(40, width - 2 * kPadding));
}

int ActionButton::heightForWidth(int width) const {
    const int textWidth = std::max(40, width - 2 * kPadding);
    // Example: a text 20 pixels high gives 20 + 28 = 48, raised to the 52 minimum.
    return std::max(kMinHeight, shownText(width).height(textWidth) + 2 * kPadding);
}

QSize ActionButton::sizeHint() const {
    // The preferred height is whatever the title needs at a width of 200.
    return {200, heightForWidth(200)};
}

QSize ActionButton::minimumSizeHint() const {
    return {80, kMinHeight};
}

void ActionButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool on = isEnabled();
    // The box leaves 3 pixels at the bottom for the shadow, which is drawn 2 pixels lower.
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -3);

    p.setPen(Qt::NoPen);
    // The shadow is fainter when disabled: alpha 26 enabled, 10 disabled.
    p.setBrush(QColor(16, 46, 74, on ? 26 : 10));
    p.drawRoundedRect(box.translated(0, 2), kRadius, kRadius);

    QColor face, ink, edge;
    if (role_ == Role::Primary) {
        // A disabled Primary button uses the offline colour for both face and edge.
        face = on ? (isDown() ? palette::kAccentPressed : palette::kAccent) : palette::kOffline;
        ink = Qt::white;
        edge = face;
    } else {
        face =
            on ? (isDown() ? QColor(0xE4, 0xEE, 0xFA) : palette::kCard) : QColor(0xF4, 0xF6, 0xF8);
        // Secondary and Destructive differ only in the ink colour while enabled.
        ink = !on ? palette::kOffline
                  : (role_ == Role::Destructive ? palette::kDanger : palette::kAccent);
        edge = palette::kSeparator;
    }
    p.setBrush(face);
    p.setPen(QPen(edge, 1));
    p.drawRoundedRect(box, kRadius, kRadius);
    if (hasFocus() && Theme::buttonFocusShown())
        Theme::drawFocusRing(p, box, kRadius);

    p.setPen(ink);
    // The title sits inside the full padding horizontally but only half of it vertically.
    const QRectF textArea = box.adjusted(kPadding, kPadding / 2.0, -kPadding, -kPadding / 2.0);
    shownText(width()).draw(p, textArea, Qt::AlignCenter);
}

}  // namespace amfield
