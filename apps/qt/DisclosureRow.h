// A table row with its title on the left and the disclosure chevron on the right; rows of one
// group share a white card and are separated by hairlines. Takes the keyboard focus (a ring while
// the keyboard is in use); Return or Space selects it.
#pragma once

#include <QAbstractButton>

namespace amfield {

class DisclosureRow : public QAbstractButton {
    Q_OBJECT
public:
    explicit DisclosureRow(QWidget* parent = nullptr);

    void setSeparatorBelow(bool separator);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool separator_ = false;
};

}  // namespace amfield
