// The bar at the top of the navigation view: the screen's title in the middle, the standard back
// control on the left when the screen is not the root, and the screen's right-hand button. Both
// buttons take the keyboard focus (Tab) and press with Return or Space. The buttons are always
// drawn whole; the title is elided into the room they leave.
#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

namespace amfield {

class NavigationBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMinimumHeight = 56;

    explicit NavigationBar(QWidget* parent = nullptr);

    // `backTitle` (the previous screen's title) empty hides the back control; the control reads
    // "‹ " and that title, or "‹ Back" when it is long. `rightTitle` empty hides the right button.
    void setContent(const QString& title, const QString& backTitle, const QString& rightTitle);
    // "Back" in the operator's language.
    void setBackWord(const QString& word) {
        backWord_ = word;
        relayout();
    }
    QString title() const;
    // The title as drawn (elided when the bar is narrow).
    QString shownTitle() const;
    QLabel* titleLabel() const { return title_; }
    QPushButton* backButton() const { return back_; }
    QPushButton* rightButton() const { return right_; }
    void applyFonts();
    // Draws the focus ring on a focused button, or not (Theme::buttonFocusShown).
    void showFocus(bool shown);

signals:
    void backPressed();
    void rightPressed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void relayout();

    QLabel* title_;
    QPushButton* back_;
    QPushButton* right_;
    QString fullTitle_;
    QString backTitle_;
    QString backWord_ = QStringLiteral("Back");
};

}  // namespace amfield
