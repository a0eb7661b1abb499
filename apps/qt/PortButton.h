// A port of the burner box: a large card button showing the port's lamp with its badge (the port
// number; green when the card can be opened), the state caption and title text the screen logic
// set, the detail line under them, and a chevron when it can be opened. Caption and title wrap only
// between words: a long ESN shrinks, and is elided in its middle only when even that is not enough
// (the AM's own page shows it whole). The card's colour follows its tone, so that a site's state
// reads at arm's length: a white card when there is nothing to tell, amber while its AM is being
// worked on, green when done, red when it failed, grey when the AM is left alone, also while the
// card cannot be opened yet (the screen enables it at the box's next report); the detail line (the
// AM's state in the site plan) is drawn larger and bolder than the rest, each of its parts
// ("A · B") on a line of its own. Takes the keyboard
// focus (a ring while the keyboard is in use); Return or Space presses it.
#pragma once

#include <QPushButton>

#include "apps/qt/WholeWords.h"
#include "ui/ScreenModel.h"

namespace amfield {

class PortButton : public QPushButton {
    Q_OBJECT
public:
    PortButton(QString badge, QWidget* parent = nullptr);
    void setCaption(const QString& caption);
    QString caption() const { return caption_; }
    // A line under the title (the site plan's name for the AM); empty: none.
    void setDetail(const QString& detail);
    QString detail() const { return detail_; }
    void setTone(ElementTone tone);
    ElementTone tone() const { return tone_; }
    // The card's face as it is drawn now (tone, enabled, pressed).
    QColor faceColour() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

    // What is drawn at the button's present width: the title's font (maybe shrunk) and text.
    WholeWordText shownTitle() const;
    WholeWordText shownCaption() const;
    WholeWordText shownDetail() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Layout {
        QRectF card, lamp;
        double textLeft = 0, textRight = 0;
        WholeWordText caption, title, detail;
        double captionHeight = 0, titleHeight = 0, detailHeight = 0;
        // Caption, title and detail with the gaps between them.
        double blockHeight() const;
    };
    Layout layoutFor(int width, int height) const;
    // The colours of the card as drawn now.
    struct Look {
        QColor face, edge, lamp, badge, caption, title, detail, chevron;
        double edgeWidth = 1;
    };
    Look look() const;

    QString badge_;
    QString caption_;
    QString detail_;
    ElementTone tone_ = ElementTone::Plain;
};

}  // namespace amfield
