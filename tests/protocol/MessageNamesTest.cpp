/*
 * Checks the table of message names against the encoders that build the messages. Each request the
 * MessageFormat builders produce must have one table entry, found both by its request code and by
 * the reply code one above it. The table must hold no code that no builder sends. A second test
 * pins a few names by code and shows that codes with no entry find nothing.
 */
#include "protocol/MessageNames.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "protocol/MessageFormat.h"

namespace amfield {
namespace {

TEST(MessageNames, EveryRequestTheBuildersSendIsNamedOnceWithItsReply) {
    GlobalVariable store;
    // The instance builders read their settings through a MessageFormat tied to this store; the
    // ESN and AM MAC builders are static and need neither.
    MessageFormat format{store};
    const std::optional<Bytes> boxMessages[] = {
        MessageFormat::encodeESNRequestPacket(1),
        format.encodeSynTimePacket(1'600'000'000, 456, 1, 1),
        format.encodeAMInfoPacket(1, 1),
        MessageFormat::encodeGetAMMacPacket(1, 1),
        format.encodeGetElabelPacket(1, 1),
        format.encodeGetCheckNodePacket(0, 1, 1),
        format.encodeIPPacket(0x0A000002, 1, 1),
        format.encodeVLANTYPE1Packet(1, 1, 1),
        format.encodeVLANTYPE2Packet(1, 1, 1),
        format.encodePevlanPacket(1, 1, 1),
        format.encodeCevlanPacket(1, 1, 1),
        format.encodeDevicenamePacket(u"AM", 1, 1),
        format.encodeIfnamePacket(u"GE0", 1, 1),
        format.encodeSetDefaultEncriptkeyPacket(1, 1),
        format.encodeClearCfgPacket(1, 1),
    };
    std::set<unsigned> codesSent;
    for (const auto& frame : boxMessages) {
        // Every builder must produce a frame with these arguments; an empty result stops the test
        // before byte 15 is read.
        ASSERT_TRUE(frame);
        const unsigned code = (*frame)[15];  // low byte of the box message's code
        codesSent.insert(code);
        const MessageName* name = messageNameOfRequest(code);
        ASSERT_NE(name, nullptr) << "code " << code;
        EXPECT_EQ(name->requestCode, code);
        // A reply is looked up by the request code plus one, so request 3 maps to reply 4, and
        // both lookups must return the same entry.
        EXPECT_EQ(messageNameOfReply(code + 1), name) << "code " << code;
        EXPECT_EQ(messageNameOfReply(code), nullptr) << "a request code is no reply code";
        EXPECT_TRUE(std::string(name->request).ends_with("request")) << name->request;
        EXPECT_FALSE(std::string(name->reply).empty()) << "code " << code;
    }
    // The table names exactly what is sent: no more, no less.
    std::set<unsigned> codesNamed;
    for (const MessageName& name : messageNames())
        codesNamed.insert(name.requestCode);
    // The codes are compared as sets, so an entry that no builder sends fails the test.
    EXPECT_EQ(codesNamed, codesSent);
}

TEST(MessageNames, RepliesAndUnknownCodes) {
    struct Row {
        unsigned code;
        const char* request;  // nullptr: not a request code
        const char* reply;    // nullptr: not a reply code
    };
    // 259 shares its low byte with request 3 yet finds nothing, so lookups use the whole code and
    // not just its low byte.
    const Row rows[] = {
        {3, "AM information request", nullptr},
        {4, nullptr, "AM basic information"},
        {89, nullptr, "IP burn result"},
        {127, nullptr, "port MAC"},
        {137, nullptr, "restore factory result"},
        {0, nullptr, nullptr},
        {5, nullptr, nullptr},
        {255, nullptr, nullptr},
        {256 + 3, nullptr, nullptr},
    };
    for (const Row& row : rows) {
        const MessageName* request = messageNameOfRequest(row.code);
        const MessageName* reply = messageNameOfReply(row.code);
        // A missing entry compares as empty text, so one expectation covers both the found and the
        // missing case.
        EXPECT_EQ(request ? std::string(request->request) : "", row.request ? row.request : "")
            << row.code;
        EXPECT_EQ(reply ? std::string(reply->reply) : "", row.reply ? row.reply : "") << row.code;
    }
}

}  // namespace
}  // namespace amfield
