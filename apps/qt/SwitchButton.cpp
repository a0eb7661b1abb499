/*
 * Draws and sizes the on/off switch button: a rounded card whose title wraps at whole words, left
 * of a track at the right edge. textWidthFor ties sizing and painting together, so the height
 * asked for and the text drawn agree at any width. The knob's side and the track's colour come
 * only from the checked and enabled state.
 */
#include "apps/qt/SwitchButton.h"

#include <QPainter>
#include <algorithm>

#include "apps/qt/Theme.h"

namespace amfield {

namespace {
constexpr int kMinHeight = 56;
constexpr int kPadding = 16;
constexpr int kRadius = 14;
constexpr double kTrackWidth = 54;
constexpr double kTrackHeight = 32;
constexpr double kTrackGap = 14;
const QColor kTrackOff{0xB8, 0xC2, 0xCC};

// Width left for the title: the button less 16 px on each side and 68 px for the track and its
// gap, never under 40. At 240 px that is 140.
int textWidthFor(int width) {
    return std::max(40, width - 2 * kPadding - static_cast<int>(kTrackWidth + kTrackGap));
}
}  // namespace

SwitchButton::SwitchButton(QWidget* parent) : QPushButton(parent) {
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);  // a click does not move the focus
    setAutoDefault(true);          // Return presses it as Space does
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

WholeWordText SwitchButton::shownText(int width) const {
    return fitWholeWords(text(), font(), textWidthFor(width));
}

// Never below 56 px. A title that wraps to more lines grows the button to its text height plus 16
// above and below.
int SwitchButton::heightForWidth(int width) const {
    return std::max(kMinHeight, shownText(width).height(textWidthFor(width)) + 2 * kPadding);
}

QSize SwitchButton::sizeHint() const {
    return {240, heightForWidth(240)};
}

QSize SwitchButton::minimumSizeHint() const {
    return {140, kMinHeight};
}

// Inset as in paintEvent: 1 px on three sides and 3 at the bottom for the shadow. The track ends
// 16 px inside the right edge, centred on the card's height. For 240 by 56, the track runs from x
// 169 to 223 and y 11 to 43.
QRectF SwitchButton::trackRect(const QSize& size) {
    const QRectF box = QRectF(QPointF(0, 0), QSizeF(size)).adjusted(1, 1, -1, -3);
    return {box.right() - kPadding - kTrackWidth, box.center().y() - kTrackHeight / 2, kTrackWidth,
            kTrackHeight};
}

QColor SwitchButton::trackColour() const {
    QColor track = isChecked() ? palette::kOnline : kTrackOff;
    // Disabled: the same colour faded to alpha 110.
    if (!isEnabled())
        track.setAlpha(110);
    return track;
}

void SwitchButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool enabled = isEnabled();
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -3);

    p.setPen(Qt::NoPen);
    p.setBrush(QColor(16, 46, 74, enabled ? 26 : 10));
    p.drawRoundedRect(box.translated(0, 2), kRadius, kRadius);
    p.setBrush(enabled ? (isDown() ? QColor(0xE4, 0xEE, 0xFA) : palette::kCard)
                       : QColor(0xF4, 0xF6, 0xF8));
    // The border takes the online colour only while checked and enabled, and is 1.5 px thick
    // whenever checked.
    p.setPen(QPen(isChecked() && enabled ? palette::kOnline : palette::kSeparator,
                  isChecked() ? 1.5 : 1));
    p.drawRoundedRect(box, kRadius, kRadius);
    if (hasFocus() && Theme::buttonFocusShown())
        Theme::drawFocusRing(p, box, kRadius);

    // The switch: the knob sits at the "on" end while on.
    const QRectF track = trackRect(size());
    p.setPen(Qt::NoPen);
    p.setBrush(trackColour());
    p.drawRoundedRect(track, kTrackHeight / 2, kTrackHeight / 2);
    // A 26 px knob, 3 px inside the track at either end.
    const double knob = kTrackHeight - 6;
    const double knobLeft = isChecked() ? track.right() - 3 - knob : track.left() + 3;
    const QRectF knobRect(knobLeft, track.top() + 3, knob, knob);
    p.setBrush(QColor(16, 46, 74, 40));
    p.drawEllipse(knobRect.translated(0, 1));
    p.setBrush(Qt::white);
    p.drawEllipse(knobRect);

    p.setPen(enabled ? palette::kText : palette::kOffline);
    // The title's area starts at the left padding and loses 8 px at the top and the bottom. Its
    // width matches the one heightForWidth measured.
    const QRectF textArea(box.left() + kPadding, box.top() + kPadding / 2.0, textWidthFor(width()),
                          box.height() - kPadding);
    shownText(width()).draw(p, textArea, Qt::AlignLeft | Qt::AlignVCenter);
}

}  // namespace amfield
