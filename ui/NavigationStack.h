// The navigation stack of screens: push, pop to root, standard back, and the text-size change
// notification. Toolkit-free: it runs the screens' life cycle (viewDidLoad once, viewWillAppear on
// every return to the front) and tells the front end what to draw. Main queue only.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "ui/ViewController.h"

namespace amfield {

class NavigationStack {
public:
    enum class Change { Pushed, Popped, RootSet };

    void setRootViewController(std::shared_ptr<ViewController> root);
    void pushViewController(std::shared_ptr<ViewController> controller, bool animated);
    // Drops every screen above the root and brings the root back to the front.
    void popToRootViewControllerAnimated(bool animated);
    // The standard back control: drops the top screen (never the root).
    void popViewControllerAnimated(bool animated);

    // At shutdown: lets every screen go, the root included; no screen appears.
    void removeAllViewControllers();

    const std::vector<std::shared_ptr<ViewController>>& viewControllers() const { return stack_; }
    std::shared_ptr<ViewController> topViewController() const;
    std::shared_ptr<ViewController> rootViewController() const;

    // The preferred body font changed: every screen on the stack re-applies it.
    void contentSizeCategoryDidChange();

    // Front-end observer: called after each change, with the screen now on top.
    std::function<void(Change change, bool animated)> onChange;

private:
    void appear(const std::shared_ptr<ViewController>& controller, bool animated);

    std::vector<std::shared_ptr<ViewController>> stack_;
};

}  // namespace amfield
