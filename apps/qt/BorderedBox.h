// A rounded white box around a text editor, drawing the border that the element asks for
// (colour, width in points, corner radius) with antialiasing, so that thin borders such as 0.6
// keep their weight instead of being rounded to a whole pixel. While the editor has the keyboard
// focus the box shows the focus ring.
#pragma once

#include <QColor>
#include <QWidget>

namespace amfield {

class BorderedBox : public QWidget {
    Q_OBJECT
public:
    explicit BorderedBox(QWidget* inner, QWidget* parent = nullptr);
    QWidget* inner() const { return inner_; }

    // `width` 0 draws no border.
    void setBorder(const QColor& colour, double width, double cornerRadius);
    QColor borderColour() const { return colour_; }
    double borderWidth() const { return width_; }
    double cornerRadius() const { return radius_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* inner_;
    QColor colour_;
    double width_ = 0;
    double radius_ = 0;
};

}  // namespace amfield
