/*
 * Records what the code under test shows and lets a test act as the operator. Alerts, dialogs and
 * overlays are appended to lists in call order. alertOpen_ marks which alerts are still
 * unanswered, and dialogsClosed_ counts the dialogs closed from the front. Overlay hides and alert
 * answers are posted to the MainQueue, so they take effect only when that queue runs. press and
 * type act on the top screen of the navigation stack.
 */
#include "ui/testing/RecordingUserInterface.h"

namespace amfield {

RecordingUserInterface::RecordingUserInterface(MainQueue& queue) : queue_(queue) {}

void RecordingUserInterface::showAlert(std::shared_ptr<AlertView> alert) {
    alerts_.push_back(std::move(alert));
    // alertOpen_ stays index-aligned with alerts_, since openAlerts and answerAlert read both
    // lists at the same index.
    alertOpen_.push_back(true);
}

std::shared_ptr<ProgressOverlay> RecordingUserInterface::showHUDAddedToNavigationView(bool) {
    auto hud = std::make_shared<ProgressOverlay>();
    // The callbacks capture a weak reference, so the overlay's own closures form no ownership
    // cycle with it; once it is freed after clear(), they do nothing.
    std::weak_ptr<ProgressOverlay> weak = hud;
    hud->onChange = [this, weak] {
        auto h = weak.lock();
        if (h && h->mode() == ProgressOverlay::Mode::DeterminateHorizontalBar) {
            // Equal consecutive values are kept once. For example, setting 0.5, 0.5, 0.75 records
            // [0.5, 0.75]. Overlays in other modes record nothing.
            if (progressSteps_.empty() || progressSteps_.back() != h->progress()) {
                progressSteps_.push_back(h->progress());
            }
        }
    };
    hud->onHide = [this, weak](bool) {
        queue_.post([weak] {
            if (auto h = weak.lock())
                h->didHide();
        });
    };
    overlays_.push_back(hud);
    return hud;
}

void RecordingUserInterface::showResultDialog(std::shared_ptr<ResultDialogView> dialog) {
    dialogs_.push_back(std::move(dialog));
}

std::vector<std::shared_ptr<AlertView>> RecordingUserInterface::openAlerts() const {
    std::vector<std::shared_ptr<AlertView>> open;
    for (std::size_t i = 0; i < alerts_.size(); ++i) {
        if (alertOpen_[i])
            open.push_back(alerts_[i]);
    }
    return open;
}

std::shared_ptr<ProgressOverlay> RecordingUserInterface::visibleOverlay() const {
    // Searches newest first, so the most recently shown unhidden overlay is returned.
    for (auto it = overlays_.rbegin(); it != overlays_.rend(); ++it) {
        if (!(*it)->isHidden())
            return *it;
    }
    return nullptr;
}

bool RecordingUserInterface::answerAlert(int index) {
    for (std::size_t i = 0; i < alerts_.size(); ++i) {
        if (!alertOpen_[i])
            continue;
        // Marked closed before posting, so a second call answers the next open alert even if the
        // queue has not run yet.
        alertOpen_[i] = false;
        auto alert = alerts_[i];
        // The answer reaches the screen later, as a front end delivers it.
        queue_.post([alert, index] { alert->clickButton(index); });
        return true;
    }
    return false;
}

bool RecordingUserInterface::closeDialog() {
    // Dialogs close in the order shown; with 2 shown and 2 closed, further calls return false.
    if (dialogsClosed_ >= dialogs_.size())
        return false;
    ++dialogsClosed_;
    return true;
}

bool RecordingUserInterface::press(const std::string& id) {
    auto screen = top();
    if (!screen || visibleOverlay())
        return false;
    // "Setting" means the right bar button, which is pressed only if the view has a title for it.
    if (id == "Setting") {
        if (!screen->view().rightBarButtonTitle)
            return false;
        screen->rightBarButtonPressed();
        return true;
    }
    const Element* e = screen->view().find(id);
    if (!e || !e->enabled)
        return false;
    screen->buttonPressed(id);
    return true;
}

void RecordingUserInterface::type(const std::string& id, const std::string& text) {
    if (auto screen = top())
        screen->view().userEditedText(id, text);
}

std::vector<std::string> RecordingUserInterface::stackKinds() const {
    std::vector<std::string> kinds;
    for (const auto& c : navigation_.viewControllers())
        kinds.push_back(c->kind());
    return kinds;
}

void RecordingUserInterface::clear() {
    alerts_.clear();
    alertOpen_.clear();
    dialogs_.clear();
    dialogsClosed_ = 0;
    overlays_.clear();
    progressSteps_.clear();
}

}  // namespace amfield
