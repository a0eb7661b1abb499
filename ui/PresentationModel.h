// The one presentation model behind every front end (Qt, terminal, the tests' recording one).
// It implements the interface operations for the screens and keeps what lies over them: the
// alerts and result dialogs, presented one at a time in the order they were raised (the next
// appears when the one in front is answered), and the progress overlays. It also decides whether
// an operator's press, edit or answer is taken now: only by the screen in front, never under an
// open alert or dialog, never where an overlay covers. A front end draws what the model holds,
// told of each change through the protected hooks, and sends the operator's input through it.
// Main queue only.
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "queue/MainQueue.h"
#include "ui/UserInterface.h"

namespace amfield {

class PresentationModel : public UserInterface {
public:
    // `queue` delivers the answers to alerts and hudWasHidden later, as a touch screen does.
    explicit PresentationModel(MainQueue& queue);
    ~PresentationModel() override;
    PresentationModel(const PresentationModel&) = delete;
    PresentationModel& operator=(const PresentationModel&) = delete;

    // ---- the interface operations ----
    void showAlert(std::shared_ptr<AlertView> alert) override;
    std::shared_ptr<ProgressOverlay> showHUDAddedToNavigationView(bool animated) override;
    std::shared_ptr<ProgressOverlay> showHUDAddedToView(ViewController& screen,
                                                        bool animated) override;
    void showResultDialog(std::shared_ptr<ResultDialogView> dialog) override;
    NavigationStack& navigation() override { return navigation_; }
    const NavigationStack& navigation() const { return navigation_; }

    // ---- what lies over the screens ----
    // An alert or a result dialog waiting to be answered.
    struct Modal {
        std::shared_ptr<AlertView> alert;
        std::shared_ptr<ResultDialogView> dialog;
        const std::string& title() const { return alert ? alert->title() : dialog->title(); }
        const std::string& message() const { return alert ? alert->message() : dialog->message(); }
        const std::vector<std::string>& buttonTitles() const {
            return alert ? alert->buttonTitles() : dialog->buttonTitles();
        }
    };
    // Oldest first; the first one is in front, the others wait for it.
    const std::deque<Modal>& modals() const { return modals_; }
    const Modal* frontModal() const { return modals_.empty() ? nullptr : &modals_.front(); }
    // Shown and not yet gone, oldest first.
    const std::vector<std::shared_ptr<ProgressOverlay>>& overlaysShown() const { return overlays_; }
    // The overlay that covers the screen in front (and maybe the bar), or nullptr.
    std::shared_ptr<ProgressOverlay> overlayOverFront() const;

    // ---- the operator's input ----
    enum class Outcome {
        Taken,
        NotInFront,     // the screen aimed at is no longer the one in front
        UnderModal,     // an alert or a result dialog is open
        UnderOverlay,   // a progress overlay covers it
        Disabled,       // the element is disabled
        NoSuchElement,  // the screen has no such element (or no "Setting", or is the root)
        NoModal,        // nothing to answer
        NoSuchButton,   // the modal has no such button
    };
    static const char* describe(Outcome outcome);

    // A button (by id) or a table row (by id) of `screen`.
    Outcome press(const ViewController& screen, const std::string& id);
    Outcome selectRow(const ViewController& screen, int row);
    Outcome pressSetting(const ViewController& screen);
    // The standard back control of `screen` (never the root).
    Outcome goBack(const ViewController& screen);
    // The operator's text in a field or text area of `screen`.
    Outcome edit(const ViewController& screen, const std::string& id, const std::string& text);
    Outcome tapBackground(const ViewController& screen);
    // Button `index` of the modal in front (0 is an alert's cancel button; a dialog's "OK" closes
    // it). The alert's delegate hears of it later, on the main queue.
    Outcome answer(int index);

    // The preferred body font changed: every screen re-applies it.
    void textSizeChanged() { navigation_.contentSizeCategoryDidChange(); }

protected:
    // Hooks for the front end; each runs after the model has changed.
    // An input was taken and is about to reach the screen (what the screen does follows).
    virtual void inputTaken() {}
    virtual void modalRaised(const Modal& modal) {}
    // The modal in front changed (a new one came to the front, or none is left).
    virtual void frontModalChanged() {}
    virtual void overlayShown(const std::shared_ptr<ProgressOverlay>& overlay) {}
    virtual void overlayChanged(const std::shared_ptr<ProgressOverlay>& overlay) {}
    // The screen asked for it to go; it is gone (and its delegate told) one queue turn later.
    virtual void overlayHidden(const std::shared_ptr<ProgressOverlay>& overlay) {}
    virtual void overlayGone(const std::shared_ptr<ProgressOverlay>& overlay) {}
    virtual void navigationChanged(NavigationStack::Change change, bool animated) {}

    MainQueue& queue() { return queue_; }

private:
    std::shared_ptr<ProgressOverlay> addOverlay(std::shared_ptr<ProgressOverlay> overlay);
    void raise(Modal modal);
    // Checks common to every input aimed at `screen`.
    Outcome screenInput(const ViewController& screen, bool coveredByItsOverlay) const;
    void dropOverlaysOfLeftScreens();

    MainQueue& queue_;
    NavigationStack navigation_;
    std::deque<Modal> modals_;
    std::vector<std::shared_ptr<ProgressOverlay>> overlays_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace amfield
