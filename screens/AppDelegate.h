// Application start-up: after the launch block, the AM state screen becomes the root of the
// navigation stack, which connects to the box.
#pragma once

#include <functional>
#include <memory>

#include "screens/AMStateInfoViewController.h"
#include "screens/AppEnvironment.h"

namespace amfield {

class AppDelegate {
public:
    explicit AppDelegate(AppEnvironment& env) : env_(env) {}

    // application:didFinishLaunchingWithOptions:. Blocks the main thread for `launchBlockSeconds`
    // (the splash stays on screen meanwhile), then creates the AM state screen as root. True.
    bool applicationDidFinishLaunchingWithOptions();

    std::shared_ptr<AMStateInfoViewController> rootViewController() const { return root_; }
    // At shutdown, once the navigation stack has let the screens go.
    void releaseRootViewController() { root_.reset(); }

    double launchBlockSeconds = 2.0;
    // How the main thread is blocked; a front end may paint its splash first. Default: sleep.
    std::function<void(double seconds)> blockMainThread;

private:
    AppEnvironment& env_;
    std::shared_ptr<AMStateInfoViewController> root_;
};

}  // namespace amfield
