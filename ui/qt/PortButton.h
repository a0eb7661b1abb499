// A port of the burner box on the AM state screen: a large card button showing the port's lamp
// (green when its AM is online and known), its title text and a chevron when it can be opened.
// text() is the title the screen logic set.
#pragma once

#include <QPushButton>

namespace amfield {

class PortButton : public QPushButton {
    Q_OBJECT
public:
    PortButton(int port, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int port_;
};

}  // namespace amfield
