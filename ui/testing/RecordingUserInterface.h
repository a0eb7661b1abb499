// The interface operations recorded for tests: every alert, overlay, dialog and navigation step
// is kept in order, and a test can answer alerts, press buttons and type into fields.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "transport/MainQueue.h"
#include "ui/UserInterface.h"

namespace amfield {

class RecordingUserInterface : public UserInterface {
public:
    // `queue` delivers hudWasHidden later, as a front end would.
    explicit RecordingUserInterface(MainQueue& queue);

    void showAlert(std::shared_ptr<AlertView> alert) override;
    std::shared_ptr<ProgressOverlay> showHUDAddedToNavigationView(bool animated) override;
    void showResultDialog(std::shared_ptr<ResultDialogView> dialog) override;
    NavigationStack& navigation() override { return navigation_; }

    // Everything shown, in order.
    const std::vector<std::shared_ptr<AlertView>>& alerts() const { return alerts_; }
    const std::vector<std::shared_ptr<ResultDialogView>>& dialogs() const { return dialogs_; }
    const std::vector<std::shared_ptr<ProgressOverlay>>& overlays() const { return overlays_; }
    // Alerts and dialogs still on screen (not answered).
    std::vector<std::shared_ptr<AlertView>> openAlerts() const;
    // An overlay that is shown and not hidden.
    std::shared_ptr<ProgressOverlay> visibleOverlay() const;
    // Progress values set on overlays, in order (the bar's steps).
    const std::vector<float>& progressSteps() const { return progressSteps_; }

    // Answers the oldest open alert with button `index`; false if none is open.
    bool answerAlert(int index);
    // Closes the oldest open result dialog; false if none.
    bool closeDialog();
    std::shared_ptr<ViewController> top() const { return navigation_.topViewController(); }
    // Presses a button of the top screen, as an operator would (ignored when the overlay covers
    // the screen or the button is disabled); false if it was not pressed.
    bool press(const std::string& id);
    // Types into a field of the top screen.
    void type(const std::string& id, const std::string& text);
    // The kinds of the screens on the stack, root first.
    std::vector<std::string> stackKinds() const;

    void clear();

private:
    MainQueue& queue_;
    NavigationStack navigation_;
    std::vector<std::shared_ptr<AlertView>> alerts_;
    std::vector<bool> alertOpen_;
    std::vector<std::shared_ptr<ResultDialogView>> dialogs_;
    std::size_t dialogsClosed_ = 0;
    std::vector<std::shared_ptr<ProgressOverlay>> overlays_;
    std::vector<float> progressSteps_;
};

}  // namespace amfield
