// The progress overlay drawn over the whole navigation view: the view beneath dimmed, a dark
// rounded panel in the middle with a spinning indicator (default mode) or a horizontal progress
// bar (bar mode) with the count it stands for ("3/7": the burn's seven items), the label text and,
// under it, the detail text (the page being read). While shown it takes every touch. Draws the
// overlay's current state; ProgressOverlay::onChange asks for a redraw. Scales with the text size.
#pragma once

#include <QTimer>
#include <QWidget>
#include <memory>

#include "ui/Overlays.h"

namespace amfield {

class ProgressHud : public QWidget {
    Q_OBJECT
public:
    ProgressHud(std::shared_ptr<ProgressOverlay> overlay, QWidget* parent);

    const std::shared_ptr<ProgressOverlay>& overlay() const { return overlay_; }
    // The panel's rectangle in this widget (for tests and screenshots).
    QRectF panelRect() const;
    // What is shown now: the label and, in bar mode, the fraction drawn.
    QString labelText() const;
    QString detailText() const;
    bool showsBar() const;
    double barFraction() const;
    // "n/7" beside the bar: how many of the burn's seven items the bar stands for.
    QString countText() const;
    static QString countText(double fraction);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    struct Layout {
        QRectF panel, indicator, count, label, detail;
    };
    Layout layout() const;

    std::shared_ptr<ProgressOverlay> overlay_;
    QTimer spin_;
    int angle_ = 0;
};

}  // namespace amfield
