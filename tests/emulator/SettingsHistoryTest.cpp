// The settings history: what each AM stored, refused and reported, which AM came onto or left a
// port, in the emulator's own order, and its one-line text form.
#include "emulator/BoxSimConsole.h"
#include "emulator/SettingsHistory.h"
#include "tests/emulator/EmulatorFixture.h"

namespace amfield::emulator::testing {
namespace {

using Kind = SettingsEvent::Kind;
using SettingsHistory = EmulatorFixture;

// Runs one sequence on AM 2 between two marks (a stored TPID1, a refused C-VLAN burn, a mis-tagged
// and then a clean AM info answer, a stored IP, then an unplug and a plug) and compares the whole
// history field by field.
TEST_F(SettingsHistory, StoresRefusalsAnswersAndMarksInTheOrderTheyHappened) {
    // The expected settings are built from this snapshot by changing only the fields that each
    // stored burn touched.
    const AmSettings before = emulator.am(2).settings;
    // The mark's sequence number is the base for every later row, which is expected at firstMark +
    // 1, + 2 and so on, with no gaps between them.
    const auto firstMark = emulator.markSettingsHistory("start");
    ASSERT_TRUE(exchange(format.encodeVLANTYPE1Packet(7, 2, 1), 2));
    // While this fault is set, the C-VLAN burn is expected as a Refused row whose settings are
    // still tpid1Stored, so a refused burn leaves the stored settings as they were.
    emulator.setReplyFault(97, {ReplyFault::Kind::ResultCode, 3});
    ASSERT_TRUE(exchange(format.encodeCevlanPacket(9, 2, 1), 2));
    // With this fault the next AM info answer is recorded as Answered with the boolean field
    // false; after clearFaults the same query gives a row with it true.
    emulator.setReplyFault(4, {ReplyFault::Kind::WrongTag});
    ASSERT_TRUE(exchange(format.encodeAMInfoPacket(2, 1), 2));
    emulator.clearFaults();
    ASSERT_TRUE(exchange(format.encodeAMInfoPacket(2, 1), 2));
    // A dropped reply was never answered: only the store is kept.
    emulator.setReplyFault(4, {ReplyFault::Kind::Drop});
    ASSERT_TRUE(exchange(format.encodeIPPacket(0x0A000002, 2, 1), 2));
    // The short timeout keeps the test from waiting long for a reply that the fault keeps from
    // coming; the expected list has no Answered row for this query.
    EXPECT_FALSE(exchange(format.encodeAMInfoPacket(2, 1), 2, 300ms));
    // Plugging a plugged AM in again is no event; taking it off and back is two.
    emulator.plug(2);
    emulator.unplug(2);
    emulator.plug(2);
    emulator.markSettingsHistory("end");

    // A worked case is the IP burn of 0x0A000002, which is expected as the four bytes 10, 0, 0, 2,
    // with the TPID1 of 7 kept from the earlier store.
    AmSettings tpid1Stored = before;
    tpid1Stored.tpid1 = 7;
    AmSettings ipStored = tpid1Stored;
    ipStored.ip = {10, 0, 0, 2};
    const std::string esn = "ESN-AM2-0001";
    const auto history = emulator.settingsHistory();
    // There are nine rows: two marks, five from the exchanges (stored, refused, two answered,
    // stored), one unplug and one plug.
    ASSERT_EQ(history.size(), 9u);
    // Mark rows carry port 0, FrameKind::Malformed, empty settings and no ESN, and plug rows carry
    // the ESN but empty settings.
    const SettingsEvent expected[] = {
        {firstMark, Kind::Mark, 0, FrameKind::Malformed, {}, true, "start", ""},
        {firstMark + 1, Kind::Stored, 2, FrameKind::BurnTPID1, tpid1Stored, true, "", esn},
        {firstMark + 2, Kind::Refused, 2, FrameKind::BurnCevlan, tpid1Stored, true, "", esn},
        {firstMark + 3, Kind::Answered, 2, FrameKind::Malformed, tpid1Stored, false, "", esn},
        {firstMark + 4, Kind::Answered, 2, FrameKind::Malformed, tpid1Stored, true, "", esn},
        {firstMark + 5, Kind::Stored, 2, FrameKind::BurnIP, ipStored, true, "", esn},
        {firstMark + 6, Kind::Unplugged, 2, FrameKind::Malformed, {}, true, "", esn},
        {firstMark + 7, Kind::Plugged, 2, FrameKind::Malformed, {}, true, "", esn},
        {firstMark + 8, Kind::Mark, 0, FrameKind::Malformed, {}, true, "end", ""},
    };
    // On a mismatch, the message gives the index and the actual event in its one-line form.
    for (std::size_t i = 0; i < history.size(); ++i)
        EXPECT_EQ(history[i], expected[i]) << i << ": " << formatSettingsEvent(history[i]);
    // Checks that none of the requests sent here was flagged by the emulator's checker.
    expectNoViolations();
}

// Each kind is formatted, parsed back and compared whole, and three of the lines are also pinned
// to their exact text.
TEST(SettingsEventText, EveryKindReadsBackAsWritten) {
    AmSettings s;
    s.ip = {192, 168, 1, 20};
    s.tpid1 = 33024;
    // The largest 32-bit value must come back unchanged.
    s.tpid2 = 4294967295u;
    s.pevlan = 4094;
    s.cevlan = 1;
    s.hostName = "SITE A1";  // a space, which the line's words must not split
    // These two bytes are not printable, and they come out as hex, "01ff".
    s.portName = std::string("\x01\xff", 2);
    // An ESN is one word whatever it holds: spaces, '%', bytes outside ASCII, nothing at all.
    const std::string oddEsn = std::string("A 1%\xff", 5);
    // The rows include an Answered row with the flag false, a Mark at the largest 64-bit sequence
    // number, and an Unplugged row with an empty ESN, so each of these edges must round-trip.
    const SettingsEvent events[] = {
        {1, Kind::Stored, 1, FrameKind::BurnDevicename, s, true, "", "ESN-SITE-0001"},
        {2, Kind::Refused, 3, FrameKind::ClearCfg, AmSettings{}, true, "", oddEsn},
        {3, Kind::Answered, 2, FrameKind::Malformed, s, false, "", "ESN-AM2-0001"},
        {18446744073709551615u, Kind::Mark, 0, FrameKind::Malformed, {}, true, "pass-7", ""},
        {5, Kind::Plugged, 3, FrameKind::Malformed, {}, true, "", "ESN-SITE-0002"},
        {6, Kind::Unplugged, 1, FrameKind::Malformed, {}, true, "", ""},
    };
    for (const SettingsEvent& e : events) {
        const std::string line = formatSettingsEvent(e);
        // Equality after parsing means every field survives, including the empty ESN and the
        // non-ASCII bytes.
        EXPECT_EQ(parseSettingsEvent(line), e) << line;
    }
    // A stored line reads: sequence, kind word, port, esn=, frame kind name, then the settings.
    // The host is written as hex of its bytes, so "SITE A1" becomes 53495445204131 and its space
    // never reaches the line.
    EXPECT_EQ(formatSettingsEvent(events[0]),
              "1 stored 1 esn=ESN-SITE-0001 BurnDevicename ip=192.168.1.20 tpid1=33024 "
              "tpid2=4294967295 pevlan=4094 cevlan=1 host=53495445204131 port=01ff");
    // The odd ESN is percent-escaped: the space becomes %20, '%' becomes %25 and byte 0xFF becomes
    // %FF. rfind at position 0 checks only this prefix.
    EXPECT_EQ(formatSettingsEvent(events[1]).rfind("2 refused 3 esn=A%201%25%FF ClearCfg ", 0), 0u);
    // A plug line ends after the ESN, with no frame kind or settings.
    EXPECT_EQ(formatSettingsEvent(events[4]), "5 plugged 3 esn=ESN-SITE-0002");
}

// Each line breaks one rule: a trailer line, a sequence that is not a number, port 4, a frame kind
// not taken for a stored row, octet 256, pevlan 65536, an odd-length hex host, a missing port, a
// missing esn= word, bad percent escapes, a mark label of two words, a plug without esn=, port 0,
// and a plug followed by settings.
TEST(SettingsEventText, LinesThatAreNoEventAreRefused) {
    const char* lines[] = {
        "",
        "history: end",
        "x stored 1 esn=E BurnIP ip=0.0.0.0 tpid1=0 tpid2=0 pevlan=0 cevlan=0 host=- port=-",
        "1 stored 4 esn=E BurnIP ip=0.0.0.0 tpid1=0 tpid2=0 pevlan=0 cevlan=0 host=- port=-",
        "1 stored 1 esn=E AMInfo ip=0.0.0.0 tpid1=0 tpid2=0 pevlan=0 cevlan=0 host=- port=-",
        "1 stored 1 esn=E BurnIP ip=0.0.0.256 tpid1=0 tpid2=0 pevlan=0 cevlan=0 host=- port=-",
        "1 stored 1 esn=E BurnIP ip=0.0.0.0 tpid1=0 tpid2=0 pevlan=65536 cevlan=0 host=- port=-",
        "1 stored 1 esn=E BurnIP ip=0.0.0.0 tpid1=0 tpid2=0 pevlan=0 cevlan=0 host=4 port=-",
        "1 stored 1 esn=E BurnIP ip=0.0.0.0 tpid1=0 tpid2=0 pevlan=0 cevlan=0 host=-",
        "1 stored 1 BurnIP ip=0.0.0.0 tpid1=0 tpid2=0 pevlan=0 cevlan=0 host=- port=-",
        "1 stored 1 esn=%4 BurnIP ip=0.0.0.0 tpid1=0 tpid2=0 pevlan=0 cevlan=0 host=- port=-",
        "1 stored 1 esn=%zz BurnIP ip=0.0.0.0 tpid1=0 tpid2=0 pevlan=0 cevlan=0 host=- port=-",
        "1 answered 1 esn=E whole ip=0.0.0.0 tpid1=0 tpid2=0 pevlan=0 cevlan=0 host=- port=-",
        "1 mark two words",
        "1 plugged 1",
        "1 plugged 1 ESN-AM1-0001",
        "1 unplugged 0 esn=ESN-AM1-0001",
        "1 plugged 2 esn=ESN-AM1-0001 ip=0.0.0.0",
    };
    for (const char* line : lines)
        EXPECT_FALSE(parseSettingsEvent(line)) << line;
}

TEST(BoxSimConsole, HistoryAndMarkCommands) {
    BurnerBoxEmulator emulator;  // not running: marks go in all the same
    // On a fresh emulator the first mark gets sequence 1.
    EXPECT_EQ(runConsoleCommand(emulator, "mark before").text, "mark 1\n");
    // A missing label is answered with a line starting "?", the console's error form.
    EXPECT_EQ(runConsoleCommand(emulator, "mark").text.rfind("?", 0), 0u);
    // The history command lists each event in its text form and ends with "history: end", a line
    // the parser refuses as an event.
    EXPECT_EQ(runConsoleCommand(emulator, "history").text, "1 mark before\nhistory: end\n");
}

}  // namespace
}  // namespace amfield::emulator::testing
