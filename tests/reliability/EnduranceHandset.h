// The headless handset of the endurance run (recording interface, real transport, fast poll and
// a short request time limit), the tally of what it was shown, and the one-byte commands it sends
// to the emulator in its child process.
#pragma once

#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "apps/common/HandsetApplication.h"
#include "link/Singleton.h"
#include "tests/support/RecordingUserInterface.h"
#include "transport/AsioMainQueue.h"

namespace amfield::testing {

inline constexpr const char* kLinkLost = "无法连接烧录器，请检查您的网络设置！";
inline constexpr double kRequestTimeout = 1.0;

// Commands to the box process, one byte each; end of file stops the box.
inline constexpr char kCloseNow = 'c';
inline constexpr char kFaultsOn = 'f';  // random faults from now on (a new phase of the count)
inline constexpr char kQuiet = 'q';     // no faults, every AM plugged and keeping alive
inline constexpr char kMark = 'm';      // mark "pass-N" (N = 1, 2, ...) in the settings history,
                                        // then one byte back when it is there
inline constexpr char kMarkAuto = 'A';  // the same with "auto-N"
inline constexpr char kMarkLink = 'l';  // the same with "link-N"
inline constexpr char kAutoFaultsOn = 'a';  // kFaultsOn, with AMs swapped between the ports and
                                            // the queue beside the box

struct Tally {
    long cycles = 0, actions = 0, dialogs = 0, alerts = 0, linkLosses = 0;
    long stuck = 0;  // an overlay outlived the request time limit, or a link was not regained
};

class Handset {
public:
    // `commands`: the pipe to the box process; `acks`: the pipe back from it.
    Handset(std::uint16_t boxPort, int commands, int acks) : commands_(commands), acks_(acks) {
        env.link.pollIntervalSeconds = 0.15;
        env.requestTimeoutSeconds = kRequestTimeout;
        env.link.boxOverride = BoxAddress{"127.0.0.1", boxPort};
        handset.delegate().launchBlockSeconds = 0;
        handset.launch();
    }

    void tellBox(char command) { (void)!::write(commands_, &command, 1); }
    // Marks the box's settings history (`command`: kMark, kMarkAuto or kMarkLink); true once the
    // box says the mark is there (within 5 s).
    bool markBox(char command = kMark) {
        tellBox(command);
        pollfd fd{acks_, POLLIN, 0};
        char ack = 0;
        return ::poll(&fd, 1, 5000) == 1 && ::read(acks_, &ack, 1) == 1;
    }
    bool runUntil(const std::function<bool()>& condition, double seconds) {
        return queue.runUntil(condition, std::chrono::duration_cast<AsioMainQueue::Duration>(
                                             std::chrono::duration<double>(seconds)));
    }
    void settle(double seconds) {
        queue.runFor(std::chrono::duration_cast<AsioMainQueue::Duration>(
            std::chrono::duration<double>(seconds)));
    }
    bool linked() {
        Singleton& s = env.singleton;
        return s.isOnline(1) && s.isOnline(3);
    }
    // Answers every open alert and dialog the way an operator would (the link-lost alert
    // reconnects), in the order they were raised, whichever kind is in front; counts what was
    // shown, then forgets it so that the record does not grow.
    void dismissAll(Tally& t) {
        for (int answered = 0; answered < 1000; ++answered) {
            const auto alerts = ui.openAlerts();
            const bool linkLost = !alerts.empty() && alerts.front()->message() == kLinkLost;
            if (!alerts.empty() && ui.answerAlert(0)) {
                ++t.alerts;
                t.linkLosses += linkLost;
                settle(0.01);
            } else if (ui.closeDialog()) {
                ++t.dialogs;
            } else {
                break;
            }
        }
        if (ui.openAlerts().empty() && !ui.visibleOverlay())
            ui.clear();
    }

    AsioMainQueue queue;
    RecordingUserInterface ui{queue};
    SystemClock clock;
    HandsetApplication handset{queue, ui, clock};
    AppEnvironment& env = handset.environment();

private:
    int commands_;
    int acks_;
};

}  // namespace amfield::testing
