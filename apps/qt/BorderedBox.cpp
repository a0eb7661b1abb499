#include "apps/qt/BorderedBox.h"

#include <QPainter>
#include <QVBoxLayout>

#include "apps/qt/Theme.h"

namespace amfield {

BorderedBox::BorderedBox(QWidget* inner, QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 3, 4, 3);
    layout->addWidget(inner);
}

void BorderedBox::setBorder(const QColor& colour, double width, double cornerRadius) {
    colour_ = colour;
    width_ = width;
    radius_ = cornerRadius;
    update();
}

void BorderedBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double inset = std::max(width_, 0.5) / 2;
    const QRectF box = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    p.setBrush(palette::kCard);
    if (width_ > 0)
        p.setPen(QPen(colour_, width_));
    else
        p.setPen(Qt::NoPen);
    p.drawRoundedRect(box, radius_, radius_);
}

}  // namespace amfield
