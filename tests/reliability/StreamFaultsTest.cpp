// Byte-exact damage to the stream from the box, through the real transport: the peer closing in
// the middle of a header or a body, headers announcing lengths from 0 to 65,535, garbage, and a
// thousand frames in one write. Nothing half-received is ever acted on, the loop keeps its step
// while the connection stands, and a lost connection ends in the link-lost alert and a clean
// reconnection.
#include <gtest/gtest.h>

#include <random>

#include "tests/support/HandsetOnScriptedBox.h"

namespace amfield::testing {
namespace {

constexpr const char* kLinkLost = "无法连接烧录器，请检查您的网络设置！";

Bytes header(std::uint16_t frameLength, std::uint8_t port, std::uint8_t subType) {
    Bytes h;
    wire::appendBoxFrameHeader(h, frameLength, port, subType);
    return h;
}

Bytes concat(Bytes a, const Bytes& b) {
    appendBytes(a, b);
    return a;
}

class StreamFaults : public HandsetOnScriptedBox {
protected:
    // The report that puts port 1 online: the handset answers it with an ESN request.
    const Bytes port1Online = amStateReply(0, 0, 1, 1);

    // The loop is in step: a report sent now is taken whole and answered.
    bool inStep() {
        const int before = count("box:23@1");
        return peer.send(port1Online) && waitFor([&] { return count("box:23@1") > before; });
    }
    bool linkLostShown() {
        return waitFor(
            [&] { return !ui.alerts().empty() && ui.alerts().back()->message() == kLinkLost; });
    }
    // Answers the alert; the root connects again and its first poll arrives.
    bool reconnected() {
        const int connections = peer.connections();
        return ui.answerAlert(0) &&
               waitFor([&] { return peer.connections() > connections && !peer.frames().empty(); });
    }
};

struct ClosingRow {
    const char* name;
    Bytes sent;  // the last bytes before the peer closes
};

class ClosingMidFrame : public StreamFaults, public ::testing::WithParamInterface<ClosingRow> {};

TEST_P(ClosingMidFrame, NothingHalfReceivedIsActedOnAndTheAlertLeadsToANewLink) {
    start();
    ASSERT_TRUE(peer.send(GetParam().sent));
    peer.closeConnection();
    ASSERT_TRUE(linkLostShown());
    EXPECT_EQ(ui.alerts().size(), 1u);
    EXPECT_EQ(ui.alerts().back()->title(), "错误");
    EXPECT_EQ(count("box:23@1"), 0) << "a partial report was acted on";
    EXPECT_EQ(env.singleton.AM1(), kPortOffline);
    ASSERT_TRUE(reconnected());
    EXPECT_TRUE(inStep());
    EXPECT_EQ(ui.alerts().size(), 1u);
}

const Bytes kReport = amStateReply(0, 0, 1, 1);

INSTANTIATE_TEST_SUITE_P(
    EveryCut, ClosingMidFrame,
    ::testing::Values(ClosingRow{"InTheHeader", Bytes(kReport.begin(), kReport.begin() + 5)},
                      ClosingRow{"AfterTheHeader", Bytes(kReport.begin(), kReport.begin() + 12)},
                      ClosingRow{"InTheBody", Bytes(kReport.begin(), kReport.begin() + 14)},
                      ClosingRow{"Announcing1ByteThenClosing", header(13, 0, 1)},
                      ClosingRow{"Announcing65535BytesThenClosingAfter1000",
                                 concat(header(0xFFFF, 0, 1), Bytes(1000, 0))}),
    [](const auto& info) { return std::string(info.param.name); });

struct LengthRow {
    const char* name;
    Bytes frame;  // a whole frame as the header announces it (or a bare header)
};

class AnnouncedLengths : public StreamFaults, public ::testing::WithParamInterface<LengthRow> {};

TEST_P(AnnouncedLengths, TheLoopKeepsItsStepAndShowsNothing) {
    start();
    // The frame and a report in one write: the report is read as the next frame.
    ASSERT_TRUE(peer.send(concat(GetParam().frame, port1Online)));
    ASSERT_TRUE(waitFor([&] { return count("box:23@1") > 0; }));
    // The next report's ESN request arrives behind anything the first frame led to.
    EXPECT_TRUE(inStep());
    EXPECT_EQ(count("box:23@1"), 2);
    EXPECT_TRUE(ui.alerts().empty());
}

INSTANTIATE_TEST_SUITE_P(
    EveryLength, AnnouncedLengths,
    ::testing::Values(
        LengthRow{"Zero", header(0, 0, 1)}, LengthRow{"One", header(1, 0, 1)},
        LengthRow{"Twelve", header(12, 0, 1)},
        LengthRow{"ThirteenWithItsByte", concat(header(13, 0, 1), Bytes{0})},
        LengthRow{"ShortReportOf2Bytes", concat(header(14, 0, 1), Bytes{0, 0})},
        LengthRow{"ShortBoxMessage", concat(header(16, 1, 1), Bytes{0xAB, 0xCD, 0, 4})},
        LengthRow{"ShortManagementPacket", concat(header(60, 1, 11), Bytes(48, 0))},
        LengthRow{"Max65535FromPort1", concat(header(0xFFFF, 1, 1), Bytes(0xFFFF - 12, 0))},
        LengthRow{"Max65535Management", concat(header(0xFFFF, 2, 11), Bytes(0xFFFF - 12, 0x5A))}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(StreamFaults, GarbageIsReadAsFramesWithoutHarmUntilTheLinkIsCut) {
    start();
    std::mt19937 random(20240607);
    Bytes garbage(256 * 1024);
    for (auto& b : garbage)
        b = static_cast<std::uint8_t>(random());
    ASSERT_TRUE(peer.send(garbage));
    // The stream has lost its step and is not resynchronised; the operator sees nothing until
    // the link is cut.
    peer.closeConnection();
    ASSERT_TRUE(linkLostShown());
    EXPECT_EQ(ui.alerts().size(), 1u);
    ASSERT_TRUE(reconnected());
    EXPECT_TRUE(inStep());
}

TEST_F(StreamFaults, AThousandFramesInOneWriteAreEachHandledOnce) {
    start();
    constexpr int kFrames = 1000;
    Bytes burst;
    for (int i = 0; i < kFrames; ++i)
        appendBytes(burst, port1Online);
    ASSERT_TRUE(peer.send(burst));
    // Every online report of a port without ESN asks for the ESN once.
    ASSERT_TRUE(waitFor([&] { return count("box:23@1") >= kFrames; }, 20));
    EXPECT_TRUE(inStep());
    EXPECT_EQ(count("box:23@1"), kFrames + 1);
    EXPECT_TRUE(ui.alerts().empty());
}

}  // namespace
}  // namespace amfield::testing
