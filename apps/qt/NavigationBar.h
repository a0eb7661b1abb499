// The bar at the top of the navigation view: the screen's title in the middle, the standard back
// control on the left when the screen is not the root, and the screen's right-hand button.
#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

namespace amfield {

class NavigationBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 56;

    explicit NavigationBar(QWidget* parent = nullptr);

    // `backTitle` empty hides the back control; `rightTitle` empty hides the right button.
    void setContent(const QString& title, const QString& backTitle, const QString& rightTitle);
    QString title() const;
    QPushButton* backButton() const { return back_; }
    QPushButton* rightButton() const { return right_; }
    void applyFonts();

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
};

}  // namespace amfield
