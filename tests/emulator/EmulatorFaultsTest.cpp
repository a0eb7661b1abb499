// Each fault does what it says, as the handset would see it.
#include "emulator/BoxSimConsole.h"
#include "tests/common/DecimalCommaLocale.h"
#include "tests/emulator/EmulatorFixture.h"

namespace amfield::emulator::testing {
namespace {

using ReplyFaults = EmulatorFixture;

TEST_F(ReplyFaults, CrcTagResultDropAndDelayReachTheHandsetAsDescribed) {
    // With a BadCrc fault on reply code 4, the AM info reply still arrives but its box message
    // header reports a failed CRC. The decoder then fails with its CRC message instead of
    // returning the data.
    emulator.setReplyFault(4, {ReplyFault::Kind::BadCrc});
    auto reply = exchange(format.encodeAMInfoPacket(1, 1), 1);
    ASSERT_TRUE(reply);
    EXPECT_FALSE(reply->crcValid);
    EXPECT_EQ(decodeAMInfo(reply->body, reply->crcValid).failure().message,
              "读取AM基本信息的应答报文的CRC校验失败, 请重新读取!");

    // A WrongTag fault on code 101 makes checkBurnResult return an error naming the TPID1 tag,
    // rather than std::nullopt.
    emulator.setReplyFault(101, {ReplyFault::Kind::WrongTag});
    reply = exchange(format.encodeVLANTYPE1Packet(7, 1, 1), 1);
    ASSERT_TRUE(reply);
    EXPECT_EQ(checkBurnResult(BurnItem::TPID1, reply->body, reply->crcValid)->message,
              "烧录TPID1应答报文的Tag错误!");

    // The TPID2 value is read before the burn, so the test can show that a failing result code
    // leaves the AM's setting unchanged.
    const std::uint32_t tpid2Before = emulator.am(1).settings.tpid2;
    // This ResultCode fault puts 5 in the reply's result. The handset's check then reports that
    // the TPID2 burn failed.
    emulator.setReplyFault(105, {ReplyFault::Kind::ResultCode, 5});
    reply = exchange(format.encodeVLANTYPE2Packet(7, 1, 1), 1);
    ASSERT_TRUE(reply);
    EXPECT_EQ(checkBurnResult(BurnItem::TPID2, reply->body, reply->crcValid)->message,
              "烧录TPID2失败!");
    EXPECT_EQ(emulator.am(1).settings.tpid2, tpid2Before);  // the AM did not store it

    // A dropped reply never comes. The 300 ms timeout stops the test from waiting the full
    // two-second kReplyTimeout before exchange returns nothing.
    emulator.setReplyFault(135, {ReplyFault::Kind::Drop});
    EXPECT_FALSE(exchange(format.encodeSetDefaultEncriptkeyPacket(1, 1), 1, 300ms));

    // A Delay of 0.4 s holds back the clear-configuration reply without changing its content.
    emulator.setReplyFault(137, {ReplyFault::Kind::Delay, 0, 0.4});
    const auto sent = std::chrono::steady_clock::now();
    reply = exchange(format.encodeClearCfgPacket(1, 1), 1);
    ASSERT_TRUE(reply);
    // The bound is 350 ms rather than 400 ms to leave room for clock and scheduling granularity.
    // The reply still has to be clearly later than an undelayed one.
    EXPECT_GE(std::chrono::steady_clock::now() - sent, 350ms);
    EXPECT_TRUE(decodeClearCfgResult(reply->body, reply->crcValid).succeeded);

    // Once the faults are cleared, the same AM info request decodes cleanly. The faults above also
    // leave no violation recorded against the handset.
    emulator.clearFaults();
    reply = exchange(format.encodeAMInfoPacket(1, 1), 1);
    ASSERT_TRUE(reply);
    EXPECT_TRUE(decodeAMInfo(reply->body, reply->crcValid).ok());
    expectNoViolations();
}

TEST_F(ReplyFaults, LabelStatusFaultKeepsTheEsnFromTheHandset) {
    // A ResultCode fault of 0 on the ESN reply (code 24) makes the label decode with status 0 and
    // no record. In that case the handset keeps the ESN it already has.
    emulator.setReplyFault(24, {ReplyFault::Kind::ResultCode, 0});
    const auto reply = exchange(MessageFormat::encodeESNRequestPacket(2), 2);
    ASSERT_TRUE(reply);
    const auto label = decodeElabel(reply->body, reply->crcValid);
    ASSERT_TRUE(label.ok());
    EXPECT_EQ(label->status, 0u);
    EXPECT_FALSE(label->record);
}

TEST_F(ReplyFaults, BoxStatusAndPortStateOverridesShowInTheStateReply) {
    // The state reply payload is the box status byte followed by PORT1..3. Status 3 and PORT2
    // forced to 7 therefore give "03 00 07 00".
    emulator.setBoxStatus(3);
    emulator.setPortStateOverride(2, 7);
    ASSERT_TRUE(client->send(MessageFormat::encodeAMStatePacket()));
    auto state = client->readFrame(kReplyTimeout);
    ASSERT_TRUE(state);
    EXPECT_EQ(hexString(state->payload()), "03 00 07 00");
    // clearFaults also removes the box status and the port state override, so the payload goes
    // back to four zero bytes.
    emulator.clearFaults();
    ASSERT_TRUE(client->send(MessageFormat::encodeAMStatePacket()));
    state = client->readFrame(kReplyTimeout);
    ASSERT_TRUE(state);
    EXPECT_EQ(hexString(state->payload()), "00 00 00 00");
}

using StreamFaults = EmulatorFixture;

// The handset's first request, answered, so that the session surely exists.
void openSession(HandsetClient& client) {
    // One answered request proves that the emulator has a session for this connection before a
    // stream fault is injected into it.
    ASSERT_TRUE(client.send(MessageFormat::encodeAMStatePacket()));
    ASSERT_TRUE(client.readFrame(kReplyTimeout));
}

TEST_F(StreamFaults, CloseNowEndsTheStream) {
    openSession(*client);
    emulator.injectStreamFault(StreamFault::CloseNow);
    // readToEnd returns true only when the stream ends before the timeout. The session count then
    // falls to zero.
    EXPECT_TRUE(client->readToEnd(kReplyTimeout));
    EXPECT_EQ(emulator.connectedSessions(), 0);
}

TEST_F(StreamFaults, CloseMidFrameSendsHalfAFrameThenEnds) {
    openSession(*client);
    emulator.injectStreamFault(StreamFault::CloseMidFrame);
    ASSERT_TRUE(client->send(format.encodeAMInfoPacket(1, 1)));
    Bytes received;
    EXPECT_TRUE(client->readToEnd(kReplyTimeout, &received));
    // The full AM info reply would be 12 + 8 + 336 = 356 bytes. Only half of it, 178 bytes,
    // arrives before the stream closes.
    EXPECT_EQ(received.size(), (12u + 8u + 336u) / 2);
}

TEST_F(StreamFaults, GarbageAndShortHeaderArriveAsBytes) {
    openSession(*client);
    emulator.injectStreamFault(StreamFault::Garbage);
    // Raw reads are used here instead of readFrame, so the bytes are checked exactly as they were
    // sent, without being parsed as a frame.
    const auto garbage = client->read(16, kReplyTimeout);
    ASSERT_TRUE(garbage);
    EXPECT_EQ(std::string(garbage->begin(), garbage->begin() + 8), "GARBAGE!");
    emulator.injectStreamFault(StreamFault::ShortHeader);
    const auto header = client->read(12, kReplyTimeout);
    ASSERT_TRUE(header);
    // The length field in bytes 2–3 (little-endian) is 0x0005 = 5, which is shorter than the
    // 12-byte header itself. readFrame would take this as a frame with no payload.
    EXPECT_EQ(hexString(*header), "EE EE 05 00 01 01 01 01 00 00 00 00");
}

TEST_F(StreamFaults, TruncatedBodyThenCloseOrContinue) {
    openSession(*client);
    emulator.injectStreamFault(StreamFault::TruncateThenClose);
    ASSERT_TRUE(client->send(MessageFormat::encodeAMStatePacket()));
    Bytes received;
    EXPECT_TRUE(client->readToEnd(kReplyTimeout, &received));
    // A normal state reply is 16 bytes. Exactly those 16 bytes arrive before the close.
    ASSERT_EQ(received.size(), 16u);
    EXPECT_EQ(received[2], 32);  // announces 16 bytes it never sends

    // The first stream is closed, so a second handset is needed to test the fault that keeps the
    // connection open.
    HandsetClient next(port);
    openSession(next);
    emulator.injectStreamFault(StreamFault::TruncateThenContinue);
    ASSERT_TRUE(next.send(MessageFormat::encodeAMStatePacket()));
    ASSERT_TRUE(next.send(MessageFormat::encodeAMStatePacket()));
    // Two state requests go out. The first reply is truncated but still announces 32 bytes, so the
    // next 16 bytes are the second reply, complete.
    const auto both = next.read(32, kReplyTimeout);  // the stream goes on: both replies arrive
    ASSERT_TRUE(both);
    EXPECT_EQ((*both)[2], 32);
    // Offset 18 is 16 + 2, which is the length byte of the second reply's header. It still reads
    // 0x10.
    EXPECT_EQ((*both)[18], 0x10);  // the second reply's header is intact
    // Only the second handset is still connected, because the first one's stream was closed by
    // TruncateThenClose.
    EXPECT_EQ(emulator.connectedSessions(), 1);
}

TEST(BoxSimConsole, CommandsDriveTheEmulator) {
    BurnerBoxEmulator emulator;  // not running: the commands change its state all the same
    struct Row {
        const char* line;
        const char* replyStart;
    };
    // Each reply only has to start with the expected text. A leading "?" marks a command the
    // console rejected, such as an out-of-range port, a non-numeric value or an unrecognised reply
    // code.
    const Row rows[] = {
        {"unplug 2", "PORT2 unplugged"},
        {"kr stop 3", "PORT3 KRs stopped"},
        {"fault 101 result 5", "fault set on reply code 101"},
        {"fault 4 delay 1.5", "fault set on reply code 4"},
        {"box status 9", "box status 9"},
        {"box port 1 7", "PORT1 reported as 7"},
        {"stream truncate continue", "stream fault applied to 0 connection(s)"},
        {"fault 300 crc", "?"},
        {"unplug 4", "?"},
        {"box port 1 x", "?"},
        {"launch rockets", "? unknown command launch"},
        {"violations", "no violations"},
    };
    for (const Row& row : rows) {
        const ConsoleReply reply = runConsoleCommand(emulator, row.line);
        // rfind with position 0 is a prefix test: it returns 0 only when the reply begins with
        // replyStart.
        EXPECT_EQ(reply.text.rfind(row.replyStart, 0), 0u) << row.line << " -> " << reply.text;
        EXPECT_FALSE(reply.quit);
    }
    // "unplug 2" took effect on PORT2, while the rejected "unplug 4" left the other ports plugged.
    EXPECT_FALSE(emulator.isPlugged(2));
    EXPECT_TRUE(emulator.isPlugged(1));
    // The status text must show every setting that the accepted rows above changed.
    const std::string status = runConsoleCommand(emulator, "status").text;
    for (const char* line :
         {"PORT2: unplugged, ESN ESN-AM2-0001", "box status byte 9\n", "PORT1 reported as 7\n",
          "PORT3 KRs stopped\n", "fault on reply code 101: result 5\n",
          "fault on reply code 4: delay 1.5 s\n"}) {
        EXPECT_NE(status.find(line), std::string::npos) << line << " not in\n" << status;
    }
    // Only "quit" sets the quit flag. Every row in the table left it false.
    EXPECT_TRUE(runConsoleCommand(emulator, "quit").quit);
    EXPECT_NE(runConsoleCommand(emulator, "help").text.find("fault CODE result V"),
              std::string::npos);
}

// The console reads and writes numbers with a point and without grouping, whatever the locale.
TEST(BoxSimConsole, NumbersDoNotFollowTheLocale) {
    amfield::testing::DecimalCommaLocale locale;
    // If the decimal-comma locale cannot be installed, the test fails here rather than passing
    // without exercising the locale.
    ASSERT_TRUE(locale.problem().empty()) << locale.problem();
    BurnerBoxEmulator emulator;
    EXPECT_EQ(runConsoleCommand(emulator, "fault 4 delay 1.5").text, "fault set on reply code 4\n");
    // A comma decimal is rejected even under a locale that uses commas, so no fault is set on
    // reply code 20.
    EXPECT_EQ(runConsoleCommand(emulator, "fault 20 delay 1,5").text.rfind("?", 0), 0u);
    EXPECT_EQ(runConsoleCommand(emulator, "fault 101 result 70000").text,
              "fault set on reply code 101\n");
    const std::string status = runConsoleCommand(emulator, "status").text;
    // The default KR interval and five-digit TPID values appear with no grouping separators. The
    // 1.5 s delay is echoed back with a point.
    for (const char* part :
         {"KR interval 3 s", "TPID1 33024, TPID2 34984", "fault on reply code 4: delay 1.5 s\n",
          "fault on reply code 101: result 70000\n"}) {
        EXPECT_NE(status.find(part), std::string::npos) << part << " not in\n" << status;
    }
    EXPECT_EQ(status.find("fault on reply code 20"), std::string::npos) << status;
}

}  // namespace
}  // namespace amfield::emulator::testing
