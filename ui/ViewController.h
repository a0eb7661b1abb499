// Base of every screen: its passive view (ScreenModel) and the life-cycle and input events that a
// front end delivers. Screens are owned by the navigation stack through shared_ptr; whoever calls
// into a screen holds a strong reference for the duration of the call.
#pragma once

#include <memory>
#include <string>

#include "ui/ScreenModel.h"

namespace amfield {

class ViewController : public std::enable_shared_from_this<ViewController> {
public:
    explicit ViewController(std::string kind) : kind_(std::move(kind)) {}
    virtual ~ViewController() = default;
    ViewController(const ViewController&) = delete;
    ViewController& operator=(const ViewController&) = delete;

    // The screen's class name ("AMStateInfoViewController", ...): front ends choose a layout by it.
    const std::string& kind() const { return kind_; }
    ScreenModel& view() { return view_; }
    const ScreenModel& view() const { return view_; }

    bool isViewLoaded() const { return viewLoaded_; }
    // Runs viewDidLoad once.
    void loadViewIfNeeded() {
        if (viewLoaded_)
            return;
        viewLoaded_ = true;
        viewDidLoad();
    }

    virtual void viewDidLoad() {}
    // Each time the screen comes to the front.
    virtual void viewWillAppear(bool animated) {}
    // The preferred body font changed (or the screen appears): re-apply it.
    virtual void updateFonts() {}

    // Operator input, delivered by the front end.
    virtual void buttonPressed(const std::string& id) {}
    virtual void rightBarButtonPressed() {}  // the "Setting" button
    virtual void rowSelected(int row) {}
    virtual void backgroundTapped() { view_.endEditing(); }
    // The operator changed the text of field `id` (already in the view).
    virtual void textEdited(const std::string& id) {}
    // The operator asks to go back: false keeps the screen (it may ask first, and leave itself).
    virtual bool shouldGoBack() { return true; }

private:
    std::string kind_;
    ScreenModel view_;
    bool viewLoaded_ = false;
};

}  // namespace amfield
