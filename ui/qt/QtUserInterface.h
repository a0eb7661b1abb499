// The interface operations drawn with Qt Widgets inside one application window: the navigation
// stack with its bar, alerts and result dialogs as in-window modal panels, the progress overlay
// over the whole navigation view. Every call returns at once; the operator's answers and the
// overlay's hudWasHidden reach the screens later, on the main queue. GUI thread only.
#pragma once

#include <memory>

#include "transport/MainQueue.h"
#include "ui/UserInterface.h"

namespace amfield {

class AppWindow;

class QtUserInterface final : public UserInterface {
public:
    // `queue` is the main queue on the Qt event loop; it outlives this object.
    explicit QtUserInterface(MainQueue& queue);
    ~QtUserInterface() override;

    void showAlert(std::shared_ptr<AlertView> alert) override;
    std::shared_ptr<ProgressOverlay> showHUDAddedToNavigationView(bool animated) override;
    void showResultDialog(std::shared_ptr<ResultDialogView> dialog) override;
    NavigationStack& navigation() override { return navigation_; }

    AppWindow& window() { return *window_; }

private:
    NavigationStack navigation_;
    std::unique_ptr<AppWindow> window_;  // destroyed before the stack: it observes the screens
};

}  // namespace amfield
