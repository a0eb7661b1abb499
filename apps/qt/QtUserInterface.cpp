/*
 * Forwards each presentation-model notification to the AppWindow, which draws the change. Every
 * forward first checks that the window still exists and is dropped otherwise.
 */
#include "apps/qt/QtUserInterface.h"

#include "apps/qt/AppWindow.h"

namespace amfield {

QtUserInterface::QtUserInterface(MainQueue& queue)
    : PresentationModel(queue), window_(std::make_unique<AppWindow>(*this)) {}

QtUserInterface::~QtUserInterface() {
    // The window is reset here, before the PresentationModel base is torn down. unique_ptr::reset
    // clears the pointer before deleting the window, so any notification raised while the window
    // is being destroyed finds window_ null and is skipped.
    window_.reset();
}

void QtUserInterface::frontModalChanged() {
    if (window_)
        window_->showFrontModal();
}

void QtUserInterface::overlayShown(const std::shared_ptr<ProgressOverlay>& overlay) {
    if (window_)
        window_->addProgressOverlay(overlay);
}

void QtUserInterface::overlayChanged(const std::shared_ptr<ProgressOverlay>& overlay) {
    if (window_)
        window_->updateProgressOverlay(overlay);
}

void QtUserInterface::overlayHidden(const std::shared_ptr<ProgressOverlay>& overlay) {
    if (window_)
        window_->removeProgressOverlay(overlay);
}

void QtUserInterface::navigationChanged(NavigationStack::Change change, bool animated) {
    if (window_)
        window_->syncNavigation(change, animated);
}

}  // namespace amfield
