// The whole handset, headless (recording interface, real transport), against a scripted box on
// loopback that the test drives frame by frame.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "apps/common/HandsetApplication.h"
#include "screens/AMBurningViewController.h"
#include "tests/protocol/ReplyBodies.h"
#include "tests/support/BoxFrames.h"
#include "tests/support/RecordingUserInterface.h"
#include "tests/support/ScriptedPeer.h"
#include "transport/AsioMainQueue.h"

namespace amfield::testing {

class HandsetOnScriptedBox : public ::testing::Test {
protected:
    void SetUp() override {
        env.link.boxOverride = BoxAddress{"127.0.0.1", peer.port()};
        env.link.pollIntervalSeconds = 3600;  // the test sends the box's reports itself
        handset.delegate().launchBlockSeconds = 0;
    }
    void TearDown() override { handset.shutdown(); }

    // Starts the application and waits for the connection and its first poll.
    void start() {
        handset.launch();
        ASSERT_TRUE(waitFor([&] { return !peer.frames().empty(); })) << "no AM state request";
    }
    // Checks often: the condition may change on the peer's thread, with no task on the queue.
    bool waitFor(const std::function<bool()>& predicate, double seconds = 5) {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!predicate()) {
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            queue.runFor(std::chrono::milliseconds(2));
        }
        return true;
    }
    // Sends `frame` with a marker behind it and waits until the handset has handled both.
    void deliver(const Bytes& frame) {
        const std::uint8_t id = nextMarker_;
        nextMarker_ = nextMarker_ == 250 ? 10 : nextMarker_ + 1;
        Bytes stream = frame;
        appendBytes(stream, markerFrame(id));
        ASSERT_TRUE(peer.send(stream));
        ASSERT_TRUE(waitFor([&] { return env.singleton.ucPortType() == id; }))
            << "the handset did not get to the marker";
    }
    std::vector<std::string> kinds() {
        std::vector<std::string> out;
        for (const auto& f : peer.frames())
            out.push_back(describe(f));
        return out;
    }
    int count(const std::string& kind) {
        int n = 0;
        for (const auto& k : kinds())
            n += k == kind;
        return n;
    }
    bool waitForKind(const std::string& kind, int atLeast = 1) {
        return waitFor([&] { return count(kind) >= atLeast; });
    }
    const ScreenModel& rootView() { return handset.root()->view(); }
    // Port 1's AM discovered: its ESN ("ESN-AM1") and MAC read, the box's next report handled.
    void discoverPort1() {
        deliver(amStateReply(0, 0, 1, 1));
        ASSERT_TRUE(waitForKind("box:23@1"));
        deliver(esnReply(1, "ESN-AM1"));
        ASSERT_TRUE(waitForKind("box:126@1"));
        deliver(macReply(1, kPort1Mac));
        deliver(amStateReply(0, 0, 1, 1));
    }
    // Port 1's page and then its burn screen open, the form filled from the AM (IP 10.0.0.1).
    void openPort1BurnScreen(std::shared_ptr<AMBurningViewController>* opened = nullptr) {
        ASSERT_NO_FATAL_FAILURE(discoverPort1());
        ASSERT_TRUE(ui.press("am1Button"));
        ASSERT_TRUE(ui.press("burningButton"));
        ASSERT_TRUE(waitForKind("box:3@1")) << "the form asks for the AM's values";
        AMInfoFields fields;
        fields.ip = {10, 0, 0, 1};
        fields.version = {"V1", "", "", ""};
        deliver(wire::buildBoxMessageFrame(1, code::kAMInfoReply, amInfoBody(fields)));
        auto screen = std::dynamic_pointer_cast<AMBurningViewController>(ui.top());
        ASSERT_NE(screen, nullptr);
        ASSERT_TRUE(screen->formFilled());
        if (opened)
            *opened = screen;
    }

    static constexpr MacBytes kPort1Mac{0x02, 0x00, 0x00, 0x00, 0x00, 0x01};
    // Answers every open alert with its button 0, as an operator who has read them.
    void closeAlerts() {
        while (ui.answerAlert(0)) {
        }
    }

    AsioMainQueue queue;
    RecordingUserInterface ui{queue};
    FixedClock clock{1600000000.5};
    ScriptedPeer peer;
    HandsetApplication handset{queue, ui, clock};
    AppEnvironment& env = handset.environment();

private:
    std::uint8_t nextMarker_ = 10;
};

}  // namespace amfield::testing
