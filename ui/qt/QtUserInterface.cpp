/*
 * Forwards each interface operation to the one AppWindow, and turns every change of the navigation
 * stack into a syncNavigation call on that window.
 */
#include "ui/qt/QtUserInterface.h"

#include "ui/qt/AppWindow.h"

namespace amfield {

QtUserInterface::QtUserInterface(MainQueue& queue)
    : window_(std::make_unique<AppWindow>(navigation_, queue)) {
    navigation_.onChange = [this](NavigationStack::Change change, bool animated) {
        window_->syncNavigation(change, animated);
    };
}

QtUserInterface::~QtUserInterface() {
    // The callback is cleared before the window is destroyed, so a stack change during teardown
    // cannot reach a deleted window.
    navigation_.onChange = nullptr;
    window_.reset();
}

void QtUserInterface::showAlert(std::shared_ptr<AlertView> alert) {
    window_->presentAlert(std::move(alert));
}

std::shared_ptr<ProgressOverlay> QtUserInterface::showHUDAddedToNavigationView(bool animated) {
    return window_->presentProgressOverlay(animated);
}

void QtUserInterface::showResultDialog(std::shared_ptr<ResultDialogView> dialog) {
    window_->presentResultDialog(std::move(dialog));
}

}  // namespace amfield
