// A table row with its title on the left and the disclosure chevron on the right; rows of one
// group share a white card and are separated by hairlines. The first line of the text is the
// title; further lines are drawn smaller beneath it. Lines wrap at spaces only, and the row grows
// to hold them. A disabled row is greyed and has no chevron. Takes the keyboard focus (a ring while
// the keyboard is in use); Return or Space selects it.
#pragma once

#include <QAbstractButton>

#include "apps/qt/WholeWords.h"

namespace amfield {

class DisclosureRow : public QAbstractButton {
    Q_OBJECT
public:
    explicit DisclosureRow(QWidget* parent = nullptr);

    void setSeparatorBelow(bool separator);
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    // What is drawn at the row's present width: the title (its first line) and the lines below,
    // and the width they wrap at.
    WholeWordText shownTitle() const;
    WholeWordText shownDetail() const;
    int textWidth() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    struct Layout;
    Layout layoutFor(int width) const;

    bool separator_ = false;
};

}  // namespace amfield
