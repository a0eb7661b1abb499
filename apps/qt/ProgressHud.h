// The progress overlay drawn over the whole navigation view: the view beneath dimmed, a dark
// rounded panel in the middle with a spinning indicator (default mode) or a horizontal progress
// bar (bar mode), and the label text. While shown it takes every touch. Draws the overlay's
// current state; ProgressOverlay::onChange asks for a redraw.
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
    bool showsBar() const;
    double barFraction() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::shared_ptr<ProgressOverlay> overlay_;
    QTimer spin_;
    int angle_ = 0;
};

}  // namespace amfield
