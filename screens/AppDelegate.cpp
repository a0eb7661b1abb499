/*
 * Runs launch: block the main thread, then install the AM state screen, which connects to the box,
 * as navigation root.
 */
#include "screens/AppDelegate.h"

#include <chrono>
#include <thread>

namespace amfield {

bool AppDelegate::applicationDidFinishLaunchingWithOptions() {
    // A supplied blockMainThread is called even for zero seconds; the sleep fallback runs only for
    // a positive time.
    if (blockMainThread) {
        blockMainThread(launchBlockSeconds);
    } else if (launchBlockSeconds > 0) {
        std::this_thread::sleep_for(std::chrono::duration<double>(launchBlockSeconds));
    }
    root_ = AMStateInfoViewController::create(env_);
    env_.ui->navigation().setRootViewController(root_);
    return true;
}

}  // namespace amfield
