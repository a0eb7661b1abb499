/*
 * Records what the presentation model raises (alerts, result dialogs, overlays and bar progress)
 * through its protected hooks, and offers operator actions that count as done only when the model
 * reports Outcome::Taken. The hooks append to the record. clear() empties only that record.
 * openAlerts() and visibleOverlay() read the model's own lists of what is open or shown, so they
 * stay correct after clear().
 */
#include "tests/support/RecordingUserInterface.h"

namespace amfield {

void RecordingUserInterface::modalRaised(const Modal& modal) {
    // The test hook runs before the modal is recorded, so a listener sees each modal before it
    // appears in alerts() or dialogs().
    if (onModalRaised)
        onModalRaised(modal);
    // A modal with an alert goes to alerts_; any other modal goes to dialogs_, even if its dialog
    // pointer is empty.
    if (modal.alert)
        alerts_.push_back(modal.alert);
    else
        dialogs_.push_back(modal.dialog);
}

void RecordingUserInterface::overlayShown(const std::shared_ptr<ProgressOverlay>& overlay) {
    overlays_.push_back(overlay);
}

void RecordingUserInterface::overlayChanged(const std::shared_ptr<ProgressOverlay>& overlay) {
    if (overlay->mode() != ProgressOverlay::Mode::DeterminateHorizontalBar)
        return;
    // Repeated equal values are collapsed: progress set to 0.5, 0.5, then 0.75 records two steps.
    // Overlays in any mode other than the horizontal bar were already ignored above.
    if (progressSteps_.empty() || progressSteps_.back() != overlay->progress())
        progressSteps_.push_back(overlay->progress());
}

std::vector<std::shared_ptr<AlertView>> RecordingUserInterface::openAlerts() const {
    std::vector<std::shared_ptr<AlertView>> open;
    for (const Modal& m : modals()) {
        if (m.alert)
            open.push_back(m.alert);
    }
    return open;
}

std::shared_ptr<ProgressOverlay> RecordingUserInterface::visibleOverlay() const {
    // Scans newest first, so the overlay shown most recently that is not hidden wins.
    for (auto it = PresentationModel::overlaysShown().rbegin();
         it != PresentationModel::overlaysShown().rend(); ++it) {
        if (!(*it)->isHidden())
            return *it;
    }
    return nullptr;
}

bool RecordingUserInterface::answerAlert(int index) {
    const Modal* front = frontModal();
    // Short-circuits, so answer() runs only when an alert is in front; a result dialog in front is
    // never answered here.
    return front && front->alert && answer(index) == Outcome::Taken;
}

bool RecordingUserInterface::closeDialog() {
    const Modal* front = frontModal();
    return front && front->dialog && answer(0) == Outcome::Taken;
}

bool RecordingUserInterface::press(const std::string& id) {
    auto screen = top();
    return screen && pressOn(*screen, id);
}

bool RecordingUserInterface::pressOn(const ViewController& screen, const std::string& id) {
    // "Setting" and "back" go to their own actions instead of a lookup among the screen's
    // controls.
    if (id == "Setting")
        return pressSetting(screen) == Outcome::Taken;
    if (id == "back")
        return goBack(screen) == Outcome::Taken;
    return PresentationModel::press(screen, id) == Outcome::Taken;
}

bool RecordingUserInterface::type(const std::string& id, const std::string& text) {
    auto screen = top();
    return screen && edit(*screen, id, text) == Outcome::Taken;
}

std::vector<std::string> RecordingUserInterface::stackKinds() const {
    std::vector<std::string> kinds;
    for (const auto& c : navigation().viewControllers())
        kinds.push_back(c->kind());
    return kinds;
}

void RecordingUserInterface::clear() {
    alerts_.clear();
    dialogs_.clear();
    overlays_.clear();
    progressSteps_.clear();
}

}  // namespace amfield
