// An alert drawn as a modal panel: title, message and its buttons (the cancel button first).
// Pressing a button closes the panel; the answer reaches the alert later, on the main queue.
#pragma once

#include <memory>

#include "apps/qt/ModalPanel.h"
#include "ui/Overlays.h"

class QLabel;

namespace amfield {

class AlertPanel : public ModalPanel {
    Q_OBJECT
public:
    static constexpr int kWidth = 280;

    AlertPanel(std::shared_ptr<AlertView> alert, QWidget* parent);
    const std::shared_ptr<AlertView>& alert() const { return alert_; }
    QString title() const;
    QString message() const;

private:
    std::shared_ptr<AlertView> alert_;
    QLabel* title_;
    QLabel* message_;
};

}  // namespace amfield
