// A running emulator on a free loopback port with a fast keepalive, one connected hand-driven
// handset, and the handset's discovery steps (ESN, MAC, CA, NS, NA, KR) for one port.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "emulator/BurnerBoxEmulator.h"
#include "protocol/MessageFormat.h"
#include "protocol/ReplyDecoders.h"
#include "tests/emulator/HandsetClient.h"

namespace amfield::emulator::testing {

inline constexpr double kFastKrInterval = 0.2;
inline constexpr Millis kReplyTimeout = 2000ms;

class EmulatorFixture : public ::testing::Test {
protected:
    void SetUp() override {
        for (int port = 1; port <= 3; ++port)
            *store.caSeqNum(port) = kInitialSequenceNumber;
        const auto started = emulator.start(options());
        ASSERT_TRUE(started.ok()) << started.failure().message;
        port = started.value();
        client = std::make_unique<HandsetClient>(port);
        ASSERT_TRUE(client->connected());
    }
    void TearDown() override {
        client.reset();
        emulator.stop();
    }

    // What the emulator starts with; a fixture for a site or slow AMs adds to it.
    virtual EmulatorOptions options() const { return {"127.0.0.1", 0, kFastKrInterval}; }

    void expectNoViolations() {
        for (const Violation& v : emulator.violations())
            ADD_FAILURE() << v.describe();
    }
    // Violations whose text contains `part`.
    std::size_t violationsMentioning(const std::string& part) {
        std::size_t n = 0;
        for (const Violation& v : emulator.violations())
            n += v.what.find(part) != std::string::npos;
        return n;
    }

    // Sends an AM state request and returns the port states of the box's reply ("00 00 01 00":
    // status, then PORT1..3), passing over what comes before it.
    std::string pollPortStates(HandsetClient& handset) {
        if (!handset.send(MessageFormat::encodeAMStatePacket()))
            return "not sent";
        const auto reply =
            handset.readFrameWhere([](const BoxFrame& f) { return f.port == 0; }, kReplyTimeout);
        return reply ? hexString(reply->payload()) : "no reply";
    }

    // Sends `frame` and returns the AM's reply on `amPort` (KRs, NSs and state replies passed
    // over).
    std::optional<AmReply> exchange(const std::optional<Bytes>& frame, int amPort,
                                    Millis timeout = kReplyTimeout) {
        if (!client->send(frame))
            return std::nullopt;
        return nextReply(amPort, timeout);
    }
    std::optional<AmReply> nextReply(int amPort, Millis timeout = kReplyTimeout) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline) {
            const auto left =
                std::chrono::duration_cast<Millis>(deadline - std::chrono::steady_clock::now());
            auto frame = client->readFrameWhere(
                [&](const BoxFrame& f) { return f.port == amPort && !f.isKR() && !f.isNS(); },
                left);
            if (!frame)
                return std::nullopt;
            if (auto reply = asAmReply(*frame, store))
                return reply;
        }
        return std::nullopt;
    }

    // The handset's discovery of the AM on `amPort`, through to the first KR, answered. The
    // identity store ends as the handset's would.
    void discover(int amPort) {
        const auto esnReply = exchange(MessageFormat::encodeESNRequestPacket(amPort), amPort);
        ASSERT_TRUE(esnReply && esnReply->code == 24);
        const auto label = decodeElabel(esnReply->body, esnReply->crcValid);
        ASSERT_TRUE(label.ok() && label->record);
        *store.esn(amPort) = barCodeOf(*label->record);

        const auto macReply = exchange(MessageFormat::encodeGetAMMacPacket(amPort, 1), amPort);
        ASSERT_TRUE(macReply && macReply->code == 127);
        const auto mac = decodePortMac(macReply->body, macReply->crcValid);
        ASSERT_TRUE(mac && mac->ok());
        *store.mac(amPort) = mac->value();

        ASSERT_TRUE(client->send(
            MessageFormat::encodeCAPacket(amPort, *store.esn(amPort), *store.mac(amPort))));
        const auto ns = client->readFrameWhere(
            [&](const BoxFrame& f) { return f.port == amPort && f.isNS(); }, kReplyTimeout);
        ASSERT_TRUE(ns);
        ASSERT_EQ(ns->payload().size(), kNSPayloadSize);
        ASSERT_TRUE(std::equal(store.esn(amPort)->begin(), store.esn(amPort)->end(),
                               ns->payload().begin() + 62));
        const auto ids = wire::readManagementIds(ns->payload());
        *store.isAMID(amPort) = true;
        *store.amId(amPort) = ids->amId;
        *store.sAmId(amPort) = ids->subId;

        ASSERT_TRUE(
            client->send(format.encodeNAPacket(amPort, *store.mac(amPort), ids->amId, ids->subId)));
        const auto kr = client->readFrameWhere(
            [&](const BoxFrame& f) { return f.port == amPort && f.isKR(); }, kReplyTimeout);
        ASSERT_TRUE(kr);
        ASSERT_EQ(kr->payload().size(), kKRPayloadSize);
        ASSERT_TRUE(client->send(MessageFormat::encodeKRAnswerPacket(amPort, kr->payload())));
    }

    BurnerBoxEmulator emulator;
    std::uint16_t port = 0;
    std::unique_ptr<HandsetClient> client;
    // The hand-driven handset's identity store and the builders over it.
    GlobalVariable store;
    MessageFormat format{store};
};

}  // namespace amfield::emulator::testing
