// An alert drawn as a modal panel: title, message and its buttons (the cancel button first).
// Pressing a button closes the panel; the answer reaches the alert later, on the main queue.
// Title and message are plain text: whatever they hold is shown literally.
#pragma once

#include <memory>

#include "apps/qt/ModalPanel.h"
#include "ui/Overlays.h"

class QLabel;

namespace amfield {

class AlertPanel : public ModalPanel {
    Q_OBJECT
public:
    static constexpr int kWidth = 280;  // at the default text size

    AlertPanel(std::shared_ptr<AlertView> alert, QWidget* parent);
    const std::shared_ptr<AlertView>& alert() const { return alert_; }
    QString title() const;
    QString message() const;
    QLabel* titleLabel() const { return title_; }
    QLabel* messageLabel() const { return message_; }

private:
    std::shared_ptr<AlertView> alert_;
    QLabel* title_;
    QLabel* message_;
};

}  // namespace amfield
