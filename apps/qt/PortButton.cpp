/*
 * Draws one port card. look() picks the colours from the tone, the enabled state and whether the
 * button is held down. layoutFor() places the card and lamp and wraps caption, title and detail at
 * a given width; heightForWidth() and paintEvent() both call it, so the size asked of the layout
 * and the drawing always match. Every setter returns early on an unchanged value, and otherwise
 * calls updateGeometry() so the layout asks for a new height, then update() to repaint.
 */
#include "apps/qt/PortButton.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>

#include "apps/qt/Theme.h"

namespace amfield {

namespace {
// Floor for heightForWidth() and minimumSizeHint(), so a short text never makes the card shorter
// than this.
constexpr int kMinHeight = 116;
constexpr int kRadius = 18;
constexpr double kLampDiameter = 52;
constexpr double kCaptionGap = 4;
constexpr double kVerticalPadding = 20;

// The AM's state in the site plan: what the technician reads from a step away.
QFont detailFont(ElementTone tone) {
    // Working, Good and Bad get a 16-point bold detail and the other tones 15-point demibold, so a
    // change of tone can change the detail's height.
    const bool coloured =
        tone == ElementTone::Working || tone == ElementTone::Good || tone == ElementTone::Bad;
    return coloured ? Theme::font(16, QFont::Bold) : Theme::font(15, QFont::DemiBold);
}

// Faces strong enough to tell apart in sunlight, each with ink that reads on it.
const QColor kGoodFace{0x15, 0x8A, 0x52};
const QColor kWorkingFace{0xF4, 0xB4, 0x00};
const QColor kBadFace{0xC7, 0x38, 0x38};
const QColor kMutedFace{0xE3, 0xE8, 0xED};
const QColor kOfflineFace{0xF4, 0xF6, 0xF8, 235};
const QColor kPressedFace{0xE4, 0xEE, 0xFA};

// The detail's parts ("Plan: NAME · verified 10:42:07") each start a line of their own, so that a
// narrow card never breaks a line just before a separator.
QString detailLines(const QString& detail) {
    // Works on a copy because replace() changes the string in place; "Plan: A · verified" becomes
    // "Plan: A\nverified". Only a dot with a space on each side is replaced.
    QString lines = detail;
    return lines.replace(QStringLiteral(" · "), QStringLiteral("\n"));
}

QFont captionFont() {
    // Absolute spacing adds one pixel between letters at any font size.
    QFont f = Theme::font(12, QFont::DemiBold);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 1.0);
    return f;
}
}  // namespace

PortButton::PortButton(QString badge, QWidget* parent)
    : QPushButton(parent), badge_(std::move(badge)) {
    setCursor(Qt::PointingHandCursor);
    // Expanding width with height-for-width, so a layout gives the card its full row and then asks
    // heightForWidth() how tall it must be.
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::TabFocus);  // a click does not move the focus
    setAutoDefault(true);          // Return presses it as Space does
}

void PortButton::setCaption(const QString& caption) {
    // Skipping equal values avoids a relayout when the screen sets the same caption again; a new
    // caption can wrap onto another line, hence updateGeometry().
    if (caption_ == caption)
        return;
    caption_ = caption;
    updateGeometry();
    update();
}

void PortButton::setDetail(const QString& detail) {
    if (detail_ == detail)
        return;
    detail_ = detail;
    updateGeometry();
    update();
}

void PortButton::setTone(ElementTone tone) {
    if (tone_ == tone)
        return;
    tone_ = tone;
    updateGeometry();  // the detail's font goes with the tone
    update();
}

PortButton::Look PortButton::look() const {
    Look k;
    // Only a disabled Plain card takes this offline look; a disabled card with any other tone
    // keeps that tone's colours. Its chevron colour stays unset, but the chevron is never drawn
    // while disabled.
    if (!isEnabled() && tone_ == ElementTone::Plain) {
        // An offline port, or one whose AM the screen does not show yet.
        k.face = kOfflineFace;
        k.edge = palette::kSeparator;
        k.lamp = palette::kOffline;
        k.badge = Qt::white;
        k.caption = k.title = k.detail = palette::kSecondaryText;
        return k;
    }
    // Shared by the three strong tones: the face darkens by 115 while pressed and the edge is
    // always the face darkened by 118. The badge on the white lamp takes the face colour, except
    // on kWorkingFace where it is darkened by 190.
    const auto coloured = [&](const QColor& face, const QColor& ink) {
        k.face = isDown() ? face.darker(115) : face;
        k.edge = face.darker(118);
        k.edgeWidth = 1.5;
        k.lamp = Qt::white;
        k.badge = face == kWorkingFace ? face.darker(190) : face;
        k.caption = ink;
        k.caption.setAlpha(215);
        k.title = k.detail = ink;
        k.chevron = ink;
        k.chevron.setAlpha(190);
    };
    // Each coloured case returns at once; Plain breaks out to the default look below.
    switch (tone_) {
        case ElementTone::Good:
            coloured(kGoodFace, Qt::white);
            return k;
        case ElementTone::Bad:
            coloured(kBadFace, Qt::white);
            return k;
        case ElementTone::Working:
            coloured(kWorkingFace, palette::kText);
            return k;
        case ElementTone::Muted:
            k.face = isDown() ? kMutedFace.darker(108) : kMutedFace;
            k.edge = palette::kSeparator;
            k.lamp = palette::kOnline;
            k.badge = Qt::white;
            k.caption = k.title = k.detail = palette::kSecondaryText;
            k.chevron = palette::kOffline;
            return k;
        case ElementTone::Plain:
            break;
    }
    k.face = isDown() ? kPressedFace : palette::kCard;
    k.edge = palette::kSeparator;
    k.lamp = palette::kOnline;
    k.badge = Qt::white;
    k.caption = palette::kOnline;
    k.title = palette::kText;
    k.detail = palette::kSecondaryText;
    k.chevron = palette::kOffline;
    return k;
}

QColor PortButton::faceColour() const {
    return look().face;
}

// The detail and the gap before it count only when detailHeight is positive. Caption 16, title 22,
// no detail: 16 + 4 + 22 = 42; with a 40-high detail: 42 + 4 + 40 = 86.
double PortButton::Layout::blockHeight() const {
    return captionHeight + kCaptionGap + titleHeight +
           (detailHeight > 0 ? kCaptionGap + detailHeight : 0);
}

PortButton::Layout PortButton::layoutFor(int width, int height) const {
    Layout l;
    // The card is inset 2 at the sides, 1 at the top and 5 at the bottom, which leaves room for
    // the shadow drawn 3 pixels lower.
    l.card = QRectF(0, 0, width, height).adjusted(2, 1, -2, -5);
    // The lamp grows a little with the text, not as much: the words need the room.
    const double lamp = kLampDiameter * std::min(Theme::textScale(), 1.25);
    l.lamp = QRectF(l.card.left() + 18, l.card.center().y() - lamp / 2, lamp, lamp);
    l.textLeft = l.lamp.right() + 18;
    // When enabled, 40 pixels are kept on the right for the chevron, whose tip sits 20 in from the
    // card's edge.
    l.textRight = l.card.right() - (isEnabled() ? 40 : 18);
    // Kept at least 1 so that a very narrow button never passes a zero or negative width to the
    // wrapping.
    const int textWidth = std::max(1, static_cast<int>(l.textRight - l.textLeft));
    l.caption = fitWholeWords(caption_, captionFont(), textWidth);
    l.title = fitWholeWords(text(), font(), textWidth);
    l.captionHeight = l.caption.height(textWidth);
    l.titleHeight = l.title.height(textWidth);
    // With an empty detail, detailHeight stays 0, so blockHeight() and paintEvent() leave it out.
    if (!detail_.isEmpty()) {
        l.detail = fitWholeWords(detailLines(detail_), detailFont(tone_), textWidth);
        l.detailHeight = l.detail.height(textWidth);
    }
    return l;
}

// Each of these rebuilds the whole layout at the present size and keeps one part of it.
WholeWordText PortButton::shownTitle() const {
    return layoutFor(width(), this->height()).title;
}

WholeWordText PortButton::shownCaption() const {
    return layoutFor(width(), this->height()).caption;
}

WholeWordText PortButton::shownDetail() const {
    return layoutFor(width(), this->height()).detail;
}

int PortButton::heightForWidth(int width) const {
    // The height passed in only moves the card and lamp vertically; text widths and lamp size do
    // not depend on it. A block of 86 gives 86 + 40 + 6 = 132; a lamp of 52 gives 62 + 40 + 6 =
    // 108, raised to 116.
    const Layout l = layoutFor(width, kMinHeight);
    const double block = l.blockHeight();
    const double lamp = l.lamp.height() + 10;
    return std::max(kMinHeight, static_cast<int>(std::max(block, lamp) + 2 * kVerticalPadding) + 6);
}

// The preferred size is measured at a 320-pixel width.
QSize PortButton::sizeHint() const {
    return {320, heightForWidth(320)};
}

QSize PortButton::minimumSizeHint() const {
    return {200, kMinHeight};
}

void PortButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool on = isEnabled();
    const Layout l = layoutFor(width(), height());
    const Look k = look();
    const QRectF& card = l.card;

    // Soft shadow under the card.
    p.setPen(Qt::NoPen);
    // The shadow is drawn fainter on a disabled card.
    p.setBrush(QColor(16, 46, 74, on ? 34 : 18));
    p.drawRoundedRect(card.translated(0, 3), kRadius, kRadius);

    p.setBrush(k.face);
    p.setPen(QPen(k.edge, k.edgeWidth));
    p.drawRoundedRect(card, kRadius, kRadius);
    // The ring appears only while focused and only when the theme says the keyboard is in use.
    if (hasFocus() && Theme::buttonFocusShown())
        Theme::drawFocusRing(p, card, kRadius);

    // The port's lamp with its number.
    QColor halo = k.lamp;
    // The halo is a translucent copy of the lamp colour, more opaque around a white lamp.
    halo.setAlpha(k.lamp == Qt::white ? 70 : 45);
    p.setPen(Qt::NoPen);
    p.setBrush(halo);
    p.drawEllipse(l.lamp.adjusted(-5, -5, 5, 5));
    p.setBrush(k.lamp);
    p.drawEllipse(l.lamp);
    p.setPen(k.badge);
    p.setFont(Theme::font(24, QFont::Bold));
    p.drawText(l.lamp, Qt::AlignCenter, badge_);

    // The state caption, then the title the screen set, as one block centred on the lamp.
    const double width = l.textRight - l.textLeft;
    const double block = l.blockHeight();
    // The text block is centred on the card's middle, the same height the lamp is centred on.
    const double top = card.center().y() - block / 2;
    p.setPen(k.caption);
    l.caption.draw(p, QRectF(l.textLeft, top, width, l.captionHeight),
                   Qt::AlignLeft | Qt::AlignTop);
    p.setPen(k.title);
    const double titleTop = top + l.captionHeight + kCaptionGap;
    l.title.draw(p, QRectF(l.textLeft, titleTop, width, l.titleHeight),
                 Qt::AlignLeft | Qt::AlignTop);
    if (l.detailHeight > 0) {
        p.setPen(k.detail);
        l.detail.draw(
            p, QRectF(l.textLeft, titleTop + l.titleHeight + kCaptionGap, width, l.detailHeight),
            Qt::AlignLeft | Qt::AlignTop);
    }

    // The chevron shows only on an enabled card, matching the 40-pixel margin layoutFor() keeps
    // for it.
    if (on) {
        // Chevron: this port opens its AM's screen.
        const QPointF tip(card.right() - 20, card.center().y());
        p.setPen(QPen(k.chevron, 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        QPainterPath chevron;
        chevron.moveTo(tip + QPointF(-7, -9));
        chevron.lineTo(tip);
        chevron.lineTo(tip + QPointF(-7, 9));
        p.drawPath(chevron);
    }
}

}  // namespace amfield
