#include "apps/qt/ProgressHud.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

#include "apps/qt/Theme.h"

namespace amfield {

namespace {
constexpr double kPanelWidth = 230;
constexpr double kIndicatorSize = 40;
constexpr double kBarWidth = 180;
constexpr double kBarHeight = 10;
constexpr int kSpinStepMs = 40;  // 25 frames a second
}  // namespace

ProgressHud::ProgressHud(std::shared_ptr<ProgressOverlay> overlay, QWidget* parent)
    : QWidget(parent), overlay_(std::move(overlay)) {
    setObjectName(QStringLiteral("progressOverlay"));
    setAttribute(Qt::WA_NoMousePropagation);
    setFocusPolicy(Qt::StrongFocus);
    spin_.setInterval(kSpinStepMs);
    connect(&spin_, &QTimer::timeout, this, [this] {
        angle_ = (angle_ + 30) % 360;
        if (!showsBar())
            update(panelRect().toAlignedRect());
    });
    spin_.start();
}

QString ProgressHud::labelText() const {
    return QString::fromStdString(overlay_->labelText());
}

bool ProgressHud::showsBar() const {
    return overlay_->mode() == ProgressOverlay::Mode::DeterminateHorizontalBar;
}

double ProgressHud::barFraction() const {
    return std::clamp(static_cast<double>(overlay_->progress()), 0.0, 1.0);
}

QRectF ProgressHud::panelRect() const {
    const QFontMetrics fm(Theme::font(15, QFont::DemiBold));
    const QRect text = fm.boundingRect(QRect(0, 0, static_cast<int>(kPanelWidth) - 32, 1000),
                                       Qt::TextWordWrap | Qt::AlignCenter, labelText());
    const double indicator = showsBar() ? kBarHeight + 8 : kIndicatorSize;
    const double h = 24 + indicator + (labelText().isEmpty() ? 0 : 16 + text.height()) + 24;
    const double w = labelText().isEmpty() && !showsBar() ? 110 : kPanelWidth;
    return {(width() - w) / 2, (height() - h) / 2, w, h};
}

void ProgressHud::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The view beneath is always shaded so that it reads as unavailable; dimBackground darkens
    // it towards the edges as well.
    if (overlay_->dimBackground()) {
        QRadialGradient g(rect().center(), std::max(width(), height()) * 0.75);
        g.setColorAt(0, QColor(8, 20, 34, 70));
        g.setColorAt(1, QColor(8, 20, 34, 150));
        p.fillRect(rect(), g);
    } else {
        p.fillRect(rect(), QColor(8, 20, 34, 60));
    }
    const QRectF panel = panelRect();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(16, 30, 46, 232));
    p.drawRoundedRect(panel, 16, 16);

    const double top = panel.top() + 24;
    if (showsBar()) {
        const QRectF bar(panel.center().x() - kBarWidth / 2, top + 4, kBarWidth, kBarHeight);
        p.setPen(QPen(QColor(255, 255, 255, 200), 1.2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(bar, kBarHeight / 2, kBarHeight / 2);
        const double fill = (bar.width() - 4) * barFraction();
        if (fill > 0) {
            p.setPen(Qt::NoPen);
            p.setBrush(Qt::white);
            p.drawRoundedRect(
                QRectF(bar.left() + 2, bar.top() + 2, std::max(fill, 6.0), bar.height() - 4),
                (bar.height() - 4) / 2, (bar.height() - 4) / 2);
        }
    } else {
        // Twelve spokes fading behind the leading one.
        const QPointF c(panel.center().x(), top + kIndicatorSize / 2);
        for (int i = 0; i < 12; ++i) {
            p.save();
            p.translate(c);
            p.rotate(angle_ - i * 30);
            QColor spoke(255, 255, 255, 255 - i * 18);
            p.setPen(QPen(spoke, 3.6, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(0, -kIndicatorSize * 0.26), QPointF(0, -kIndicatorSize * 0.48));
            p.restore();
        }
    }
    if (!labelText().isEmpty()) {
        p.setPen(Qt::white);
        p.setFont(Theme::font(15, QFont::DemiBold));
        const double textTop = top + (showsBar() ? kBarHeight + 8 : kIndicatorSize) + 16;
        p.drawText(
            QRectF(panel.left() + 16, textTop, panel.width() - 32, panel.bottom() - 24 - textTop),
            Qt::TextWordWrap | Qt::AlignHCenter | Qt::AlignTop, labelText());
    }
}

void ProgressHud::mousePressEvent(QMouseEvent* event) {
    event->accept();  // the view beneath gets no touch while the overlay is up
}

void ProgressHud::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
}

}  // namespace amfield
