// The strict reading of one frame that a handset sent to the box: what it is, what it carries,
// and every departure from the fixed formats that can be seen in the frame alone. Checks that need
// the session's memory (identifiers, MAC, sequence numbers, KR answers) are the session's.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "protocol/Bytes.h"
#include "protocol/Envelope.h"

namespace amfield::emulator {

enum class FrameKind {
    AmStateRequest,
    OpticalQuery,
    EsnRequest,
    ElabelQuery,
    MacQuery,
    AMInfoQuery,
    CheckNodeQuery,
    BurnIP,
    BurnTPID1,
    BurnTPID2,
    BurnPevlan,
    BurnCevlan,
    BurnDevicename,
    BurnIfname,
    SetDefaultKey,
    ClearCfg,
    SynTime,
    CA,
    NA,
    KRAnswer,
    Malformed,
};
inline constexpr int kFrameKindCount = static_cast<int>(FrameKind::Malformed) + 1;

// "AM state request", "CA", ...
const char* frameKindName(FrameKind kind);

inline constexpr int kChannelManagement = 0;
inline constexpr int kChannelBoxMessage = 1;
inline constexpr int kChannelNone = -1;  // bare 12-byte frames and unreadable ones

struct InboundFrame {
    FrameKind kind = FrameKind::Malformed;
    int port = 0;
    int channelType = kChannelNone;
    std::uint8_t messageClass = 0;  // management packets only
    std::uint8_t code = 0;          // message code of the request
    Bytes body;                     // message body, decrypted for management packets

    // Management packets: envelope and secure-header fields as received.
    wire::Mac destinationMac{};
    wire::Mac sourceMac{};
    wire::Ipv4 sourceIp{};
    wire::Ipv4 destinationIp{};
    std::uint32_t amId = 0;
    std::uint16_t subId = 0;
    std::uint16_t secureBytes14 = 0;
    std::uint32_t sequence = 0;
    std::array<std::uint8_t, 32> caEsn{};  // CA only

    // Values of the request (meaningful for the kinds that carry them).
    std::uint32_t value = 0;  // page, IP (first byte most significant), TPID, VLAN, seconds
    std::uint32_t millSec = 0;
    std::string name;  // device or port name: the bytes up to the first zero

    std::vector<std::string> problems;  // readable departures; empty when the frame is sound
};

// `frame` is the whole frame, header included, exactly as many bytes as its header announces.
InboundFrame inspectFrame(ByteView frame);

// The reply code of a request kind (code + 1), or 0 for kinds the AMs do not answer with a code.
int replyCodeOf(FrameKind kind);

}  // namespace amfield::emulator
