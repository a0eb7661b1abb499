// The Qt front end of the presentation model: the navigation stack with its bar, the modal in
// front (alert or result dialog) as an in-window panel, and the progress overlays (over the whole
// navigation view, or over one screen). The model decides what is shown and what input is taken;
// this draws it and sends the operator's input back through it. GUI thread only.
#pragma once

#include <memory>

#include "queue/MainQueue.h"
#include "ui/PresentationModel.h"

namespace amfield {

class AppWindow;

class QtUserInterface final : public PresentationModel {
public:
    // `queue` is the main queue on the Qt event loop; it outlives this object.
    explicit QtUserInterface(MainQueue& queue);
    ~QtUserInterface() override;

    AppWindow& window() { return *window_; }

protected:
    void frontModalChanged() override;
    void overlayShown(const std::shared_ptr<ProgressOverlay>& overlay) override;
    void overlayChanged(const std::shared_ptr<ProgressOverlay>& overlay) override;
    void overlayHidden(const std::shared_ptr<ProgressOverlay>& overlay) override;
    void navigationChanged(NavigationStack::Change change, bool animated) override;

private:
    std::unique_ptr<AppWindow> window_;  // destroyed first: it observes the screens
};

}  // namespace amfield
