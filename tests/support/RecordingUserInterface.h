// The tests' front end: the presentation model with a record of everything shown, in order, and
// the operator's actions as a person could do them (a press under an alert or an overlay, or on a
// screen no longer in front, is refused like a touch would be).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/PresentationModel.h"

namespace amfield {

class RecordingUserInterface : public PresentationModel {
public:
    explicit RecordingUserInterface(MainQueue& queue) : PresentationModel(queue) {}

    // Everything shown, in the order raised.
    const std::vector<std::shared_ptr<AlertView>>& alerts() const { return alerts_; }
    const std::vector<std::shared_ptr<ResultDialogView>>& dialogs() const { return dialogs_; }
    const std::vector<std::shared_ptr<ProgressOverlay>>& overlays() const { return overlays_; }
    // Alerts not yet answered, oldest (the one in front) first.
    std::vector<std::shared_ptr<AlertView>> openAlerts() const;
    // An overlay that is shown and not hidden.
    std::shared_ptr<ProgressOverlay> visibleOverlay() const;
    // Progress values set on bar overlays, in order (the bar's steps).
    const std::vector<float>& progressSteps() const { return progressSteps_; }

    // Answers the alert in front with button `index`; false when the modal in front is not an
    // alert (a result dialog must be closed first) or nothing is open.
    bool answerAlert(int index);
    // Closes the result dialog in front; false when none is in front.
    bool closeDialog();
    std::shared_ptr<ViewController> top() const { return navigation().topViewController(); }
    // Presses a button or row of the screen in front, or "Setting" or "back", as an operator
    // would; false when it is refused.
    bool press(const std::string& id);
    using PresentationModel::press;
    // A press aimed at `screen`, which may no longer be in front (a second tap).
    bool pressOn(const ViewController& screen, const std::string& id);
    // Types into a field of the screen in front; false when it is refused.
    bool type(const std::string& id, const std::string& text);
    // The kinds of the screens on the stack, root first.
    std::vector<std::string> stackKinds() const;

    // Forgets the record of what was shown (not what is open).
    void clear();

    // Hears of every alert or dialog as the screens raise it, before it is shown.
    std::function<void(const Modal&)> onModalRaised;

protected:
    void modalRaised(const Modal& modal) override;
    void overlayShown(const std::shared_ptr<ProgressOverlay>& overlay) override;
    void overlayChanged(const std::shared_ptr<ProgressOverlay>& overlay) override;

private:
    std::vector<std::shared_ptr<AlertView>> alerts_;
    std::vector<std::shared_ptr<ResultDialogView>> dialogs_;
    std::vector<std::shared_ptr<ProgressOverlay>> overlays_;
    std::vector<float> progressSteps_;
};

}  // namespace amfield
