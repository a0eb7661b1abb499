#include "apps/qt/DisclosureRow.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

#include "apps/qt/Theme.h"

namespace amfield {

DisclosureRow::DisclosureRow(QWidget* parent) : QAbstractButton(parent) {
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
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
    return {300, std::max(54, fontMetrics().height() + 26)};
}

void DisclosureRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (isDown())
        p.fillRect(rect(), QColor(0xE4, 0xEE, 0xFA));
    p.setFont(font());
    p.setPen(palette::kText);
    p.drawText(rect().adjusted(18, 0, -44, 0), Qt::AlignVCenter | Qt::AlignLeft, text());

    const QPointF tip(width() - 20, height() / 2.0);
    p.setPen(QPen(palette::kOffline, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QPainterPath chevron;
    chevron.moveTo(tip + QPointF(-6, -7.5));
    chevron.lineTo(tip);
    chevron.lineTo(tip + QPointF(-6, 7.5));
    p.drawPath(chevron);

    if (separator_) {
        p.setPen(QPen(palette::kSeparator, 1));
        p.drawLine(QPointF(18, height() - 0.5), QPointF(width(), height() - 0.5));
    }
    if (hasFocus() && Theme::buttonFocusShown())
        Theme::drawFocusRing(p, QRectF(rect()).adjusted(2, 2, -2, -2), 10);
}

}  // namespace amfield
