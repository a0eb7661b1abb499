// A port of the burner box: a large card button showing the port's lamp with its badge (the port
// number; green when the card can be opened), the state caption and title text the screen logic
// set, and a chevron when it can be opened.
#pragma once

#include <QPushButton>

namespace amfield {

class PortButton : public QPushButton {
    Q_OBJECT
public:
    PortButton(QString badge, QWidget* parent = nullptr);
    void setCaption(const QString& caption);
    QString caption() const { return caption_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString badge_;
    QString caption_;
};

}  // namespace amfield
