// AMs that take time over each request: each AM answers its requests one after another, in the
// order they arrived, each at least the latency after the one before, while the AMs on the other
// ports work at the same time. Times come from the emulator's own clock.
#include <thread>

#include "tests/emulator/EmulatorFixture.h"

namespace amfield::emulator::testing {
namespace {

constexpr Millis kLatency = 100ms;

// The reply codes of a burn as the handset sends it, then of its read-back.
const std::vector<int> kBurnCodes = {89, 101, 105, 93, 97, 81, 85, 4};
const std::vector<FrameKind> kBurnKinds = {
    FrameKind::BurnIP,     FrameKind::BurnTPID1,      FrameKind::BurnTPID2,  FrameKind::BurnPevlan,
    FrameKind::BurnCevlan, FrameKind::BurnDevicename, FrameKind::BurnIfname, FrameKind::AMInfoQuery,
};

class AmLatency : public EmulatorFixture {
protected:
    EmulatorOptions options() const override {
        EmulatorOptions slow = EmulatorFixture::options();
        slow.amLatency = kLatency;
        return slow;
    }

    // The seven burn requests for the AM on `amPort` as box messages, then its AM information
    // query, back to back.
    Bytes burnAndReadBack(int amPort, std::uint8_t lastIpByte) {
        const std::optional<Bytes> frames[] = {
            format.encodeIPPacket(0x0A000000u | lastIpByte, amPort, 1),
            format.encodeVLANTYPE1Packet(33024, amPort, 1),
            format.encodeVLANTYPE2Packet(34984, amPort, 1),
            format.encodePevlanPacket(300, amPort, 1),
            format.encodeCevlanPacket(400, amPort, 1),
            format.encodeDevicenamePacket(u"SLOW", amPort, 1),
            format.encodeIfnamePacket(u"GE9", amPort, 1),
            format.encodeAMInfoPacket(amPort, 1),
        };
        Bytes all;
        for (const auto& frame : frames)
            appendBytes(all, frame.value());
        return all;
    }

    // The AM replies that arrive, up to `count`, within a bound.
    std::vector<AmReply> readReplies(std::size_t count) {
        std::vector<AmReply> replies;
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (replies.size() < count && std::chrono::steady_clock::now() < deadline) {
            const auto frame = client->readFrameWhere(
                [](const BoxFrame& f) { return f.port != 0 && !f.isKR() && !f.isNS(); }, 1000ms);
            if (frame) {
                if (auto reply = asAmReply(*frame, store))
                    replies.push_back(std::move(*reply));
            }
        }
        return replies;
    }

    std::vector<AnsweredRequest> answeredOn(int amPort) {
        std::vector<AnsweredRequest> out;
        for (const AnsweredRequest& a : emulator.answeredRequests()) {
            if (a.port == amPort)
                out.push_back(a);
        }
        return out;
    }

    // Waits (bounded) until the box has taken `count` frames of `kind`.
    bool waitForReceived(FrameKind kind, std::uint64_t count) {
        for (int i = 0; i < 500 && emulator.receivedCount(kind) < count; ++i)
            std::this_thread::sleep_for(10ms);
        return emulator.receivedCount(kind) >= count;
    }
};

TEST_F(AmLatency, EachAmAnswersInOrderEachReplyALatencyAfterTheLast) {
    Bytes both = burnAndReadBack(2, 2);
    appendBytes(both, burnAndReadBack(3, 3));
    ASSERT_TRUE(client->send(both));

    const auto replies = readReplies(2 * kBurnCodes.size());
    ASSERT_EQ(replies.size(), 2 * kBurnCodes.size());
    for (int amPort : {2, 3}) {
        SCOPED_TRACE(amPort);
        std::vector<int> codes;
        for (const AmReply& reply : replies) {
            if (reply.port == amPort)
                codes.push_back(reply.code);
        }
        EXPECT_EQ(codes, kBurnCodes);
        // The read-back, answered last, reports every item stored before it.
        const AmReply& readBack = *std::find_if(replies.rbegin(), replies.rend(),
                                                [&](const AmReply& r) { return r.port == amPort; });
        const auto info = decodeAMInfo(readBack.body, readBack.crcValid);
        ASSERT_TRUE(info.ok());
        EXPECT_EQ(info->ip, (wire::Ipv4{10, 0, 0, static_cast<std::uint8_t>(amPort)}));
        EXPECT_EQ(info->hostName, "SLOW");

        const auto answered = answeredOn(amPort);
        ASSERT_EQ(answered.size(), kBurnKinds.size());
        for (std::size_t i = 0; i < answered.size(); ++i) {
            EXPECT_EQ(answered[i].kind, kBurnKinds[i]) << i;
            EXPECT_EQ(answered[i].esn, emulator.am(amPort).esn);
            EXPECT_GE(answered[i].answered - answered[i].arrived, kLatency) << i;
            if (i > 0) {
                EXPECT_GE(answered[i].answered - answered[i - 1].answered, kLatency) << i;
            }
        }
    }
    // One queue per AM: PORT3's AM does not wait for PORT2's to finish.
    const auto all = emulator.answeredRequests();
    const auto firstOf3 =
        std::find_if(all.begin(), all.end(), [](const AnsweredRequest& a) { return a.port == 3; });
    const auto lastOf2 = std::find_if(all.rbegin(), all.rend(),
                                      [](const AnsweredRequest& a) { return a.port == 2; });
    EXPECT_LT(firstOf3 - all.begin(), all.rend() - lastOf2 - 1);
    expectNoViolations();
}

TEST_F(AmLatency, UnpluggingDropsTheRequestsNotYetAnswered) {
    emulator.setAmLatency(std::chrono::minutes(1));
    const AmSettings before = emulator.am(2).settings;
    ASSERT_TRUE(client->send(burnAndReadBack(2, 2)));
    ASSERT_TRUE(waitForReceived(FrameKind::AMInfoQuery, 1));
    EXPECT_TRUE(emulator.answeredRequests().empty());
    emulator.unplug(2);
    emulator.plug(2);
    emulator.setAmLatency(0ms);

    // The first reply on the port answers the new query: nothing of the burn was stored or sent.
    const auto info = exchange(format.encodeAMInfoPacket(2, 1), 2);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->code, 4);
    EXPECT_EQ(emulator.am(2).settings, before);
    ASSERT_EQ(emulator.answeredRequests().size(), 1u);
    for (const SettingsEvent& e : emulator.settingsHistory())
        EXPECT_NE(e.kind, SettingsEvent::Kind::Stored) << formatSettingsEvent(e);
    expectNoViolations();
}

TEST_F(AmLatency, TheAmServesWhatItTookEvenWhenTheHandsetHasGone) {
    ASSERT_TRUE(client->send(burnAndReadBack(3, 33)));
    ASSERT_TRUE(waitForReceived(FrameKind::AMInfoQuery, 1));
    client.reset();
    for (int i = 0; i < 500 && emulator.answeredRequests().size() < kBurnKinds.size(); ++i)
        std::this_thread::sleep_for(10ms);
    EXPECT_EQ(emulator.answeredRequests().size(), kBurnKinds.size());
    EXPECT_EQ(emulator.am(3).settings.ip, (wire::Ipv4{10, 0, 0, 33}));
    EXPECT_EQ(emulator.am(3).settings.portName, "GE9");
}

}  // namespace
}  // namespace amfield::emulator::testing
