/*
 * Covers its parent with a shaded layer and a centred panel showing the overlay's state. Every
 * text, mode and fraction is read from the shared ProgressOverlay on each call, and layout()
 * rebuilds the geometry from the widget's width and the text scale each time, so nothing is cached
 * between paints. A timer that runs for the widget's lifetime turns the spinner; in bar mode its
 * ticks still advance the angle but ask for no repaint. Presses and releases are accepted so they
 * never reach the widgets beneath.
 */
#include "apps/qt/ProgressHud.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "apps/qt/Theme.h"

namespace amfield {

namespace {
// Measures at the default text size; they scale with it.
constexpr double kPanelWidth = 230;
constexpr double kIndicatorSize = 40;
constexpr double kBarWidth = 150;
constexpr double kBarHeight = 10;
constexpr double kPadding = 24;
constexpr double kSideMargin = 16;
constexpr int kBurnItems = 7;
constexpr int kSpinStepMs = 40;  // 25 frames a second

QFont labelFont() {
    return Theme::font(15, QFont::DemiBold);
}
QFont detailFont() {
    return Theme::font(13);
}
QFont countFont() {
    return Theme::font(13, QFont::DemiBold);
}
// Empty text takes no height, so a missing label or detail leaves no gap; the tall rectangle lets
// word wrapping measure any number of lines.
double textHeight(const QFont& font, double width, const QString& text) {
    if (text.isEmpty())
        return 0;
    return QFontMetricsF(font)
        .boundingRect(QRectF(0, 0, width, 1e6), Qt::TextWordWrap | Qt::AlignHCenter, text)
        .height();
}
}  // namespace

ProgressHud::ProgressHud(std::shared_ptr<ProgressOverlay> overlay, QWidget* parent)
    : QWidget(parent), overlay_(std::move(overlay)) {
    setObjectName(QStringLiteral("progressOverlay"));
    // Together with accepting the mouse events below, this keeps presses from reaching the parent.
    setAttribute(Qt::WA_NoMousePropagation);
    setFocusPolicy(Qt::StrongFocus);
    spin_.setInterval(kSpinStepMs);
    connect(&spin_, &QTimer::timeout, this, [this] {
        // 30 degrees every 40 ms moves the leading spoke on by one of the twelve spokes per tick,
        // a full turn every 480 ms.
        angle_ = (angle_ + 30) % 360;
        // Only the panel is repainted, not the shaded layer around it.
        if (!showsBar())
            update(panelRect().toAlignedRect());
    });
    spin_.start();
}

QString ProgressHud::labelText() const {
    return QString::fromStdString(overlay_->labelText());
}

QString ProgressHud::detailText() const {
    return QString::fromStdString(overlay_->detailText());
}

bool ProgressHud::showsBar() const {
    return overlay_->mode() == ProgressOverlay::Mode::DeterminateHorizontalBar;
}

double ProgressHud::barFraction() const {
    // Progress outside 0 to 1 is clamped, so the bar never overflows or goes negative.
    return std::clamp(static_cast<double>(overlay_->progress()), 0.0, 1.0);
}

QString ProgressHud::countText(double fraction) {
    // Rounds to the nearest item: 0.5 × 7 = 3.5 becomes 4, shown as "4/7".
    const long done = std::lround(std::clamp(fraction, 0.0, 1.0) * kBurnItems);
    return QStringLiteral("%1/%2").arg(done).arg(kBurnItems);
}

QString ProgressHud::countText() const {
    return showsBar() ? countText(barFraction()) : QString();
}

ProgressHud::Layout ProgressHud::layout() const {
    const double scale = Theme::textScale();
    // Padding grows with the text scale up to 1.3 times, so at most 31.2.
    const double padding = kPadding * std::min(scale, 1.3);
    // With no text and no bar the panel holds only the spinner and narrows to 110 times the scale.
    const bool bare = labelText().isEmpty() && detailText().isEmpty() && !showsBar();
    // Capped by the widget less 16 on each side, but never below 120. At scale 1 in a 390-wide
    // widget: min(230, 358) = 230, leaving 198 for text.
    const double width = std::min(bare ? 110 * scale : kPanelWidth * scale,
                                  std::max(120.0, this->width() - 2 * kSideMargin));
    const double textWidth = width - 32;
    Layout l;
    double y = padding;
    if (showsBar()) {
        const QFontMetricsF fm(countFont());
        // Measured on "7/7" so the bar does not shift as the count changes.
        const double countWidth = fm.horizontalAdvance(countText(1.0)) + 2;
        // The bar gives way to the count: with 198 for text and a count 30 wide, min(150, 158) =
        // 150.
        const double barWidth = std::min(kBarWidth * scale, textWidth - countWidth - 10);
        const double rowHeight = std::max(kBarHeight, fm.height());
        // Bar, 10-pixel gap and count are centred together in the panel.
        const double left = (width - barWidth - 10 - countWidth) / 2;
        // The bar is centred vertically in a row as tall as the taller of the bar and the count's
        // font.
        l.indicator = QRectF(left, y + (rowHeight - kBarHeight) / 2, barWidth, kBarHeight);
        l.count = QRectF(left + barWidth + 10, y, countWidth, rowHeight);
        y += rowHeight;
    } else {
        const double size = kIndicatorSize * std::min(scale, 1.3);
        l.indicator = QRectF((width - size) / 2, y, size, size);
        y += size;
    }
    if (!labelText().isEmpty()) {
        // The label sits 14 pixels below the indicator; the detail follows 6 below the label.
        y += 14;
        const double h = textHeight(labelFont(), textWidth, labelText());
        // A left edge of 16 and a text width of the panel less 32 give equal 16-pixel margins.
        l.label = QRectF(16, y, textWidth, h);
        y += h;
    }
    if (!detailText().isEmpty()) {
        y += 6;
        const double h = textHeight(detailFont(), textWidth, detailText());
        l.detail = QRectF(16, y, textWidth, h);
        y += h;
    }
    y += padding;
    // Everything above is in panel coordinates and y is now the panel's full height; the panel is
    // centred in the widget and every part moved with it.
    const QPointF origin((this->width() - width) / 2, (height() - y) / 2);
    l.panel = QRectF(origin, QSizeF(width, y));
    for (QRectF* r : {&l.indicator, &l.count, &l.label, &l.detail})
        r->translate(origin);
    return l;
}

QRectF ProgressHud::panelRect() const {
    return layout().panel;
}

void ProgressHud::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The view beneath is always shaded so that it reads as unavailable; dimBackground darkens
    // it towards the edges as well.
    if (overlay_->dimBackground()) {
        // The shade runs from alpha 70 at the centre to 150 at three quarters of the larger side.
        QRadialGradient g(rect().center(), std::max(width(), height()) * 0.75);
        g.setColorAt(0, QColor(8, 20, 34, 70));
        g.setColorAt(1, QColor(8, 20, 34, 150));
        p.fillRect(rect(), g);
    } else {
        p.fillRect(rect(), QColor(8, 20, 34, 60));
    }
    const Layout l = layout();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(16, 30, 46, 232));
    p.drawRoundedRect(l.panel, 16, 16);

    if (showsBar()) {
        const QRectF& bar = l.indicator;
        p.setPen(QPen(QColor(255, 255, 255, 200), 1.2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(bar, kBarHeight / 2, kBarHeight / 2);
        // The fill sits 2 pixels inside the outline; a fraction of zero draws no fill, and any
        // positive one draws at least 6 wide so a rounded stub shows.
        const double fill = (bar.width() - 4) * barFraction();
        if (fill > 0) {
            p.setPen(Qt::NoPen);
            p.setBrush(Qt::white);
            p.drawRoundedRect(
                QRectF(bar.left() + 2, bar.top() + 2, std::max(fill, 6.0), bar.height() - 4),
                (bar.height() - 4) / 2, (bar.height() - 4) / 2);
        }
        p.setPen(Qt::white);
        p.setFont(countFont());
        p.drawText(l.count, Qt::AlignLeft | Qt::AlignVCenter, countText());
    } else {
        // Twelve spokes fading behind the leading one.
        const double size = l.indicator.width();
        for (int i = 0; i < 12; ++i) {
            p.save();
            p.translate(l.indicator.center());
            // Spoke i trails the leading one by i × 30 degrees and fades by 18 per step, from 255
            // down to 57 for the last.
            p.rotate(angle_ - i * 30);
            QColor spoke(255, 255, 255, 255 - i * 18);
            p.setPen(QPen(spoke, 3.6, Qt::SolidLine, Qt::RoundCap));
            // Each spoke runs from 26% to 48% of the indicator's size out from its centre.
            p.drawLine(QPointF(0, -size * 0.26), QPointF(0, -size * 0.48));
            p.restore();
        }
    }
    if (!labelText().isEmpty()) {
        p.setPen(Qt::white);
        p.setFont(labelFont());
        p.drawText(l.label, Qt::TextWordWrap | Qt::AlignHCenter | Qt::AlignTop, labelText());
    }
    if (!detailText().isEmpty()) {
        p.setPen(QColor(255, 255, 255, 200));
        p.setFont(detailFont());
        p.drawText(l.detail, Qt::TextWordWrap | Qt::AlignHCenter | Qt::AlignTop, detailText());
    }
}

void ProgressHud::mousePressEvent(QMouseEvent* event) {
    event->accept();  // the view beneath gets no touch while the overlay is up
}

void ProgressHud::mouseReleaseEvent(QMouseEvent* event) {
    // Releases are accepted as well, so no widget beneath sees half of a click.
    event->accept();
}

}  // namespace amfield
