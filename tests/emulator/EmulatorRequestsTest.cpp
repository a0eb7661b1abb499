// Every request the handset's builders make, on both channel types, gets the reply the AM gives,
// and the handset's decoders accept it; a correct handset leaves no violation behind.
#include "tests/emulator/EmulatorFixture.h"

namespace amfield::emulator::testing {
namespace {

// Every parameterised request is addressed to the AM on PORT2.
constexpr int kPort = 2;

// The parameter is the channel type: 1 for box messages and 0 for management packets, as the
// instantiation names show.
class EmulatorRequests : public EmulatorFixture, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override {
        EmulatorFixture::SetUp();
        // Management packets need the discovered ESN, MAC and management IDs in the store. Without
        // them, the builders have nothing to address, and asAmReply would not match the reply to
        // any port.
        if (channel() == 0)
            discover(kPort);
    }
    int channel() const { return GetParam(); }

    // A missing reply records a failure and returns an empty AmReply. The caller's decoding then
    // fails on the empty body instead of dereferencing nothing.
    AmReply ask(const std::optional<Bytes>& frame, int expectedCode) {
        const auto reply = exchange(frame, kPort);
        if (!reply) {
            ADD_FAILURE() << "no reply with code " << expectedCode;
            return {};
        }
        EXPECT_EQ(reply->code, expectedCode);
        EXPECT_EQ(reply->channelType, channel());
        // asAmReply sets crcValid only for box messages. For management packets it keeps its
        // default of true, so this check only has real force on channel 1.
        EXPECT_TRUE(reply->crcValid);
        return *reply;
    }
};

TEST_P(EmulatorRequests, QueriesAreAnsweredAndDecoded) {
    // A copy of the AM's profile is taken, and every decoded field is compared against it.
    const AmProfile am = emulator.am(kPort);

    const AmReply info = ask(format.encodeAMInfoPacket(kPort, channel()), 4);
    const auto decoded = decodeAMInfo(info.body, info.crcValid);
    ASSERT_TRUE(decoded.ok()) << decoded.failure().message;
    EXPECT_EQ(decoded->hostName, am.settings.hostName);
    EXPECT_EQ(decoded->portName, am.settings.portName);
    EXPECT_EQ(decoded->ip, am.settings.ip);
    EXPECT_EQ(decoded->tpid1, am.settings.tpid1);
    EXPECT_EQ(decoded->cevlan, am.settings.cevlan);
    EXPECT_EQ(decoded->version[3], am.softwareVersion[3]);

    const AmReply label = ask(format.encodeGetElabelPacket(kPort, channel()), 24);
    const auto elabel = decodeElabel(label.body, label.crcValid);
    ASSERT_TRUE(elabel.ok() && elabel->record);
    EXPECT_EQ(barCodeOf(*elabel->record), esnField(am.esn));
    EXPECT_NE(elabelText(*elabel->record).find("VendorName: AMFIELD\n"), std::string::npos);

    // Seven nodes in pages of three: pages 0 and 1 say more follow, page 2 is the last.
    std::string nodes;
    for (std::uint32_t page = 0; page < 3; ++page) {
        const AmReply reply = ask(format.encodeGetCheckNodePacket(page, kPort, channel()), 133);
        const auto decodedPage = decodeCheckNodePage(reply.body, reply.crcValid);
        ASSERT_TRUE(decodedPage.ok());
        // lastPageFlag must be 1 only on page 2, the last page.
        EXPECT_EQ(decodedPage->lastPageFlag, page == 2 ? 1 : 0) << "page " << page;
        nodes += decodedPage->text;
    }
    for (const CheckNode& node : am.checkNodes)
        EXPECT_NE(nodes.find("Check name: " + node.checkName), std::string::npos);

    const AmReply key = ask(format.encodeSetDefaultEncriptkeyPacket(kPort, channel()), 135);
    EXPECT_TRUE(decodeSetDefaultKeyResult(key.body, key.crcValid).succeeded);

    // The time sync reply (code 20) has no decoder. The emulator's record of the last time given
    // is checked instead.
    ask(format.encodeSynTimePacket(1600000000u, 456, kPort, channel()), 20);
    EXPECT_EQ(emulator.lastTimeSync(kPort), (TimeGiven{1600000000u, 456}));

    expectNoViolations();
}

TEST_P(EmulatorRequests, BurnChangesWhatTheAMReportsAndRestoreFactoryUndoesIt) {
    // These settings are saved so the factory restore at the end can be shown to bring back
    // exactly these values.
    const AmSettings before = emulator.am(kPort).settings;
    // The seven burn requests leave in one write, as the burn screen sends them.
    Bytes burn;
    for (const auto& frame : {format.encodeIPPacket(0xC0A80114u, kPort, channel()),
                              format.encodeVLANTYPE1Packet(100, kPort, channel()),
                              format.encodeVLANTYPE2Packet(200, kPort, channel()),
                              format.encodePevlanPacket(4094, kPort, channel()),
                              format.encodeCevlanPacket(0, kPort, channel()),
                              format.encodeDevicenamePacket(u"AM-1", kPort, channel()),
                              format.encodeIfnamePacket(u"GE0/0/1", kPort, channel())}) {
        ASSERT_TRUE(frame);
        appendBytes(burn, *frame);
    }
    // The seven frames are sent in a single write, so the emulator has to split frames that arrive
    // back to back.
    ASSERT_TRUE(client->send(ByteView(burn)));
    // The replies are expected in the order the requests were sent. Each reply code is paired with
    // the burn item its result is checked as.
    const std::pair<int, BurnItem> expected[] = {{89, BurnItem::IP},     {101, BurnItem::TPID1},
                                                 {105, BurnItem::TPID2}, {93, BurnItem::Pevlan},
                                                 {97, BurnItem::Cevlan}, {81, BurnItem::Devicename},
                                                 {85, BurnItem::Ifname}};
    for (const auto& [code, item] : expected) {
        const auto reply = nextReply(kPort);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->code, code);
        // checkBurnResult returns std::nullopt when the burn succeeded.
        EXPECT_EQ(checkBurnResult(item, reply->body, reply->crcValid), std::nullopt) << code;
    }

    const AmReply info = ask(format.encodeAMInfoPacket(kPort, channel()), 4);
    const auto read = decodeAMInfoForBurn(info.body, info.crcValid);
    ASSERT_TRUE(read.ok());
    EXPECT_EQ(read->ip, (std::array<std::uint8_t, 4>{192, 168, 1, 20}));
    EXPECT_EQ(read->tpid1, 100u);
    EXPECT_EQ(read->tpid2, 200u);
    EXPECT_EQ(read->pevlan, 4094);
    EXPECT_EQ(read->cevlan, 0);
    EXPECT_EQ(read->hostName, "AM-1");
    EXPECT_EQ(read->portName, "GE0/0/1");

    const AmReply restore = ask(format.encodeClearCfgPacket(kPort, channel()), 137);
    EXPECT_TRUE(decodeClearCfgResult(restore.body, restore.crcValid).succeeded);
    // The restore has to return every setting, not only the burned ones, to its value before the
    // burn.
    EXPECT_EQ(emulator.am(kPort).settings, before);
    expectNoViolations();
}

// Channel 1 runs before channel 0. The name generator turns the values into readable suffixes.
INSTANTIATE_TEST_SUITE_P(BothChannels, EmulatorRequests, ::testing::Values(1, 0),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return info.param == 1 ? std::string("BoxMessage")
                                                    : std::string("ManagementPacket");
                         });

using BoxRequests = EmulatorFixture;

TEST_F(BoxRequests, AmStateOpticalModuleAndBoxMessageOnlyQueries) {
    ASSERT_TRUE(client->send(MessageFormat::encodeAMStatePacket()));
    const auto state = client->readFrame(kReplyTimeout);
    ASSERT_TRUE(state);
    // The length field 0x0010 covers 16 bytes in all, with port byte 0 at offset 5 and sub-type 1
    // at offset 7. The four zero payload bytes are the box status and PORT1..3.
    EXPECT_EQ(hexString(state->raw), "EE EE 10 00 01 00 01 01 00 00 00 00 00 00 00 00");

    ASSERT_TRUE(client->send(MessageFormat::encodeLightVersionPacket(2)));
    const auto optical = client->readFrame(kReplyTimeout);
    ASSERT_TRUE(optical);
    EXPECT_EQ(optical->subType, 3);
    EXPECT_EQ(optical->port, 2);
    ASSERT_EQ(optical->payload().size(), 104u);
    const std::string text = lightVersionText(optical->payload());
    EXPECT_NE(text.find("Serial number: SN00002\n"), std::string::npos);
    EXPECT_NE(text.find("Transmission distance(km): 20.000000"), std::string::npos);

    // No discovery was run, so the MAC and ESN are fetched over channel 1. Each port reports its
    // own values, ending in its port number.
    const auto mac = exchange(MessageFormat::encodeGetAMMacPacket(3, 1), 3);
    ASSERT_TRUE(mac);
    EXPECT_EQ(mac->code, 127);
    const auto decoded = decodePortMac(mac->body, mac->crcValid);
    ASSERT_TRUE(decoded && decoded->ok());
    EXPECT_EQ(text::mac(decoded->value()), "02:00:00:00:00:03");

    const auto esn = exchange(MessageFormat::encodeESNRequestPacket(1), 1);
    ASSERT_TRUE(esn);
    EXPECT_EQ(esn->code, 24);
    const auto label = decodeElabel(esn->body, esn->crcValid);
    ASSERT_TRUE(label.ok() && label->record);
    EXPECT_EQ(barCodeOf(*label->record), esnField("ESN-AM1-0001"));
    expectNoViolations();
}

TEST_F(BoxRequests, SeveralHandsetsAreServedAtOnceWithTheirOwnSessions) {
    HandsetClient second(port);
    ASSERT_TRUE(second.connected());
    ASSERT_TRUE(second.send(MessageFormat::encodeAMStatePacket()));
    ASSERT_TRUE(client->send(format.encodeAMInfoPacket(1, 1)));
    ASSERT_TRUE(second.readFrame(kReplyTimeout));
    // The second handset's state reply and the first handset's AM info reply are read on their own
    // connections, so neither can see the other's frames.
    ASSERT_TRUE(nextReply(1));
    EXPECT_EQ(emulator.connectedSessions(), 2);
    const auto ids = emulator.sessionIds();
    ASSERT_EQ(ids.size(), 2u);
    // The test expects sessionIds in connection order. The fixture's client connected first, so
    // its first recorded frame is the AM info query even though it sent after the second handset.
    EXPECT_EQ(emulator.receivedFrames(ids[0])[0].kind, FrameKind::AMInfoQuery);
    EXPECT_EQ(emulator.receivedFrames(ids[1])[0].kind, FrameKind::AmStateRequest);
    // receivedCount adds up over all sessions, and only the second handset sent a state request.
    EXPECT_EQ(emulator.receivedCount(FrameKind::AmStateRequest), 1u);
    expectNoViolations();
}

TEST_F(BoxRequests, StopClosesConnectionsAndTheEmulatorStartsAgain) {
    ASSERT_TRUE(client->send(MessageFormat::encodeAMStatePacket()));
    ASSERT_TRUE(client->readFrame(kReplyTimeout));
    emulator.stop();
    EXPECT_FALSE(emulator.isRunning());
    // Stopping the emulator ends the client's stream, which is why readToEnd returns true.
    EXPECT_TRUE(client->readToEnd(kReplyTimeout));
    // Port 0 asks for a new free port, so the restarted emulator is reached through the port
    // returned by start.
    const auto again = emulator.start({"127.0.0.1", 0, kFastKrInterval});
    ASSERT_TRUE(again.ok());
    HandsetClient next(again.value());
    ASSERT_TRUE(next.send(MessageFormat::encodeAMStatePacket()));
    EXPECT_TRUE(next.readFrame(kReplyTimeout));
}

}  // namespace
}  // namespace amfield::emulator::testing
