// The link on its own (BoxLink with a recording reply handler, real transport) against a scripted
// box on loopback. No screen is involved: the handler records what the link hands to the screen
// in front.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "link/BoxLink.h"
#include "tests/support/BoxFrames.h"
#include "tests/support/ScriptedPeer.h"
#include "transport/AsioMainQueue.h"

namespace amfield::testing {

// Records everything the link hands to the screen in front.
class RecordingHandler : public LinkReplyHandler {
public:
    struct Received {
        int code = 0;
        Bytes body;
        bool viaBoxMessage = false;
        bool checked = false;
        int port = 0;
    };
    std::vector<Received> replies;
    std::vector<Failure> discoveryFailures;
    std::vector<std::optional<TcpError>> linkFailures;
    int reports = 0;
    bool discovery = true;  // like the AM state screen

    void handleReply(const Reply& r) override {
        replies.push_back(
            {r.code, Bytes(r.body.begin(), r.body.end()), r.viaBoxMessage, r.checked, r.port});
    }
    bool takesDiscoveryReplies() const override { return discovery; }
    void discoveryReplyFailed(const Failure& failure) override {
        discoveryFailures.push_back(failure);
    }
    void retrieveAMStateInfo() override { ++reports; }
    void linkDidFail(const std::optional<TcpError>& error) override {
        linkFailures.push_back(error);
    }
    std::size_t count(int code) const {
        std::size_t n = 0;
        for (const auto& r : replies)
            n += r.code == code;
        return n;
    }
};

// A reply code no screen takes: sent behind a frame under test, its arrival at the handler shows
// that the link has handled everything before it.
inline constexpr std::uint16_t kMarkerCode = 250;

class LinkFixture : public ::testing::Test {
protected:
    void SetUp() override {
        settings.mainQueue = &queue;
        settings.clock = &clock;
        settings.boxOverride = BoxAddress{"127.0.0.1", peer.port()};
        settings.pollIntervalSeconds = 3600;  // the test sends the box's reports itself
    }

    // Connects, as the AM state screen does at start-up, and waits for the first poll.
    void start() {
        link.setReplyHandler(handler);
        link.cutOffSocket();
        ASSERT_TRUE(link.socketConnectHost());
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
    // Sends `frame` and a marker behind it, and waits until the link has handled both.
    void deliver(const Bytes& frame) {
        const std::size_t markers = handler->count(kMarkerCode);
        Bytes stream = frame;
        appendBytes(stream, wire::buildBoxMessageFrame(1, kMarkerCode, Bytes{0, 0, 0, 0}));
        ASSERT_TRUE(peer.send(stream));
        ASSERT_TRUE(waitFor([&] { return handler->count(kMarkerCode) > markers; }))
            << "the link did not get to the marker";
    }
    // Writes a poll and waits for the box to receive it: whatever the link wrote before has
    // arrived by then.
    void flushWrites() {
        const int polls = count("state");
        link.longConnectToSocket();
        ASSERT_TRUE(waitForKind("state", polls + 1)) << "the poll did not arrive";
    }
    // What the link has written so far, as short names.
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
    // ESN, MAC and CA for `port`, answered as a prompt box would.
    void discover(std::uint8_t port, const std::string& esn, const MacBytes& mac) {
        const std::string p = std::to_string(port);
        ASSERT_TRUE(waitForKind("box:23@" + p)) << "ESN request";
        deliver(esnReply(port, esn));
        ASSERT_TRUE(waitForKind("box:126@" + p)) << "MAC query";
        deliver(macReply(port, mac));
        ASSERT_TRUE(waitForKind("mgmt:1/0@" + p)) << "CA";
    }

    AsioMainQueue queue;
    FixedClock clock{1600000000.5};
    ScriptedPeer peer;
    LinkSettings settings;
    GlobalVariable g;
    Singleton s;
    BoxLink link{settings, s, g};
    std::shared_ptr<RecordingHandler> handler = std::make_shared<RecordingHandler>();
};

}  // namespace amfield::testing
