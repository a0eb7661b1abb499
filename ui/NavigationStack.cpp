/*
 * Keeps the screens in a vector with the root at the front and the top at the back. Each change
 * that leaves a screen on top runs appear on it and then calls onChange. Screens that are taken
 * off are held in a local until the call returns, so a screen that caused its own removal outlives
 * the code still running in it.
 */
#include "ui/NavigationStack.h"

namespace amfield {

void NavigationStack::setRootViewController(std::shared_ptr<ViewController> root) {
    stack_.clear();
    stack_.push_back(root);
    appear(root, false);
    if (onChange)
        onChange(Change::RootSet, false);
}

void NavigationStack::pushViewController(std::shared_ptr<ViewController> controller,
                                         bool animated) {
    if (!controller)
        return;
    stack_.push_back(controller);
    appear(controller, animated);
    if (onChange)
        onChange(Change::Pushed, animated);
}

void NavigationStack::popToRootViewControllerAnimated(bool animated) {
    if (stack_.size() <= 1)
        return;
    // Keep the dropped screens alive until the new top has appeared: one of them may be the caller.
    std::vector<std::shared_ptr<ViewController>> dropped(stack_.begin() + 1, stack_.end());
    stack_.resize(1);
    appear(stack_.front(), animated);
    if (onChange)
        onChange(Change::Popped, animated);
}

void NavigationStack::popViewControllerAnimated(bool animated) {
    if (stack_.size() <= 1)
        return;
    auto dropped = stack_.back();
    stack_.pop_back();
    appear(stack_.back(), animated);
    if (onChange)
        onChange(Change::Popped, animated);
}

void NavigationStack::removeAllViewControllers() {
    if (stack_.empty())
        return;
    // Moving out and then clearing leaves stack_ empty whatever the moved-from state is. No screen
    // appears, yet onChange still reports Popped.
    auto dropped = std::move(stack_);
    stack_.clear();
    if (onChange)
        onChange(Change::Popped, false);
}

std::shared_ptr<ViewController> NavigationStack::topViewController() const {
    return stack_.empty() ? nullptr : stack_.back();
}

std::shared_ptr<ViewController> NavigationStack::rootViewController() const {
    return stack_.empty() ? nullptr : stack_.front();
}

void NavigationStack::contentSizeCategoryDidChange() {
    // Iterates a copy, so an updateFonts that changes the stack cannot invalidate the loop. The
    // copy also keeps each screen alive until the loop ends.
    auto screens = stack_;
    for (auto& s : screens)
        s->updateFonts();
}

void NavigationStack::appear(const std::shared_ptr<ViewController>& controller, bool animated) {
    // The extra reference keeps the controller alive through loadViewIfNeeded and viewWillAppear,
    // even if they remove it from the stack.
    auto keep = controller;
    keep->loadViewIfNeeded();
    keep->viewWillAppear(animated);
}

}  // namespace amfield
