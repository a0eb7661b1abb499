/*
 * A pressable row whose text is split at its first newline into a title and a smaller detail, each
 * wrapped at whole words. layoutFor works out both wraps and the row's height for a width, and
 * heightForWidth, sizeHint and paintEvent all use it, so the drawn text and the height agree.
 * Return activates the row like Space. Painting adds a pressed tint, a chevron when enabled, an
 * optional separator and a focus ring.
 */
#include "apps/qt/DisclosureRow.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

#include "apps/qt/Theme.h"
#include "apps/qt/WholeWords.h"

namespace amfield {
namespace {
constexpr int kLeft = 18;
constexpr int kRight = 44;  // room for the chevron
constexpr int kVerticalPadding = 13;
constexpr int kLineGap = 3;
constexpr int kMinHeight = 54;
}  // namespace

struct DisclosureRow::Layout {
    WholeWordText title, detail;
    int titleHeight = 0, detailHeight = 0;
    // Example: title 20 and detail 16 give 20+3+16+26 = 65; a lone title of 20 gives 46, raised to
    // 54.
    int height() const {
        return std::max(kMinHeight, titleHeight + (detailHeight ? kLineGap + detailHeight : 0) +
                                        2 * kVerticalPadding);
    }
};

DisclosureRow::Layout DisclosureRow::layoutFor(int width) const {
    Layout l;
    // Never below 1: a width of 300 wraps at 300-18-44 = 238.
    const int wrapWidth = std::max(1, width - kLeft - kRight);
    const QString all = text();
    const auto firstBreak = all.indexOf(QLatin1Char('\n'));
    l.title = fitWholeWords(firstBreak < 0 ? all : all.left(firstBreak), font(), wrapWidth);
    l.titleHeight = l.title.height(wrapWidth);
    if (firstBreak >= 0) {
        QFont small = font();
        // The detail is at 80%: a 15-pixel font gives 12 (integer division); point-size fonts
        // scale by 0.8.
        if (font().pixelSize() > 0)
            small.setPixelSize(std::max(1, font().pixelSize() * 4 / 5));
        else
            small.setPointSizeF(font().pointSizeF() * 0.8);
        l.detail = fitWholeWords(all.mid(firstBreak + 1), small, wrapWidth);
        l.detailHeight = l.detail.height(wrapWidth);
    }
    return l;
}

WholeWordText DisclosureRow::shownTitle() const {
    return layoutFor(width()).title;
}

WholeWordText DisclosureRow::shownDetail() const {
    return layoutFor(width()).detail;
}

int DisclosureRow::textWidth() const {
    return std::max(1, width() - kLeft - kRight);
}

int DisclosureRow::heightForWidth(int width) const {
    return layoutFor(width).height();
}

DisclosureRow::DisclosureRow(QWidget* parent) : QAbstractButton(parent) {
    setCursor(Qt::PointingHandCursor);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setFocusPolicy(Qt::TabFocus);  // a click does not move the focus
}

void DisclosureRow::keyPressEvent(QKeyEvent* event) {
    // Return selects the row as Space does.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        event->modifiers() == Qt::NoModifier) {
        animateClick();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void DisclosureRow::setSeparatorBelow(bool separator) {
    separator_ = separator;
    update();
}

QSize DisclosureRow::sizeHint() const {
    // Before the first layout the width is 0, so the height is taken at 300.
    return {300, heightForWidth(width() > 0 ? width() : 300)};
}

void DisclosureRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (isDown())
        p.fillRect(rect(), QColor(0xE4, 0xEE, 0xFA));
    const Layout l = layoutFor(width());
    const int wrapWidth = textWidth();
    // The text block is centred vertically: a 54-high row with a 20-high title starts at (54-20)/2
    // = 17.
    const double top = (height() - (l.height() - 2 * kVerticalPadding)) / 2.0;
    p.setPen(isEnabled() ? palette::kText : palette::kSecondaryText);
    l.title.draw(p, QRectF(kLeft, top, wrapWidth, l.titleHeight), Qt::AlignLeft | Qt::AlignTop);
    if (l.detailHeight) {
        p.setPen(palette::kSecondaryText);
        l.detail.draw(p, QRectF(kLeft, top + l.titleHeight + kLineGap, wrapWidth, l.detailHeight),
                      Qt::AlignLeft | Qt::AlignTop);
    }

    if (isEnabled()) {
        // The chevron's tip sits 20 from the right edge, inside kRight's room.
        const QPointF tip(width() - 20, height() / 2.0);
        p.setPen(QPen(palette::kOffline, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        QPainterPath chevron;
        chevron.moveTo(tip + QPointF(-6, -7.5));
        chevron.lineTo(tip);
        chevron.lineTo(tip + QPointF(-6, 7.5));
        p.drawPath(chevron);
    }

    if (separator_) {
        p.setPen(QPen(palette::kSeparator, 1));
        // Starts at the text's left edge; the half pixel keeps the 1-wide line on one pixel row.
        p.drawLine(QPointF(18, height() - 0.5), QPointF(width(), height() - 0.5));
    }
    // The ring shows only while the keyboard is in use.
    if (hasFocus() && Theme::buttonFocusShown())
        Theme::drawFocusRing(p, QRectF(rect()).adjusted(2, 2, -2, -2), 10);
}

}  // namespace amfield
