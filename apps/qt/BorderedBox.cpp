/*
 * Wraps one editor in a padded layout and paints the card and border behind it; it filters the
 * editor's focus changes so the box is repainted, drawing or dropping the ring.
 */
#include "apps/qt/BorderedBox.h"

#include <QEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>

#include "apps/qt/Theme.h"

namespace amfield {

BorderedBox::BorderedBox(QWidget* inner, QWidget* parent) : QWidget(parent), inner_(inner) {
    auto* layout = new QVBoxLayout(this);
    // The margins leave room between the editor and the border and ring.
    layout->setContentsMargins(5, 4, 5, 4);
    layout->addWidget(inner);
    inner->installEventFilter(this);
}

bool BorderedBox::eventFilter(QObject* watched, QEvent* event) {
    if (watched == inner_ &&
        (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        update();
    return QWidget::eventFilter(watched, event);
}

void BorderedBox::setBorder(const QColor& colour, double width, double cornerRadius) {
    // An unchanged border skips the repaint.
    if (colour_ == colour && width_ == width && radius_ == cornerRadius)
        return;
    colour_ = colour;
    width_ = width;
    radius_ = cornerRadius;
    update();
}

void BorderedBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Insets by half the pen so the stroke lies inside the widget: width 0.6 gives 0.3; a zero
    // width still gives 0.25.
    const double inset = std::max(width_, 0.5) / 2;
    const QRectF box = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    p.setBrush(palette::kCard);
    if (width_ > 0)
        p.setPen(QPen(colour_, width_));
    else
        p.setPen(Qt::NoPen);
    p.drawRoundedRect(box, radius_, radius_);
    if (inner_->hasFocus())
        Theme::drawFocusRing(p, QRectF(rect()), std::max(radius_, 4.0));
}

}  // namespace amfield
