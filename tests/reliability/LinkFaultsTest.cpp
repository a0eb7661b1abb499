// Faults of the link and of the box as a whole, end to end against the emulator: resets, a box
// that stops reading, connections refused or unanswered, bad box reports, AMs unplugged in the
// middle of an operation, keepalives stopping, NS and KR floods and replies that never come.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "emulator/AmPackets.h"
#include "protocol/GlobalVariable.h"
#include "screens/AMBurningViewController.h"
#include "screens/AMCheckNodeViewController.h"
#include "screens/AMOtherFunctionViewController.h"
#include "tests/reliability/RelayedHandset.h"

namespace amfield::testing {
namespace {

using emulator::FrameKind;
using Kind = emulator::ReplyFault::Kind;

class LinkFaults : public RelayedHandset {
protected:
    std::uint64_t received(FrameKind kind) const { return box.receivedCount(kind); }
    std::size_t receivedOnPort(FrameKind kind, int port) const {
        std::size_t n = 0;
        for (const auto& f : receivedFrames())
            n += f.kind == kind && f.port == port;
        return n;
    }
    // A burst of AM state requests written as the poll writes them, `chunks` writes of 1 MiB.
    void writeBurst(int chunks, double timeout) {
        const Bytes request = MessageFormat::encodeAMStatePacket();
        Bytes chunk;
        while (chunk.size() < (1u << 20))
            appendBytes(chunk, request);
        for (int i = 0; i < chunks; ++i)
            env.singleton.socket()->writeData(chunk, timeout, 0);
    }
};

TEST_F(LinkFaults, ResetWhileWritesAreQueuedDropsThemAndReconnectsClean) {
    ASSERT_TRUE(startRelayed());
    relay->setReadingFromHandset(false);
    writeBurst(32, -1);  // far more than the socket buffers hold
    settle(0.3);
    relay->reset();
    ASSERT_TRUE(waitForAlert(kLinkLost));
    EXPECT_EQ(ui.alerts().size(), 1u);
    EXPECT_EQ(ui.visibleOverlay(), nullptr);
    const int sessions = static_cast<int>(box.sessionIds().size());
    relay->setReadingFromHandset(true);
    ASSERT_TRUE(reconnectThroughAlerts());
    EXPECT_EQ(static_cast<int>(box.sessionIds().size()), sessions + 1);
    // Nothing of the dropped queue reaches the new connection: it sees only sound frames.
    ASSERT_TRUE(syncWithBox());
    EXPECT_TRUE(box.sessionViolations(currentSession()).empty())
        << box.sessionViolations(currentSession()).front().describe();
    EXPECT_TRUE(readLoopRuns(3));
}

TEST_F(LinkFaults, ABoxThatStopsReadingEndsTheLinkWhenATimedWriteCannotFinish) {
    env.link.pollWriteTimeoutSeconds = 0.5;
    ASSERT_TRUE(startRelayed());
    ASSERT_TRUE(openPort(1));
    relay->setReadingFromHandset(false);
    // Written as the poll writes, with its time limit: once the buffers are full a write stays
    // current past its limit.
    writeBurst(16, env.link.pollWriteTimeoutSeconds);
    ASSERT_TRUE(waitForAlert(kLinkLost, 10));
    EXPECT_EQ(ui.top()->kind(), std::string(AMOtherFunctionViewController::kKind));
    relay->setReadingFromHandset(true);
    ASSERT_TRUE(reconnectThroughAlerts());
    EXPECT_TRUE(readLoopRuns(3));
}

TEST_F(LinkFaults, ConnectRefusedShowsTheAlertAndEachAnswerTriesAgain) {
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(probe, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(probe, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(probe);  // nothing listens there now
    env.link.boxOverride = BoxAddress{"127.0.0.1", ntohs(addr.sin_port)};
    handset.launch();
    for (int attempt = 1; attempt <= 3; ++attempt) {
        ASSERT_TRUE(runUntil([&] { return ui.openAlerts().size() == 1; }));
        EXPECT_EQ(ui.alerts().size(), static_cast<std::size_t>(attempt));
        EXPECT_EQ(lastAlert()->message(), kLinkLost);
        for (int port = 1; port <= 3; ++port)
            EXPECT_FALSE(root()->view().isEnabled(AMStateInfoViewController::buttonId(port)));
        ui.answerAlert(0);
    }
}

TEST_F(LinkFaults, ConnectWithNoAnswerEndsAtTheConnectTimeout) {
    // A listener whose accept queue is full: the kernel leaves further connection requests
    // unanswered.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(listener, 0), 0);
    socklen_t len = sizeof addr;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
    std::vector<int> fillers;
    for (int i = 0; i < 2; ++i) {
        const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        ::connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        fillers.push_back(s);
    }
    settle(0.1);
    env.link.connectTimeoutSeconds = 0.5;
    env.link.boxOverride = BoxAddress{"127.0.0.1", ntohs(addr.sin_port)};
    const auto started = std::chrono::steady_clock::now();
    handset.launch();
    ASSERT_TRUE(waitForAlert(kLinkLost, 5));
    const double waited =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_GE(waited, 0.45) << "the attempt ended before its time limit: not unanswered";
    EXPECT_EQ(ui.alerts().size(), 1u);
    handset.shutdown();
    for (int s : fillers)
        ::close(s);
    ::close(listener);
}

TEST_F(LinkFaults, BadBoxStatusAndUnknownPortStatesChangeNothing) {
    ASSERT_TRUE(startRelayed());
    Singleton& s = env.singleton;
    box.setBoxStatus(1);
    box.unplug(3);
    ASSERT_TRUE(syncWithBox());  // reports with the status set, all ignored
    ASSERT_TRUE(syncWithBox());
    EXPECT_TRUE(s.isOnline(3));
    EXPECT_EQ(root()->view().text("am3Button"), "PORT3 ESN: ESN-AM3-0001");
    box.setBoxStatus(0);
    ASSERT_TRUE(runUntil([&] { return !s.isOnline(3); }));
    box.plug(3);

    for (std::uint8_t state : {2, 0x7F, 0xFF}) {
        SCOPED_TRACE(int(state));
        box.setPortStateOverride(2, state);
        box.unplug(2);  // would be reported as 1 without the override
        ASSERT_TRUE(syncWithBox());
        EXPECT_TRUE(s.isOnline(2));
        EXPECT_TRUE(s.isAMEsn2());
        box.setPortStateOverride(2, std::nullopt);
        box.plug(2);
        settle(0.2);
    }
    EXPECT_TRUE(ui.alerts().empty());
    EXPECT_TRUE(readLoopRuns(2));
    EXPECT_TRUE(readLoopRuns(3));
}

struct UnplugRow {
    const char* name;
    int droppedReply;
    // Starts the operation on port 2's screens; the overlay is up afterwards.
    bool (*begin)(LinkFaults& t, RecordingUserInterface& ui);
};

class UnplugDuring : public LinkFaults, public ::testing::WithParamInterface<UnplugRow> {
public:
    using LinkFaults::runUntil;
    using LinkFaults::waitForTop;
    bool burnFormFilled() {
        auto burn = top<AMBurningViewController>();
        return burn && burn->formFilled();
    }
};

TEST_P(UnplugDuring, TheOperatorIsBroughtBackToTheRootWithoutOverlay) {
    const UnplugRow& row = GetParam();
    env.requestTimeoutSeconds = 30;  // the overlay must go with the AM, not by the time limit
    ASSERT_TRUE(startRelayed());
    box.setReplyFault(row.droppedReply, {Kind::Drop});
    ASSERT_TRUE(openPort(2));
    ASSERT_TRUE(row.begin(*this, ui));
    ASSERT_NE(ui.visibleOverlay(), nullptr);
    box.unplug(2);
    ASSERT_TRUE(runUntil([&] { return ui.stackKinds().size() == 1; }));
    EXPECT_EQ(ui.visibleOverlay(), nullptr);
    ASSERT_TRUE(runUntil([&] { return root()->view().text("am2Button") == "PORT2 Offline"; }));
    Singleton& s = env.singleton;
    EXPECT_FALSE(s.isGE2());
    EXPECT_FALSE(s.isAMEsn2());
    EXPECT_FALSE(env.globalVariable.isAMID2);
    ASSERT_TRUE(syncWithBox());
    EXPECT_TRUE(ui.openAlerts().empty());
    box.clearFaults();
    box.plug(2);
    ASSERT_TRUE(runUntil([&] { return root()->view().isEnabled("am2Button"); }));
    EXPECT_TRUE(waitForGELink(2));
}

INSTANTIATE_TEST_SUITE_P(
    EveryWait, UnplugDuring,
    ::testing::Values(UnplugRow{"Query", 4,
                                [](LinkFaults&, RecordingUserInterface& ui) {
                                    return ui.press("AMInfoUIButton");
                                }},
                      UnplugRow{"SelfCheckReadOut", 133,
                                [](LinkFaults&, RecordingUserInterface& ui) {
                                    return ui.press("AMCheckUIButton");
                                }},
                      UnplugRow{"Burn", 89,
                                [](LinkFaults& t, RecordingUserInterface& ui) {
                                    auto& u = static_cast<UnplugDuring&>(t);
                                    if (!ui.press("burningButton") ||
                                        !u.waitForTop<AMBurningViewController>() ||
                                        !u.runUntil([&] { return u.burnFormFilled(); })) {
                                        return false;
                                    }
                                    ui.type("ipAddrTextField", "10.0.0.2");
                                    return ui.press("burningButton");
                                }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LinkFaults, KeepalivesStoppingTakeTheGELinkDownAndResumingBringItBack) {
    ASSERT_TRUE(startRelayed());
    ASSERT_TRUE(waitForGELink(1));
    Singleton& s = env.singleton;
    const std::uint64_t casBefore = received(FrameKind::CA);
    box.stopKeepalive(1);
    ASSERT_TRUE(runUntil([&] { return !s.isGE1(); }));
    ASSERT_TRUE(runUntil([&] { return received(FrameKind::CA) > casBefore; }))
        << "a CA announces the handset again";
    ASSERT_TRUE(openPort(1));
    const std::size_t from = receivedCount();
    const std::size_t dialogs = ui.dialogs().size();
    ASSERT_TRUE(ui.press("AMInfoUIButton"));
    ASSERT_TRUE(waitForDialog(dialogs + 1));
    bool viaBox = false;
    for (const auto& f : receivedFrames(from))
        viaBox = viaBox || (f.kind == FrameKind::AMInfoQuery &&
                            f.channelType == emulator::kChannelBoxMessage);
    EXPECT_TRUE(viaBox) << "without its GE link the AM is asked by box message";

    box.resumeKeepalive(1);
    ASSERT_TRUE(waitForGELink(1));
    ui.closeDialog();
    ASSERT_TRUE(ui.press("AMInfoUIButton"));
    ASSERT_TRUE(waitForDialog(dialogs + 2));
    EXPECT_TRUE(ui.alerts().empty());
    EXPECT_TRUE(box.violations().empty()) << box.violations().front().describe();
}

TEST_F(LinkFaults, NSAndKRFloodsAreEachAnsweredOnceAndTheScreensStayUsable) {
    ASSERT_TRUE(startRelayed());
    ASSERT_TRUE(waitForGELink(1));
    ASSERT_TRUE(waitForGELink(2));
    box.stopKeepalive(1);
    box.stopKeepalive(3);  // so that every KR answer on ports 1 and 3 is one to the flood
    settle(0.3);
    constexpr int kFlood = 1000;
    const auto am1 = box.am(1);
    const auto am2 = box.am(2);
    emulator::AmProfile stranger = emulator::defaultAmProfile(3);
    stranger.esn = "NOBODY";
    stranger.amId = 0xDEAD;
    Bytes flood;
    for (int i = 0; i < kFlood; ++i) {
        appendBytes(flood, emulator::buildKRFrame(1, am1, 900000 + i));
        appendBytes(flood, emulator::buildNSFrame(2, am2, 800000 + i));
        appendBytes(flood, emulator::buildNSFrame(3, stranger, 700000 + i));
        appendBytes(flood, emulator::buildKRFrame(3, stranger, 600000 + i));
    }
    const std::size_t answers = receivedOnPort(FrameKind::KRAnswer, 1);
    const std::size_t strangerAnswers = receivedOnPort(FrameKind::KRAnswer, 3);
    const std::size_t nas = receivedOnPort(FrameKind::NA, 2);
    const std::uint32_t seq2 = env.globalVariable.caSeqNum2;
    ASSERT_TRUE(relay->inject(flood));
    // Waiting on the emulator's running totals (cheap); the per-port counts are checked after.
    const std::uint64_t naTotal = received(FrameKind::NA);
    const std::uint64_t answerTotal = received(FrameKind::KRAnswer);
    ASSERT_TRUE(runUntil([&] { return received(FrameKind::NA) >= naTotal + kFlood; }, 30));
    ASSERT_TRUE(
        runUntil([&] { return received(FrameKind::KRAnswer) >= answerTotal + kFlood; }, 30));
    ASSERT_TRUE(syncWithBox());
    // KRs of AM 1 answered once each (AM 1 sends none of its own now; an answer goes only to a KR
    // accepted for the port, which puts it on its GE link); the stranger's none. NSs of
    // AM 2 answered with one NA each, each NA taking one sequence number.
    EXPECT_EQ(receivedOnPort(FrameKind::KRAnswer, 1), answers + kFlood);
    EXPECT_EQ(receivedOnPort(FrameKind::NA, 2), nas + kFlood);
    EXPECT_EQ(receivedOnPort(FrameKind::KRAnswer, 3), strangerAnswers + 0) << "an unknown AM's KR";
    EXPECT_EQ(env.globalVariable.caSeqNum2 - seq2, static_cast<std::uint32_t>(kFlood));
    EXPECT_TRUE(ui.alerts().empty());
    box.resumeKeepalive(3);
    ASSERT_TRUE(openPort(2));
    const std::size_t dialogs = ui.dialogs().size();
    ASSERT_TRUE(ui.press("AMInfoUIButton"));
    ASSERT_TRUE(waitForDialog(dialogs + 1));
    EXPECT_TRUE(readLoopRuns(3));
}

struct SilenceRow {
    const char* name;
    int droppedReply;  // -1: the optical-module record
    const char* button;
    bool burnScreen;
    // The alert that says what timed out: a burn's read-back says so in its own words.
    const char* alert = kTimedOut;
};

class RepliesThatNeverCome : public LinkFaults, public ::testing::WithParamInterface<SilenceRow> {};

TEST_P(RepliesThatNeverCome, TheOverlayIsLiftedByTheTimeLimit) {
    const SilenceRow& row = GetParam();
    env.requestTimeoutSeconds = 0.4;
    ASSERT_TRUE(startRelayed());
    ASSERT_TRUE(openPort(1));
    if (row.burnScreen) {
        ASSERT_TRUE(ui.press("burningButton"));
        ASSERT_TRUE(waitForTop<AMBurningViewController>());
        ASSERT_TRUE(runUntil([&] { return top<AMBurningViewController>()->formFilled(); }));
    }
    if (row.droppedReply >= 0)
        box.setReplyFault(row.droppedReply, {Kind::Drop});
    else
        relay->setRewrite([](const Bytes& f) { return f.size() > 7 && f[7] == 3 ? Bytes{} : f; });
    const std::size_t alerts = ui.alerts().size();
    const auto service = std::static_pointer_cast<AMServiceScreen>(ui.top());
    const auto pressed = std::chrono::steady_clock::now();
    ASSERT_TRUE(ui.press(row.button));
    if (row.droppedReply == 137) {
        ASSERT_TRUE(ui.answerAlert(1));
        ASSERT_TRUE(runUntil([&] { return ui.visibleOverlay() != nullptr; }));
    }
    if (row.droppedReply == 4 && row.burnScreen) {
        // The read-back after a burn: the seven results come, the information does not.
        ASSERT_TRUE(waitForAlert("Burn Succeed!"));
        ui.answerAlert(0);
    } else {
        ASSERT_NE(ui.visibleOverlay(), nullptr);
    }
    ASSERT_TRUE(waitForAlert(row.alert, 3));
    EXPECT_GE(std::chrono::duration<double>(std::chrono::steady_clock::now() - pressed).count(),
              0.4)
        << "lifted before its time";
    EXPECT_EQ(lastAlert()->title(), "错误");
    EXPECT_EQ(ui.visibleOverlay(), nullptr);
    EXPECT_EQ(alertCount(row.alert), 1u);
    EXPECT_GE(ui.alerts().size(), alerts + 1);
    EXPECT_FALSE(service->awaitingReply()) << "one alert per unanswered request";
    EXPECT_TRUE(readLoopRuns(3));
}

INSTANTIATE_TEST_SUITE_P(
    EveryRequestUnderAnOverlay, RepliesThatNeverCome,
    ::testing::Values(SilenceRow{"BasicInfo", 4, "AMInfoUIButton", false},
                      SilenceRow{"ElectronicLabel", 24, "AMElabelUIButton", false},
                      SilenceRow{"OpticalModule", -1, "lightVersionButton", false},
                      SilenceRow{"SelfCheck", 133, "AMCheckUIButton", false},
                      SilenceRow{"DefaultKey", 135, "AMDefEncUIButton", false},
                      SilenceRow{"FactoryRestore", 137, "AMDefaultUIButton", false},
                      SilenceRow{"BurnResult", 97, "burningButton", true},
                      SilenceRow{"BurnReadBack", 4, "burningButton", true,
                                 "回读超时: 未收到AM的基本信息, 烧录的值无法验证!"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace amfield::testing

namespace amfield::testing {
namespace {

// A late basic-information reply (the form fill asked for on appearing, which ran out of time)
// that arrives while a burn waits under its overlay must not end the burn's time limit: if the
// burn's results then never come, the time limit is the only thing that lifts the overlay.
TEST_F(LinkFaults, ALateInformationReplyDoesNotCancelTheBurnsTimeLimit) {
    env.requestTimeoutSeconds = 1.0;
    ASSERT_TRUE(startRelayed());
    ASSERT_TRUE(openPort(1));
    box.setReplyFault(4, {Kind::Delay, 0, 1.5});
    box.setReplyFault(89, {Kind::Drop});
    ASSERT_TRUE(ui.press("burningButton"));
    ASSERT_TRUE(waitForTop<AMBurningViewController>());
    ASSERT_TRUE(waitForAlert(kTimedOut, 3)) << "the fill ran out of time";
    ASSERT_TRUE(ui.answerAlert(0));
    ui.type("ipAddrTextField", "10.0.0.7");  // the form was not filled: no confirmation
    ASSERT_TRUE(ui.press("burningButton"));
    ASSERT_NE(ui.visibleOverlay(), nullptr);
    // The six other results, then the late information reply at 1.5 s; then nothing more.
    ASSERT_TRUE(runUntil([&] { return alertCount(kTimedOut) == 2; }, 3))
        << "the operator is left under the burn's overlay";
    EXPECT_EQ(ui.visibleOverlay(), nullptr);
}

}  // namespace
}  // namespace amfield::testing
