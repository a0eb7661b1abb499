// A modal panel drawn inside the application window (a handheld has no window manager): the
// window dimmed, a white card in the middle with a body and a row of buttons under it. The body
// scrolls when the card would be taller than the window. Subclasses fill the body and buttons.
// The card grows with the text size as far as the window's width allows. It sits in the middle,
// unless that would cover the rectangle it is asked to avoid (the field an alert is about): then
// below it or above it, where it fits.
#pragma once

#include <QWidget>
#include <functional>
#include <vector>

class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace amfield {

class ModalPanel : public QWidget {
    Q_OBJECT
public:
    // `cardWidth` in pixels; the body is laid out at that width.
    ModalPanel(int cardWidth, QWidget* parent);

    // `baseWidth` (at the default text size) scaled by the text size, narrowed to fit `parent`.
    static int cardWidthFor(double baseWidth, const QWidget* parent);

    // In this panel's coordinates (the window's); a null rectangle avoids nothing.
    void setAvoidRect(const QRect& rect);
    // False when the card could be placed clear of the rectangle to avoid.
    bool coversAvoidRect() const;

    const std::vector<QPushButton*>& buttons() const { return buttons_; }
    QWidget* card() const { return card_; }
    // Return presses the bold button (the cancel button of a choice, so that a stray Return never
    // confirms), Escape the first (the cancel button).
    void activateDefault();
    void activateCancel();

signals:
    // A button was pressed (index in button order); the panel has closed itself.
    void buttonClicked(int index);

protected:
    // The body goes above the buttons; call once from the subclass constructor.
    void setBody(QWidget* body);
    // Buttons side by side when there are two, one above the other otherwise.
    // `bold` marks the buttons drawn in the bold weight.
    void setButtons(const std::vector<QString>& titles, const std::vector<bool>& bold);

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void relayout();

    int cardWidth_;
    QWidget* card_;
    QVBoxLayout* cardLayout_;
    QScrollArea* scroll_;
    QWidget* body_ = nullptr;
    QWidget* buttonRow_ = nullptr;
    std::vector<QPushButton*> buttons_;
    std::size_t defaultButton_ = 0;
    QRect avoid_;
};

}  // namespace amfield
