#include "apps/qt/PortButton.h"

#include <QPainter>
#include <QPainterPath>

#include "apps/qt/Theme.h"

namespace amfield {

namespace {
constexpr int kMinHeight = 116;
constexpr int kRadius = 18;
constexpr int kLampDiameter = 52;
}  // namespace

PortButton::PortButton(QString badge, QWidget* parent)
    : QPushButton(parent), badge_(std::move(badge)) {
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setAttribute(Qt::WA_Hover);
}

void PortButton::setCaption(const QString& caption) {
    if (caption_ == caption)
        return;
    caption_ = caption;
    update();
}

QSize PortButton::sizeHint() const {
    return {320, std::max(kMinHeight, fontMetrics().height() * 2 + 64)};
}

QSize PortButton::minimumSizeHint() const {
    return {200, kMinHeight};
}

void PortButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool on = isEnabled();
    const QRectF card = QRectF(rect()).adjusted(2, 1, -2, -5);

    // Soft shadow under the card.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(16, 46, 74, on ? 34 : 18));
    p.drawRoundedRect(card.translated(0, 3), kRadius, kRadius);

    QColor face = on ? palette::kCard : QColor(0xF4, 0xF6, 0xF8, 235);
    if (on && isDown())
        face = QColor(0xE4, 0xEE, 0xFA);
    p.setBrush(face);
    p.setPen(QPen(hasFocus() ? palette::kAccent : palette::kSeparator, hasFocus() ? 2 : 1));
    p.drawRoundedRect(card, kRadius, kRadius);

    // The port's lamp with its number.
    const QColor lamp = on ? palette::kOnline : palette::kOffline;
    const QRectF lampRect(card.left() + 18, card.center().y() - kLampDiameter / 2.0, kLampDiameter,
                          kLampDiameter);
    QColor halo = lamp;
    halo.setAlpha(45);
    p.setPen(Qt::NoPen);
    p.setBrush(halo);
    p.drawEllipse(lampRect.adjusted(-5, -5, 5, 5));
    p.setBrush(lamp);
    p.drawEllipse(lampRect);
    p.setPen(Qt::white);
    p.setFont(Theme::font(24, QFont::Bold));
    p.drawText(lampRect, Qt::AlignCenter, badge_);

    // Status caption, then the title the screen set.
    const double textLeft = lampRect.right() + 18;
    const double textRight = card.right() - (on ? 40 : 18);
    QFont caption = Theme::font(12, QFont::DemiBold);
    caption.setLetterSpacing(QFont::AbsoluteSpacing, 1.0);
    p.setFont(caption);
    p.setPen(on ? palette::kOnline : palette::kOffline);
    const QString& status = caption_;
    const int captionHeight = QFontMetrics(caption).height();

    p.setFont(font());
    const QRectF textArea(textLeft, 0, textRight - textLeft, 1000);
    const QRectF needed = p.boundingRect(textArea, Qt::TextWrapAnywhere | Qt::AlignLeft, text());
    const double blockHeight = captionHeight + 4 + needed.height();
    const double top = card.center().y() - blockHeight / 2;

    p.setFont(caption);
    p.drawText(QRectF(textLeft, top, textRight - textLeft, captionHeight), Qt::AlignLeft, status);
    p.setFont(font());
    p.setPen(on ? palette::kText : palette::kSecondaryText);
    p.drawText(QRectF(textLeft, top + captionHeight + 4, textRight - textLeft, needed.height()),
               Qt::TextWrapAnywhere | Qt::AlignLeft, text());

    if (on) {
        // Chevron: this port opens its AM's screen.
        const QPointF tip(card.right() - 20, card.center().y());
        p.setPen(QPen(palette::kOffline, 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        QPainterPath chevron;
        chevron.moveTo(tip + QPointF(-7, -9));
        chevron.lineTo(tip);
        chevron.lineTo(tip + QPointF(-7, 9));
        p.drawPath(chevron);
    }
}

}  // namespace amfield
