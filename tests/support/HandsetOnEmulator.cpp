#include "tests/support/HandsetOnEmulator.h"

#include "link/Singleton.h"
#include "protocol/GlobalVariable.h"

namespace amfield::testing {

void HandsetOnEmulator::SetUp() {
    Singleton::resetSharedInstance();
    GlobalVariable::resetSharedInstance();
    boxOptions.listenAddress = "127.0.0.1";
    boxOptions.port = 0;
    boxOptions.krIntervalSeconds = kKrSeconds;
    env.mainQueue = &queue;
    env.ui = &ui;
    env.clock = &clock;
    env.pollIntervalSeconds = kPollSeconds;
    env.shortVersion = "1.0.0";
    env.buildNumber = "1";
}

void HandsetOnEmulator::TearDown() {
    // The transport goes first, while the queue that its callbacks target still exists.
    Singleton::resetSharedInstance();
    queue.runFor(std::chrono::milliseconds(20));
    // An answer still queued for the link-lost alert may have reconnected meanwhile.
    Singleton::resetSharedInstance();
    box.stop();
    GlobalVariable::resetSharedInstance();
}

bool HandsetOnEmulator::startApp() {
    if (!box.isRunning()) {
        auto started = box.start(boxOptions);
        if (!started) {
            ADD_FAILURE() << "emulator: " << started.failure().message;
            return false;
        }
    }
    env.boxOverride = BoxAddress{"127.0.0.1", box.listeningPort()};
    app = std::make_unique<AppDelegate>(env);
    app->launchBlockSeconds = 0;
    app->applicationDidFinishLaunchingWithOptions();
    return runUntil([this] {
        for (int port = 1; port <= 3; ++port) {
            if (box.isPlugged(port) &&
                !root()->view().isEnabled(AMStateInfoViewController::buttonId(port))) {
                return false;
            }
        }
        return true;
    });
}

bool HandsetOnEmulator::runUntil(const std::function<bool()>& condition, double seconds) {
    return queue.runUntil(condition, std::chrono::duration_cast<AsioMainQueue::Duration>(
                                         std::chrono::duration<double>(seconds)));
}

void HandsetOnEmulator::settle(double seconds) {
    queue.runFor(std::chrono::duration_cast<AsioMainQueue::Duration>(
        std::chrono::duration<double>(seconds)));
}

std::shared_ptr<AMStateInfoViewController> HandsetOnEmulator::root() const {
    return app ? app->rootViewController() : nullptr;
}

bool HandsetOnEmulator::openPort(int port) {
    const std::string id = AMStateInfoViewController::buttonId(port);
    if (!runUntil([&] { return root()->view().isEnabled(id); }))
        return false;
    if (!ui.press(id))
        return false;
    auto screen = ui.top();
    return screen && screen->kind() == "AMOtherFunctionViewController";
}

bool HandsetOnEmulator::waitForGELink(int port) {
    return runUntil([port] { return *Singleton::sharedInstance().isGE(port); });
}

std::shared_ptr<AlertView> HandsetOnEmulator::lastAlert() const {
    return ui.alerts().empty() ? nullptr : ui.alerts().back();
}

bool HandsetOnEmulator::waitForAlert(const std::string& message, double seconds) {
    return runUntil([&] { return alertCount(message) > 0; }, seconds);
}

std::size_t HandsetOnEmulator::alertCount(const std::string& message) const {
    std::size_t count = 0;
    for (const auto& alert : ui.alerts()) {
        if (alert->message() == message)
            ++count;
    }
    return count;
}

bool HandsetOnEmulator::waitForDialog(std::size_t count, double seconds) {
    return runUntil([&] { return ui.dialogs().size() >= count; }, seconds);
}

int HandsetOnEmulator::currentSession() const {
    const auto ids = box.sessionIds();
    return ids.empty() ? 0 : ids.back();
}

std::vector<emulator::ReceivedFrame> HandsetOnEmulator::receivedFrames(std::size_t from) const {
    auto frames = box.receivedFrames(currentSession());
    if (from >= frames.size())
        return {};
    return {frames.begin() + static_cast<std::ptrdiff_t>(from), frames.end()};
}

}  // namespace amfield::testing
