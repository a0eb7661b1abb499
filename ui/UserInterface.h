// The interface operations the screen logic drives, implemented once by the presentation model
// that every front end (Qt, console, the tests' recording one) draws. Every call returns at once;
// answers arrive later on the main queue through the delegates of the objects passed.
#pragma once

#include <memory>
#include <string>
#include <utility>

#include "ui/NavigationStack.h"
#include "ui/Overlays.h"

namespace amfield {

class UserInterface {
public:
    virtual ~UserInterface() = default;

    // An alert with the one button "OK" (okButtonTitle) and no callback.
    virtual void showAlertWithTitle(const std::string& title, const std::string& message) {
        showAlert(std::make_shared<AlertView>(title, message, std::weak_ptr<AlertViewDelegate>(),
                                              okButtonTitle_));
    }
    // The title of the button that closes a plain alert or a result dialog, in the operator's
    // language; "OK" until the application sets it.
    const std::string& okButtonTitle() const { return okButtonTitle_; }
    void setOkButtonTitle(std::string title) { okButtonTitle_ = std::move(title); }
    // An alert whose button presses go to its delegate.
    virtual void showAlert(std::shared_ptr<AlertView> alert) = 0;
    // Creates a progress overlay over the whole navigation view (the bar included) and shows it.
    virtual std::shared_ptr<ProgressOverlay> showHUDAddedToNavigationView(bool animated) = 0;
    // Creates a progress overlay over one screen's view only and shows it; it goes when the
    // screen leaves the navigation stack.
    virtual std::shared_ptr<ProgressOverlay> showHUDAddedToView(ViewController& screen,
                                                                bool animated) = 0;
    // Presents the dialog modally; its "OK" closes it.
    virtual void showResultDialog(std::shared_ptr<ResultDialogView> dialog) = 0;

    virtual NavigationStack& navigation() = 0;

private:
    std::string okButtonTitle_ = "OK";
};

// The plain alert as the screens call it.
struct UtilWB {
    static void showAlertWithTitle(UserInterface& ui, const std::string& title,
                                   const std::string& message) {
        ui.showAlertWithTitle(title, message);
    }
};

}  // namespace amfield
