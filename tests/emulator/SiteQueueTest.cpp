// A site in the emulator: AMs queued beside the box and swapped onto the ports, each discovered by
// the handset with its own identity once the handset has seen its port go offline.
#include <set>
#include <thread>

#include "emulator/BoxSimConsole.h"
#include "protocol/ReplyDecoders.h"
#include "tests/emulator/EmulatorFixture.h"

namespace amfield::emulator::testing {
namespace {

using Outcome = SwapResult::Outcome;
using Kind = SettingsEvent::Kind;

// Runs with two AMs queued beside the box, and waits in SetUp until the handset's connection is a
// session, so that a swap counts that handset among those to tell.
class SiteQueue : public EmulatorFixture {
protected:
    void SetUp() override {
        EmulatorFixture::SetUp();
        // Without this wait, a swap made right away could find no session and expect no handset to
        // see the port offline.
        ASSERT_TRUE(waitForSessions(1)) << "the box has taken the handset's connection";
    }
    EmulatorOptions options() const override {
        EmulatorOptions site = EmulatorFixture::options();
        // With two waiting, the third swap in SwapsThatCannotBeDoneChangeNothing finds the queue
        // empty.
        site.queuedAms = 2;
        return site;
    }

    // Waits (bounded) until the emulator has `count` handset connections.
    bool waitForSessions(int count) {
        // Polls up to 200 times, 10 ms apart, which is about two seconds, before giving up.
        for (int i = 0; i < 200 && emulator.connectedSessions() != count; ++i)
            std::this_thread::sleep_for(10ms);
        return emulator.connectedSessions() == count;
    }

    // Keeps only the Plugged and Unplugged rows of the history, in their order.
    std::vector<SettingsEvent> plugEvents() {
        std::vector<SettingsEvent> events;
        for (const SettingsEvent& e : emulator.settingsHistory()) {
            if (e.kind == Kind::Plugged || e.kind == Kind::Unplugged)
                events.push_back(e);
        }
        return events;
    }
};

// Swapping port 2 takes AM 2 off and pops the first queued AM, which comes online only after the
// handset has polled the port once while it is offline.
TEST_F(SiteQueue, SwapBringsTheNextAmOnlineWithItsOwnIdentity) {
    discover(2);
    const SwapResult swap = emulator.swap(2);
    EXPECT_EQ(swap.outcome, Outcome::Swapped);
    EXPECT_EQ(swap.removedEsn, "ESN-AM2-0001");
    EXPECT_EQ(swap.incomingEsn, "ESN-SITE-0001");
    EXPECT_EQ(swap.handsetsToTell, 1);
    // arriving is indexed from 0, so port 2 is arriving[1], and removed keeps each AM taken off,
    // in order.
    AmQueueState queue = emulator.amQueue();
    EXPECT_EQ(queue.waiting, std::vector<std::string>{"ESN-SITE-0002"});
    ASSERT_TRUE(queue.arriving[1]);
    EXPECT_EQ(queue.arriving[1]->esn, "ESN-SITE-0001");
    ASSERT_EQ(queue.removed.size(), 1u);
    EXPECT_EQ(queue.removed[0].esn, "ESN-AM2-0001");

    // One poll shows the port offline; the next one, the new AM.
    EXPECT_EQ(pollPortStates(*client), "00 00 01 00");
    EXPECT_FALSE(emulator.isPlugged(2));
    // Now that the handset has seen the port offline, the new AM is online and no longer listed as
    // arriving.
    EXPECT_EQ(pollPortStates(*client), "00 00 00 00");
    EXPECT_FALSE(emulator.amQueue().arriving[1]);

    // Discovering again loads the new AM's identity into the handset's store in place of AM 2's.
    discover(2);
    const AmProfile site = siteAmProfile(1);
    EXPECT_EQ(*store.esn(2), esnField("ESN-SITE-0001"));
    EXPECT_EQ(*store.mac(2), site.mac);
    // Site AM 1's MAC ends in 00:01, and site AM 300's ends in 01:2C, the number 300 in its last
    // two bytes.
    EXPECT_EQ(text::mac(*store.mac(2)), "02:00:00:01:00:01");
    EXPECT_EQ(*store.amId(2), site.amId);
    EXPECT_EQ(*store.sAmId(2), site.subId);
    // The new AM answers over its GE link with its factory settings.
    const auto info = exchange(format.encodeAMInfoPacket(2, 0), 2);
    ASSERT_TRUE(info);
    // The reply comes back on channel type 0, the same one the request used.
    EXPECT_EQ(info->channelType, 0);
    const auto decoded = decodeAMInfo(info->body, info->crcValid);
    ASSERT_TRUE(decoded.ok());
    // The host name and IP come from the new AM's factory settings, not from the AM it replaced.
    EXPECT_EQ(decoded->hostName, "AM");
    EXPECT_EQ(decoded->ip, site.factorySettings.ip);

    // Expected is one unplug carrying the old ESN, then one plug on the same port carrying the new
    // ESN.
    const auto events = plugEvents();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].kind, Kind::Unplugged);
    EXPECT_EQ(events[0].esn, "ESN-AM2-0001");
    EXPECT_EQ(events[1].kind, Kind::Plugged);
    EXPECT_EQ(events[1].esn, "ESN-SITE-0001");
    EXPECT_EQ(events[1].port, 2);
    expectNoViolations();
}

// With two handsets connected, the new AM stays away until both have polled the port while it is
// offline.
TEST_F(SiteQueue, NewAmWaitsUntilEveryHandsetHasSeenThePortOffline) {
    HandsetClient second(port);
    ASSERT_TRUE(second.connected());
    ASSERT_TRUE(waitForSessions(2));
    EXPECT_EQ(emulator.swap(1).handsetsToTell, 2);

    // The first handset sees port 1 offline on both polls, because the second handset has not yet
    // seen it offline.
    EXPECT_EQ(pollPortStates(*client), "00 01 00 00");
    EXPECT_EQ(pollPortStates(*client), "00 01 00 00") << "the second handset has not seen it yet";
    const std::string status = runConsoleCommand(emulator, "status").text;
    // The status names how many handsets are still owed the offline report: one here.
    EXPECT_NE(status.find("PORT1 swap: ESN-SITE-0001 online once 1 handset(s) have seen the port "
                          "offline\n"),
              std::string::npos)
        << status;
    EXPECT_EQ(pollPortStates(second), "00 01 00 00");
    // The second handset's first poll shows the port offline, and after that poll both have seen
    // it and the new AM comes online for both.
    EXPECT_EQ(pollPortStates(second), "00 00 00 00");
    EXPECT_EQ(pollPortStates(*client), "00 00 00 00");
    EXPECT_EQ(emulator.am(1).esn, "ESN-SITE-0001");

    // A handset that goes needs not be told.
    EXPECT_EQ(emulator.swap(3).handsetsToTell, 2);
    // The first handset has now seen port 3 offline, so only the second is still owed the report.
    EXPECT_EQ(pollPortStates(*client), "00 00 00 01");
    // Dropping the first handset closes its session, and waiting for one session makes sure the
    // emulator has seen it go.
    client.reset();
    ASSERT_TRUE(waitForSessions(1));
    EXPECT_EQ(pollPortStates(second), "00 00 00 01");
    // Though the swap counted two handsets, the remaining one alone is enough for the second
    // queued AM to arrive.
    EXPECT_EQ(pollPortStates(second), "00 00 00 00");
    EXPECT_EQ(emulator.am(3).esn, "ESN-SITE-0002");
    expectNoViolations();
}

// A poll counts as seeing the port offline only when the reply has status 0 and shows that port as
// non-zero.
TEST_F(SiteQueue, ReportsThatChangeNothingForTheHandsetDoNotCount) {
    emulator.swap(2);
    // The handset ignores a reply whose status byte is not 0, and a port reported as 0 is online.
    emulator.setBoxStatus(4);
    EXPECT_EQ(pollPortStates(*client), "04 00 01 00");
    // While the port is reported as 0 the handset sees it online, so two such polls leave the new
    // AM still arriving.
    emulator.setPortStateOverride(2, 0);
    emulator.setBoxStatus(0);
    EXPECT_EQ(pollPortStates(*client), "00 00 00 00");
    EXPECT_EQ(pollPortStates(*client), "00 00 00 00");
    EXPECT_TRUE(emulator.amQueue().arriving[1]);
    // Once the real state shows again, one offline poll and then the new AM follow.
    emulator.setPortStateOverride(2, std::nullopt);
    EXPECT_EQ(pollPortStates(*client), "00 00 01 00");
    EXPECT_EQ(pollPortStates(*client), "00 00 00 00");
    EXPECT_EQ(emulator.am(2).esn, "ESN-SITE-0001");
}

// A plug on a port in the middle of a swap puts the waiting AM there at once, with no offline
// report needed.
TEST_F(SiteQueue, PlugDuringASwapBringsTheNewAmAtOnce) {
    emulator.swap(3);
    emulator.plug(3);
    EXPECT_TRUE(emulator.isPlugged(3));
    EXPECT_EQ(emulator.am(3).esn, "ESN-SITE-0001");
    EXPECT_EQ(pollPortStates(*client), "00 00 00 00");
}

// The rows run in order and each depends on those before it: swap 1 starts, a second swap 1 is
// refused while under way, swap 2 takes the last queued AM, swap 3 finds the queue empty, and 4 or
// no number is a usage error.
TEST_F(SiteQueue, SwapsThatCannotBeDoneChangeNothing) {
    struct Row {
        const char* command;
        const char* reply;
    };
    const Row rows[] = {
        {"swap 1",
         "PORT1: ESN-AM1-0001 off, ESN-SITE-0001 online once 1 handset(s) have seen "
         "the port offline; 1 AM(s) left in the queue\n"},
        {"swap 1", "PORT1: a swap is under way; ESN-SITE-0001 is not online yet\n"},
        {"swap 2",
         "PORT2: ESN-AM2-0001 off, ESN-SITE-0002 online once 1 handset(s) have seen "
         "the port offline; 0 AM(s) left in the queue\n"},
        {"swap 3", "PORT3: the queue is empty; ESN-AM3-0001 stays (unplug 3 takes it off)\n"},
        {"swap 4", "? swap N, N = 1..3 (type help)\n"},
        {"swap", "? swap N, N = 1..3 (type help)\n"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(runConsoleCommand(emulator, row.command).text, row.reply) << row.command;
    // The refused swap on port 3 left its AM in place.
    EXPECT_TRUE(emulator.isPlugged(3));
    EXPECT_EQ(emulator.am(3).esn, "ESN-AM3-0001");
    // Ports 1 and 2 both show offline on the first poll and both come online on the second.
    EXPECT_EQ(pollPortStates(*client), "00 01 01 00");
    EXPECT_EQ(pollPortStates(*client), "00 00 00 00");
    const std::string status = runConsoleCommand(emulator, "status").text;
    // The status counts both AMs swapped out and names the last one, AM 2.
    EXPECT_NE(status.find("queue: no AM waiting, 2 swapped out (last ESN-AM2-0001)\n"),
              std::string::npos)
        << status;
    // The same refusals come back through the API as outcomes: an empty queue, and port 0 as no
    // such port.
    EXPECT_EQ(emulator.swap(3).outcome, Outcome::QueueEmpty);
    EXPECT_EQ(emulator.swap(0).outcome, Outcome::NoSuchPort);
}

// With the emulator not running there are no sessions, so a swap has no handset to tell and puts
// the queued AM on the port at once.
TEST(SiteQueueAlone, WithNoHandsetTheNewAmIsOnlineAtOnce) {
    BurnerBoxEmulator emulator;  // not running: no handset to tell
    // With nothing queued and nothing swapped out, the status has no queue line.
    EXPECT_EQ(runConsoleCommand(emulator, "status").text.find("queue:"), std::string::npos);
    AmProfile custom = siteAmProfile(7);
    // A queued profile keeps its own settings, which the host name check after the swap shows.
    custom.settings.hostName = "ALREADY-SET";
    emulator.queueAm(custom);
    const std::string queued = runConsoleCommand(emulator, "status").text;
    EXPECT_NE(queued.find("queue: 1 AM(s) waiting (next ESN-SITE-0007, last ESN-SITE-0007), "
                          "0 swapped out\n"),
              std::string::npos)
        << queued;
    const SwapResult swap = emulator.swap(3);
    EXPECT_EQ(swap.outcome, Outcome::Swapped);
    EXPECT_EQ(swap.handsetsToTell, 0);
    EXPECT_TRUE(emulator.isPlugged(3));
    EXPECT_EQ(emulator.am(3).settings.hostName, "ALREADY-SET");
    const std::string status = runConsoleCommand(emulator, "status").text;
    EXPECT_NE(status.find("PORT3: plugged, ESN ESN-SITE-0007, MAC 02:00:00:01:00:07"),
              std::string::npos)
        << status;
    EXPECT_NE(status.find("queue: no AM waiting, 1 swapped out (last ESN-AM3-0001)\n"),
              std::string::npos)
        << status;
}

// Every ESN, MAC, id pair and krEcho from the three default AMs and from every site AM must be new
// when it is inserted, and each site AM starts with its settings equal to its factory settings.
TEST(SiteAmProfile, EveryAmHasAnIdentityOfItsOwn) {
    std::set<std::string> esns;
    std::set<wire::Mac> macs;
    std::set<std::pair<std::uint32_t, std::uint16_t>> ids;
    std::set<std::uint16_t> echoes;
    for (int port = 1; port <= 3; ++port) {
        const AmProfile am = defaultAmProfile(port);
        esns.insert(am.esn);
        macs.insert(am.mac);
        ids.insert({am.amId, am.subId});
        echoes.insert(am.krEcho);
    }
    for (int n = 1; n <= kMaxSiteAms; ++n) {
        const AmProfile am = siteAmProfile(n);
        EXPECT_TRUE(esns.insert(am.esn).second) << n;
        EXPECT_TRUE(macs.insert(am.mac).second) << n;
        EXPECT_TRUE(ids.insert({am.amId, am.subId}).second) << n;
        EXPECT_TRUE(echoes.insert(am.krEcho).second) << n;
        EXPECT_EQ(am.settings, am.factorySettings) << n;
    }
    EXPECT_EQ(siteAmProfile(1).esn, "ESN-SITE-0001");
    // The last site number still fits the ESN's four digits.
    EXPECT_EQ(siteAmProfile(kMaxSiteAms).esn, "ESN-SITE-9999");
    // 300 is 0x012C, which appears as the MAC's last two bytes, 01:2C.
    EXPECT_EQ(text::mac(siteAmProfile(300).mac), "02:00:00:01:01:2C");
}

}  // namespace
}  // namespace amfield::emulator::testing
