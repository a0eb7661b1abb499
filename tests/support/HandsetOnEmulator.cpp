/*
 * Runs the whole headless handset against the burner-box emulator and offers the waits its tests
 * need. SetUp sets the emulator's and the link's timing before anything starts, and installs a
 * frame hook that counts the polls sent and the state reports received and keeps every received
 * frame. startApp starts the emulator, points the handset at the port the emulator bound, launches
 * the handset and waits for the port buttons. The other helpers turn the main queue through
 * runUntil until a screen, alert or link condition holds. TearDown shuts the handset down before
 * it stops the emulator.
 */
#include "tests/support/HandsetOnEmulator.h"

#include "protocol/Envelope.h"

namespace amfield::testing {

void HandsetOnEmulator::SetUp() {
    boxOptions.listenAddress = "127.0.0.1";
    boxOptions.port = 0;
    boxOptions.krIntervalSeconds = kKrSeconds;
    env.link.pollIntervalSeconds = kPollSeconds;
    handset.delegate().launchBlockSeconds = 0;
    // A frame counts as a box frame when it is exactly header-sized or at least 16 bytes long. Its
    // port and subtype bytes then mark it as a state message.
    env.boxLink.onFrame = [this](FrameDirection direction, ByteView frame) {
        const bool boxFrame = frame.size() == wire::kBoxHeaderSize || frame.size() >= 16;
        const bool stateFrame = boxFrame && frame[wire::kBoxHeaderPortOffset] == wire::kBoxPort &&
                                frame[wire::kBoxHeaderSubTypeOffset] == wire::kSubTypeBoxMessage;
        if (direction == FrameDirection::Sent) {
            // Only a sent state frame with no body, exactly header-sized, counts as a poll. The
            // bool adds 0 or 1.
            pollsSent_ += stateFrame && frame.size() == wire::kBoxHeaderSize;
            return;
        }
        reportsReceived_ += stateFrame;
        // Every received frame is kept, state report or not, so handsetReceived() shows the whole
        // stream.
        handsetReceived_.emplace_back(frame.begin(), frame.end());
    };
}

bool HandsetOnEmulator::syncWithBox() {
    env.boxLink.longConnectToSocket();
    // The count is read after the connect call, so a poll sent during that call is counted. For
    // example, with 4 polls sent, the wait lasts until 4 reports have arrived.
    const std::size_t polls = pollsSent_;
    return runUntil([&] { return reportsReceived_ >= polls; });
}

void HandsetOnEmulator::TearDown() {
    // The handset goes down first, while the emulator it is connected to is still running.
    handset.shutdown();
    box.stop();
}

bool HandsetOnEmulator::startApp() {
    // A box that a test has already started with its own options is kept as it is.
    if (!box.isRunning()) {
        auto started = box.start(boxOptions);
        if (!started) {
            // ADD_FAILURE records a non-fatal failure; the test goes on and sees false.
            ADD_FAILURE() << "emulator: " << started.failure().message;
            return false;
        }
    }
    // boxOptions.port 0 lets the system pick a port, so the real port can only be read after
    // start.
    env.link.boxOverride = BoxAddress{"127.0.0.1", box.listeningPort()};
    handset.launch();
    // Ports 1 to 3 are checked, and an unplugged port needs no enabled button. With no AM plugged,
    // the condition holds at once.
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
    // The double number of seconds is cast to the queue's duration type, truncating toward zero;
    // for example, 0.15 becomes 150 ms.
    return queue.runUntil(condition, std::chrono::duration_cast<AsioMainQueue::Duration>(
                                         std::chrono::duration<double>(seconds)));
}

void HandsetOnEmulator::settle(double seconds) {
    queue.runFor(std::chrono::duration_cast<AsioMainQueue::Duration>(
        std::chrono::duration<double>(seconds)));
}

std::shared_ptr<AMStateInfoViewController> HandsetOnEmulator::root() const {
    return handset.root();
}

bool HandsetOnEmulator::openPort(int port) {
    const std::string id = AMStateInfoViewController::buttonId(port);
    if (!runUntil([&] { return root()->view().isEnabled(id); }))
        return false;
    // A failed press gives false. After the press, the screen on top must be the other-functions
    // screen.
    if (!ui.press(id))
        return false;
    auto screen = ui.top();
    return screen && screen->kind() == "AMOtherFunctionViewController";
}

bool HandsetOnEmulator::waitForGELink(int port) {
    return runUntil([this, port] { return env.singleton.isGE(port); });
}

void HandsetOnEmulator::closeModals() {
    // Each pass answers one alert or, when there is none, closes one dialog. The loop stops when
    // neither is open.
    while (ui.answerAlert(0) || ui.closeDialog()) {
    }
}

std::shared_ptr<AlertView> HandsetOnEmulator::lastAlert() const {
    return ui.alerts().empty() ? nullptr : ui.alerts().back();
}

bool HandsetOnEmulator::waitForAlert(const std::string& message, double seconds) {
    return runUntil([&] { return alertCount(message) > 0; }, seconds);
}

// Counts exact message matches, so an alert shown twice counts twice.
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
    // The last of the emulator's session ids is taken as the current one; 0 when there is none.
    return ids.empty() ? 0 : ids.back();
}

std::vector<emulator::ReceivedFrame> HandsetOnEmulator::receivedFrames(std::size_t from) const {
    auto frames = box.receivedFrames(currentSession());
    // A `from` at or past the end gives nothing. For example, with 5 frames and from = 3, frames 3
    // and 4 come back.
    if (from >= frames.size())
        return {};
    return {frames.begin() + static_cast<std::ptrdiff_t>(from), frames.end()};
}

}  // namespace amfield::testing
