// Builders of every request the handset sends. Each returns one complete box frame, ready to be
// written in one write, or nothing when the channel type is neither 0 (management packet) nor 1
// (box message) or the port is not 1..3. Channel-type-0 builders consume a sequence number of the
// port in the identity store (incremented first, the new value sent; the NA sends, then
// increments), so a MessageFormat is made over the store it reads and updates. Builders that need
// no stored value are static. Main queue only, like the store.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "protocol/Bytes.h"
#include "protocol/GlobalVariable.h"

namespace amfield {

// Message codes of requests; the AM replies with code + 1.
namespace code {
inline constexpr std::uint8_t kAMInfo = 3;
inline constexpr std::uint8_t kAMInfoReply = 4;
inline constexpr std::uint8_t kSynTime = 19;
inline constexpr std::uint8_t kSynTimeReply = 20;
inline constexpr std::uint8_t kElabel = 23;
inline constexpr std::uint8_t kElabelReply = 24;
inline constexpr std::uint8_t kDevicename = 80;
inline constexpr std::uint8_t kDevicenameReply = 81;
inline constexpr std::uint8_t kIfname = 84;
inline constexpr std::uint8_t kIfnameReply = 85;
inline constexpr std::uint8_t kIP = 88;
inline constexpr std::uint8_t kIPReply = 89;
inline constexpr std::uint8_t kPevlan = 92;
inline constexpr std::uint8_t kPevlanReply = 93;
inline constexpr std::uint8_t kCevlan = 96;
inline constexpr std::uint8_t kCevlanReply = 97;
inline constexpr std::uint8_t kVlanType1 = 100;
inline constexpr std::uint8_t kVlanType1Reply = 101;
inline constexpr std::uint8_t kVlanType2 = 104;
inline constexpr std::uint8_t kVlanType2Reply = 105;
inline constexpr std::uint8_t kGetAMMac = 126;
inline constexpr std::uint8_t kGetAMMacReply = 127;
inline constexpr std::uint8_t kCheckNode = 132;
inline constexpr std::uint8_t kCheckNodeReply = 133;
inline constexpr std::uint8_t kSetDefaultKey = 134;
inline constexpr std::uint8_t kSetDefaultKeyReply = 135;
inline constexpr std::uint8_t kClearCfg = 136;
inline constexpr std::uint8_t kClearCfgReply = 137;
}  // namespace code

// Message classes of management packets (secure header offset 5).
namespace msgclass {
inline constexpr std::uint8_t kCA = 0x01;
inline constexpr std::uint8_t kKeepalive = 0x02;  // KR (code 00) and its answer (code FF)
inline constexpr std::uint8_t kRequest = 0x03;
inline constexpr std::uint8_t kDiscovery = 0x07;  // NS (code 02) and NA (code 03)
inline constexpr std::uint8_t kKRCode = 0x00;
inline constexpr std::uint8_t kKRAnswerCode = 0xFF;
inline constexpr std::uint8_t kNSCode = 0x02;
inline constexpr std::uint8_t kNACode = 0x03;
}  // namespace msgclass

inline constexpr std::size_t kNSPayloadSize = 122;
inline constexpr std::size_t kKRPayloadSize = 74;

class MessageFormat {
public:
    // `store` outlives the builder.
    explicit MessageFormat(GlobalVariable& store) : store_(store) {}

    // Link maintenance.
    static Bytes encodeAMStatePacket();  // EE EE 0C 00 01 00 01 01 00 00 00 00
    static std::optional<Bytes> encodeESNRequestPacket(int port);  // the 28-byte ESN request
    static std::optional<Bytes> encodeCAPacket(int port, const EsnBytes& amEsn,
                                               const MacBytes& amMac);
    std::optional<Bytes> encodeNAPacket(int port, const MacBytes& amMac, std::uint32_t amId,
                                        std::uint16_t sAmId);
    // The answer to a KR payload (the body after the box frame header); nothing if it is shorter
    // than 74 bytes. Port taken from `port`.
    static std::optional<Bytes> encodeKRAnswerPacket(int port, ByteView krPayload);
    std::optional<Bytes> encodeSynTimePacket(std::uint32_t seconds, std::uint32_t millSec,
                                             int AMNum, int channelType);

    // Queries.
    std::optional<Bytes> encodeAMInfoPacket(int port, int channelType);
    // Always the box message form; `channelType` is written into the sub-type byte.
    static std::optional<Bytes> encodeGetAMMacPacket(int port, int channelType);
    std::optional<Bytes> encodeGetElabelPacket(int port, int channelType);
    std::optional<Bytes> encodeGetCheckNodePacket(std::uint32_t page, int AMNum, int channelType);
    // The bare 12-byte optical-module query (sub-type 3) for port 1..3.
    static std::optional<Bytes> encodeLightVersionPacket(int port);

    // Configuration. `ipAdd` holds the address with its first byte most significant
    // (1.2.3.4 is 0x01020304); names are UTF-16 code units, each sent as its low 8 bits.
    std::optional<Bytes> encodeIPPacket(std::uint32_t ipAdd, int AMNum, int channelType);
    std::optional<Bytes> encodeVLANTYPE1Packet(std::uint32_t tpid1, int AMNum, int channelType);
    std::optional<Bytes> encodeVLANTYPE2Packet(std::uint32_t tpid2, int AMNum, int channelType);
    std::optional<Bytes> encodePevlanPacket(std::uint32_t pevlan, int AMNum, int channelType);
    std::optional<Bytes> encodeCevlanPacket(std::uint32_t cevlan, int AMNum, int channelType);
    std::optional<Bytes> encodeDevicenamePacket(std::u16string_view name, int AMNum,
                                                int channelType);
    std::optional<Bytes> encodeIfnamePacket(std::u16string_view name, int AMNum, int channelType);
    std::optional<Bytes> encodeSetDefaultEncriptkeyPacket(int port, int channelType);
    std::optional<Bytes> encodeClearCfgPacket(int port, int channelType);

    // The common request steps: a box message (channel type 1) or an encrypted management packet
    // of class 03 (channel type 0) carrying `body` under `messageCode`.
    std::optional<Bytes> encodeRequest(std::uint8_t messageCode, ByteView body, int port,
                                       int channelType);

private:
    GlobalVariable& store_;
};

}  // namespace amfield
