// A headless handset (AM state screen, recording interface, real transport) against a scripted
// box on loopback, plus the box-side frames the tests send.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "link/Singleton.h"
#include "protocol/Envelope.h"
#include "protocol/GlobalVariable.h"
#include "protocol/MessageFormat.h"
#include "screens/AppDelegate.h"
#include "tests/link/ScriptedPeer.h"
#include "transport/AsioMainQueue.h"
#include "ui/testing/RecordingUserInterface.h"

namespace amfield::testing {

inline Bytes amStateReply(std::uint8_t status, std::uint8_t p1, std::uint8_t p2, std::uint8_t p3) {
    Bytes frame;
    wire::appendBoxFrameHeader(frame, 16, 0, wire::kSubTypeBoxMessage);
    frame.insert(frame.end(), {status, p1, p2, p3});
    return frame;
}

inline EsnBytes esnOf(const std::string& text) {
    EsnBytes esn{};
    for (std::size_t i = 0; i < text.size() && i < esn.size(); ++i)
        esn[i] = static_cast<std::uint8_t>(text[i]);
    return esn;
}

// The electronic-label reply (code 24) that carries `esn` as the bar code.
inline Bytes esnReply(std::uint8_t port, const std::string& esn, std::uint32_t status = 1) {
    Bytes body = {0x00, 0x0A, 0x01, 0x14};
    appendU32BE(body, status);
    Bytes record(kElabelRecordSize, 0);
    const EsnBytes bytes = esnOf(esn);
    std::copy(bytes.begin(), bytes.end(), record.begin() + kElabelBarCodeOffset);
    appendBytes(body, record);
    return wire::buildBoxMessageFrame(port, code::kElabelReply, body);
}

inline Bytes macReply(std::uint8_t port, const MacBytes& mac) {
    Bytes body = {0x00, 0x02, 0x00, 0x06};
    appendBytes(body, mac);
    return wire::buildBoxMessageFrame(port, code::kGetAMMacReply, body);
}

inline Bytes nsFrame(std::uint8_t port, std::uint32_t amId, std::uint16_t subId,
                     const std::string& esn) {
    const auto header =
        wire::makeSecureHeader(msgclass::kDiscovery, msgclass::kNSCode, amId, subId, 0);
    Bytes secure(header.begin(), header.begin() + 20);
    appendBytes(secure, esnOf(esn));
    appendZeros(secure, 28);
    wire::ManagementEnvelope envelope;
    envelope.port = port;
    envelope.subType = wire::kSubTypeInboundManagement;
    return wire::buildManagementFrame(envelope, secure);
}

inline Bytes krFrame(std::uint8_t port, std::uint32_t amId, std::uint16_t subId,
                     std::uint32_t sequence) {
    const auto header =
        wire::makeSecureHeader(msgclass::kKeepalive, msgclass::kKRCode, amId, subId, sequence);
    Bytes secure(header.begin(), header.end());
    appendBytes(secure, wire::kSecureMarker);
    wire::ManagementEnvelope envelope;
    envelope.port = port;
    envelope.subType = wire::kSubTypeInboundManagement;
    envelope.sourceMac = {0x02, 0, 0, 0, 0, port};
    envelope.destinationMac = {0x0A, 0, 0, 0, 0, 0x01};
    envelope.sourceIp = {10, 0, 0, port};
    envelope.destinationIp = {10, 0, 0, 100};
    return wire::buildManagementFrame(envelope, secure);
}

// An encrypted reply from an AM, as it arrives (sub-type 11).
inline Bytes managementReply(std::uint8_t port, std::uint8_t replyCode, std::uint32_t amId,
                             std::uint16_t subId, std::uint32_t sequence, const Bytes& body) {
    wire::ManagementEnvelope envelope;
    envelope.port = port;
    envelope.subType = wire::kSubTypeInboundManagement;
    return *wire::buildEncryptedFrame(
        envelope, wire::makeSecureHeader(msgclass::kRequest, replyCode, amId, subId, sequence),
        body);
}

// "state", "box:CODE@PORT", "mgmt:CLASS/CODE@PORT", "optical@PORT" or "other".
inline std::string describe(const Bytes& frame) {
    if (frame.size() < 12)
        return "other";
    const int port = frame[5];
    const int subType = frame[7];
    if (frame.size() == 12 && port == 0 && subType == 1)
        return "state";
    if (frame.size() == 12 && subType == 3)
        return "optical@" + std::to_string(port);
    if (subType == 1 && frame.size() >= 20)
        return "box:" + std::to_string(frame[15]) + "@" + std::to_string(port);
    if (subType == 0 && frame.size() >= 61) {
        return "mgmt:" + std::to_string(frame[59]) + "/" + std::to_string(frame[60]) + "@" +
               std::to_string(port);
    }
    return "other";
}

class LinkFixture : public ::testing::Test {
protected:
    void SetUp() override {
        Singleton::resetSharedInstance();
        GlobalVariable::resetSharedInstance();
        env.mainQueue = &queue;
        env.ui = &ui;
        env.clock = &clock;
        env.boxOverride = BoxAddress{"127.0.0.1", peer.port()};
        env.pollIntervalSeconds = 3600;  // the test sends the box's reports itself
    }
    void TearDown() override {
        Singleton::resetSharedInstance();
        queue.runFor(std::chrono::milliseconds(20));
        Singleton::resetSharedInstance();  // in case a queued alert answer reconnected
    }

    // Starts the application and waits for the connection and its first poll.
    void start() {
        app = std::make_unique<AppDelegate>(env);
        app->launchBlockSeconds = 0;
        app->applicationDidFinishLaunchingWithOptions();
        ASSERT_TRUE(waitFor([&] { return !peer.frames().empty(); })) << "no AM state request";
    }
    // Checks often: the condition may change on the peer's thread, with no task on the queue.
    bool waitFor(const std::function<bool()>& predicate, double seconds = 5) {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!predicate()) {
            if (std::chrono::steady_clock::now() >= deadline) return false;
            queue.runFor(std::chrono::milliseconds(2));
        }
        return true;
    }
    // Sends and lets the handset handle it (until `predicate`, or for a short while).
    void deliver(const Bytes& frame) {
        ASSERT_TRUE(peer.send(frame));
        settle();
    }
    void settle() { queue.runFor(std::chrono::milliseconds(40)); }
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
    RecordingUserInterface ui{queue};
    FixedClock clock{1600000000.5};
    AppEnvironment env;
    ScriptedPeer peer;
    std::unique_ptr<AppDelegate> app;
};

}  // namespace amfield::testing
