/*
 * Decides where the operator's input goes and keeps what the front ends draw: the navigation
 * stack, a queue of modals (alerts and result dialogs, answered front first) and the list of
 * progress overlays. Each screen input first passes screenInput: the screen must be on top, no
 * modal may be open and no overlay may cover the part touched. Only then does inputTaken run,
 * before the screen's handler. Overlay hides and alert answers reach screens through the main
 * queue.
 */
#include "ui/PresentationModel.h"

#include <algorithm>

namespace amfield {

PresentationModel::PresentationModel(MainQueue& queue) : queue_(queue) {
    // Overlays of screens that left the stack are hidden before the front end hears of the change,
    // so it never draws one over a screen that is gone.
    navigation_.onChange = [this](NavigationStack::Change change, bool animated) {
        dropOverlaysOfLeftScreens();
        navigationChanged(change, animated);
    };
}

PresentationModel::~PresentationModel() {
    *alive_ = false;
    navigation_.onChange = nullptr;
    // Screens may keep their overlays beyond the model: cut them loose.
    for (const auto& overlay : overlays_) {
        overlay->onChange = nullptr;
        overlay->onHide = nullptr;
    }
}

const char* PresentationModel::describe(Outcome outcome) {
    switch (outcome) {
        case Outcome::Taken:
            return "taken";
        case Outcome::NotInFront:
            return "that screen is no longer in front";
        case Outcome::UnderModal:
            return "an alert or a result dialog is open";
        case Outcome::UnderOverlay:
            return "the progress overlay covers it";
        case Outcome::Disabled:
            return "it is disabled";
        case Outcome::NoSuchElement:
            return "no such element on this screen";
        case Outcome::NoModal:
            return "no alert or dialog is open";
        case Outcome::NoSuchButton:
            return "no such button";
    }
    return "";
}

// ---- the interface operations ----

void PresentationModel::raise(Modal modal) {
    modals_.push_back(modal);
    // modalRaised hears of every modal, but frontModalChanged only of the first. A modal queued
    // behind an open one does not change what is in front.
    modalRaised(modals_.back());
    if (modals_.size() == 1)
        frontModalChanged();
}

void PresentationModel::showAlert(std::shared_ptr<AlertView> alert) {
    if (alert)
        raise(Modal{std::move(alert), nullptr});
}

void PresentationModel::showResultDialog(std::shared_ptr<ResultDialogView> dialog) {
    if (dialog)
        raise(Modal{nullptr, std::move(dialog)});
}

std::shared_ptr<ProgressOverlay> PresentationModel::showHUDAddedToNavigationView(bool) {
    return addOverlay(std::make_shared<ProgressOverlay>());
}

std::shared_ptr<ProgressOverlay> PresentationModel::showHUDAddedToView(ViewController& screen,
                                                                       bool) {
    return addOverlay(std::make_shared<ProgressOverlay>(screen.weak_from_this()));
}

std::shared_ptr<ProgressOverlay> PresentationModel::addOverlay(
    std::shared_ptr<ProgressOverlay> overlay) {
    // The callbacks hold only a weak_ptr, so the overlay's own std::function members do not keep
    // it alive in a cycle.
    std::weak_ptr<ProgressOverlay> weak = overlay;
    overlay->onChange = [this, weak] {
        if (auto o = weak.lock())
            overlayChanged(o);
    };
    overlay->onHide = [this, weak](bool) {
        auto o = weak.lock();
        if (!o)
            return;
        overlayHidden(o);
        // hudWasHidden reaches the screen later, never inside its own hide call.
        std::weak_ptr<bool> alive = alive_;
        queue_.post([this, alive, o] {
            if (!alive.lock())
                return;
            // The overlay leaves the list and loses its callbacks before didHide tells the
            // delegate, so setters called later on it reach nobody.
            std::erase(overlays_, o);
            o->onChange = nullptr;
            o->onHide = nullptr;
            o->didHide();
            overlayGone(o);
        });
    };
    overlays_.push_back(overlay);
    overlayShown(overlay);
    return overlay;
}

std::shared_ptr<ProgressOverlay> PresentationModel::overlayOverFront() const {
    const auto front = navigation_.topViewController();
    // Searches newest first, so the latest visible overlay that covers the whole navigation view
    // or the front screen is the one returned.
    for (auto it = overlays_.rbegin(); it != overlays_.rend(); ++it) {
        const auto& o = *it;
        if (!o->isHidden() && (o->coversNavigation() || o->coveredScreen() == front))
            return o;
    }
    return nullptr;
}

void PresentationModel::dropOverlaysOfLeftScreens() {
    const auto& stack = navigation_.viewControllers();
    // Iterates a copy, so changes to overlays_ that follow from a hide cannot invalidate the loop.
    const auto overlays = overlays_;
    for (const auto& o : overlays) {
        if (o->coversNavigation() || o->isHidden())
            continue;
        const auto screen = o->coveredScreen();
        if (!screen || std::find(stack.begin(), stack.end(), screen) == stack.end())
            o->hide(false);  // it leaves with the screen it covers
    }
}

// ---- the operator's input ----

PresentationModel::Outcome PresentationModel::screenInput(const ViewController& screen,
                                                          bool coveredByItsOverlay) const {
    if (&screen != navigation_.topViewController().get())
        return Outcome::NotInFront;
    if (!modals_.empty())
        return Outcome::UnderModal;
    // coveredByItsOverlay is true for touches in the screen's own view, which any front overlay
    // blocks. It is false for the navigation bar, which only a navigation-wide overlay blocks.
    // Example: an overlay over the front screen alone refuses press but lets goBack through.
    if (const auto overlay = overlayOverFront();
        overlay && (coveredByItsOverlay || overlay->coversNavigation()))
        return Outcome::UnderOverlay;
    return Outcome::Taken;
}

PresentationModel::Outcome PresentationModel::press(const ViewController& screen,
                                                    const std::string& id) {
    if (const Outcome o = screenInput(screen, true); o != Outcome::Taken)
        return o;
    const auto front = navigation_.topViewController();  // alive for the call: it may pop itself
    int row = 0;
    for (const Element& e : front->view().elements()) {
        if (e.id == id && (e.kind == ElementKind::Button || e.kind == ElementKind::Row)) {
            if (!e.enabled)
                return Outcome::Disabled;
            inputTaken();
            if (e.kind == ElementKind::Row)
                front->rowSelected(row);
            else
                front->buttonPressed(id);
            return Outcome::Taken;
        }
        // row counts only the Row elements before this one. Example: in Button, Row, Button, Row,
        // the second Row is row 1.
        row += e.kind == ElementKind::Row;
    }
    return Outcome::NoSuchElement;
}

PresentationModel::Outcome PresentationModel::selectRow(const ViewController& screen, int row) {
    if (const Outcome o = screenInput(screen, true); o != Outcome::Taken)
        return o;
    const auto front = navigation_.topViewController();
    int index = 0;
    for (const Element& e : front->view().elements()) {
        if (e.kind != ElementKind::Row)
            continue;
        // index++ compares before incrementing, so row 0 is the first Row element. A negative or
        // too-large row matches nothing and gives NoSuchElement.
        if (index++ == row) {
            if (!e.enabled)
                return Outcome::Disabled;
            inputTaken();
            front->rowSelected(row);
            return Outcome::Taken;
        }
    }
    return Outcome::NoSuchElement;
}

PresentationModel::Outcome PresentationModel::pressSetting(const ViewController& screen) {
    if (const Outcome o = screenInput(screen, false); o != Outcome::Taken)
        return o;
    const auto front = navigation_.topViewController();
    if (!front->view().rightBarButtonTitle)
        return Outcome::NoSuchElement;
    inputTaken();
    front->rightBarButtonPressed();
    return Outcome::Taken;
}

PresentationModel::Outcome PresentationModel::goBack(const ViewController& screen) {
    if (const Outcome o = screenInput(screen, false); o != Outcome::Taken)
        return o;
    if (navigation_.viewControllers().size() <= 1)
        return Outcome::NoSuchElement;
    inputTaken();
    // The input counts as taken even when shouldGoBack refuses; the screen then stays and Taken is
    // still returned.
    if (navigation_.topViewController()->shouldGoBack())
        navigation_.popViewControllerAnimated(true);
    return Outcome::Taken;
}

PresentationModel::Outcome PresentationModel::edit(const ViewController& screen,
                                                   const std::string& id, const std::string& text) {
    if (const Outcome o = screenInput(screen, true); o != Outcome::Taken)
        return o;
    const auto front = navigation_.topViewController();
    const Element* e = front->view().find(id);
    if (!e || (e->kind != ElementKind::TextField && e->kind != ElementKind::TextArea))
        return Outcome::NoSuchElement;
    if (!e->enabled)
        return Outcome::Disabled;
    inputTaken();
    // The view stores the text before textEdited runs, so the screen reads the new text.
    front->view().userEditedText(id, text);
    front->textEdited(id);
    return Outcome::Taken;
}

PresentationModel::Outcome PresentationModel::tapBackground(const ViewController& screen) {
    if (const Outcome o = screenInput(screen, true); o != Outcome::Taken)
        return o;
    inputTaken();
    navigation_.topViewController()->backgroundTapped();
    return Outcome::Taken;
}

PresentationModel::Outcome PresentationModel::answer(int index) {
    if (modals_.empty())
        return Outcome::NoModal;
    const Modal front = modals_.front();
    // An index outside the front modal's buttons leaves that modal open.
    if (index < 0 || index >= static_cast<int>(front.buttonTitles().size()))
        return Outcome::NoSuchButton;
    modals_.pop_front();
    // A result dialog is simply closed. An alert's click is posted, so its delegate runs after the
    // modal is gone and frontModalChanged has run.
    if (front.alert) {
        // The screen hears of the answer later, as from a touch.
        queue_.post([alert = front.alert, index] { alert->clickButton(index); });
    }
    frontModalChanged();
    return Outcome::Taken;
}

}  // namespace amfield
