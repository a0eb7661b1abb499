// The whole handset, headless: the application started against the burner-box emulator on
// loopback, through the real transport, with the recording interface in place of a front end.
// The test thread is the main queue: it runs the queue until a condition holds, within a bound.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "apps/common/HandsetApplication.h"
#include "emulator/BurnerBoxEmulator.h"
#include "link/Clock.h"
#include "screens/AMStateInfoViewController.h"
#include "screens/AppEnvironment.h"
#include "tests/support/RecordingUserInterface.h"
#include "transport/AsioMainQueue.h"

namespace amfield::testing {

class HandsetOnEmulator : public ::testing::Test {
protected:
    // Fast timing for tests: the box is polled every 0.15 s and the AMs send a KR every 0.25 s.
    static constexpr double kPollSeconds = 0.15;
    static constexpr double kKrSeconds = 0.25;
    // Long enough for any round trip on loopback, short enough to keep a failing test quick.
    static constexpr double kWaitSeconds = 5.0;

    void SetUp() override;
    void TearDown() override;

    // Starts the emulator (if not yet running), then the application, and waits until every
    // plugged AM shows its ESN on the AM state screen. False on timeout.
    bool startApp();

    // Runs the main queue until `condition` holds (checked after every task) or `seconds` pass.
    bool runUntil(const std::function<bool()>& condition, double seconds = kWaitSeconds);
    // Runs the main queue for `seconds` (for a pause that the scenario itself needs).
    void settle(double seconds);
    // Sends a poll and waits until the box's answer to it has been handled. The box answers in
    // order, so every reply it sent for an earlier request (delayed ones aside) has been handled
    // by then: what a test asserts did not happen, did not.
    bool syncWithBox();
    // Every frame the handset has received, whole, in order.
    const std::vector<Bytes>& handsetReceived() const { return handsetReceived_; }

    std::shared_ptr<AMStateInfoViewController> root() const;
    // The top screen as `T`, or nullptr when another kind is on top.
    template <typename T>
    std::shared_ptr<T> top() const {
        auto screen = ui.top();
        return screen && screen->kind() == T::kKind ? std::static_pointer_cast<T>(screen) : nullptr;
    }
    template <typename T>
    bool waitForTop(double seconds = kWaitSeconds) {
        return runUntil([this] { return top<T>() != nullptr; }, seconds);
    }

    // Presses the port's button on the AM state screen once it is enabled; true when the
    // other-functions screen for that AM is on top.
    bool openPort(int port);
    // Waits until the port's requests go as management packets (its GE link is up).
    bool waitForGELink(int port);

    // Closes whatever alerts and result dialogs are open, as an operator who has read them
    // (an alert's button 0); their answers reach the screens with the next queue run.
    void closeModals();

    // Alerts: the last one shown, and waiting for a given message.
    std::shared_ptr<AlertView> lastAlert() const;
    bool waitForAlert(const std::string& message, double seconds = kWaitSeconds);
    std::size_t alertCount(const std::string& message) const;
    bool waitForDialog(std::size_t count, double seconds = kWaitSeconds);

    // The current session's frames received by the emulator, from `from` on.
    int currentSession() const;
    std::vector<emulator::ReceivedFrame> receivedFrames(std::size_t from = 0) const;
    std::size_t receivedCount() const { return receivedFrames().size(); }

    emulator::BurnerBoxEmulator box;
    emulator::EmulatorOptions boxOptions;
    AsioMainQueue queue;
    RecordingUserInterface ui{queue};
    SystemClock clock;
    HandsetApplication handset{queue, ui, clock};
    // The handset's environment, to adjust before startApp() and to look into.
    AppEnvironment& env = handset.environment();

private:
    std::vector<Bytes> handsetReceived_;
    std::size_t pollsSent_ = 0;
    std::size_t reportsReceived_ = 0;
};

}  // namespace amfield::testing
