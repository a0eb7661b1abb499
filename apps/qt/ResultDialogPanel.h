// The result dialog as a modal panel. Its content view follows ResultDialogGeometry: a 280-wide
// view holding the title label (18 points, centred, at 0,10 280x40) and the message label
// (17 points, left-aligned, at 10,60, 260 wide, as tall as the text needs in a width of 240),
// the view being 10 taller than the message label's bottom. The buttons ("OK") close it.
// Those are its measures at the default text size; a larger size scales them all, as far as the
// window's width allows (the message then grows taller instead). Title and message are plain
// text: a label from the box that holds markup shows it literally, and every line break stays.
#pragma once

#include <memory>

#include "apps/qt/ModalPanel.h"
#include "ui/Overlays.h"

class QLabel;

namespace amfield {

class ResultDialogPanel : public ModalPanel {
    Q_OBJECT
public:
    ResultDialogPanel(std::shared_ptr<ResultDialogView> dialog, QWidget* parent);

    const std::shared_ptr<ResultDialogView>& dialog() const { return dialog_; }
    QLabel* titleLabel() const { return title_; }
    QLabel* messageLabel() const { return message_; }
    QWidget* contentView() const { return content_; }

    // The height that `message` needs in `font` in the layout width `layoutWidth`.
    static int messageTextHeight(const QString& message, const QFont& font, int layoutWidth);

private:
    std::shared_ptr<ResultDialogView> dialog_;
    QWidget* content_;
    QLabel* title_;
    QLabel* message_;
};

}  // namespace amfield
