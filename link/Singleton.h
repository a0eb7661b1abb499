// The one link-state object: the transport to the burner box, the two timers, the per-port
// online flags, GE-link flags and keepalive countdowns, the fields of the last box frame header,
// the reply-check flag and the last electronic label. Lives for the whole process; main queue only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "protocol/Bytes.h"
#include "protocol/ReplyDecoders.h"
#include "transport/AsyncTcpClient.h"
#include "transport/MainQueue.h"

namespace amfield {

inline constexpr std::uint16_t kBoxPort = 2222;
inline constexpr int kPortOnline = 0;
inline constexpr int kPortOffline = 1;
// Keepalive countdown after a CA (port 1 differs from ports 2 and 3) and after a KR.
inline constexpr int kCACountdownPort1 = 1;
inline constexpr int kCACountdownPorts2And3 = 6;
inline constexpr int kKRCountdown = 6;

class Singleton {
public:
    static Singleton& sharedInstance();
    // Tests start from a zeroed instance (timers invalidated, transport dropped).
    static void resetSharedInstance();

    std::shared_ptr<AsyncTcpClient> socket;
    std::optional<std::string> socketHost;  // nothing when the gateway lookup failed
    std::uint16_t socketPort = 0;
    std::shared_ptr<MainQueueTimer> connectTimer;
    std::shared_ptr<MainQueueTimer> synchronizeTimer;
    std::int32_t SocketOfflineByWho = 0;  // 1 around every self-initiated cut-off
    std::int32_t msg_code = 0;
    std::uint8_t AM1 = 0, AM2 = 0, AM3 = 0;  // 0 = an AM is online on the port, 1 = offline
    ElabelRecord elabel{};
    bool isCheckCrc = false;
    bool isGE1 = false, isGE2 = false, isGE3 = false;
    std::int32_t keepAliveThreshold1 = 0, keepAliveThreshold2 = 0, keepAliveThreshold3 = 0;
    bool isAMEsn1 = false, isAMEsn2 = false, isAMEsn3 = false;
    bool isUIAlertViewBoxConnectFailure = false;
    bool isNetworkOffFromInfoOrBurn = false;
    std::uint8_t ucPortType = 0;
    std::uint8_t ucSubType = 0;

    // Stops both timers and closes the transport.
    void cutOffSocket();
    // Stores the port and sub-type of a 12-byte box frame header and returns the payload length
    // still to read, or -1 when the frame length is below 13.
    std::int32_t parseHeader(ByteView header);
    // The decrypted reply body of a management packet from a known AM (the port's sequence number
    // takes the packet's); nothing for an unknown AM or a payload under 74 bytes.
    std::optional<Bytes> parseGEHeader(ByteView payload);
    void handleResponseBodySynTime(ByteView body);
    // The AM announcing itself: learns its identifiers by ESN and answers with one NA.
    void handleIcmpNS(ByteView payload);
    // A keepalive request: puts the first matching port on its GE link and answers.
    void handleIcmpKR(ByteView payload);
    void sendCA(int port);
    void sendNA(int port);
    void keepaliveOver1() { keepaliveOver(1); }
    void keepaliveOver2() { keepaliveOver(2); }
    void keepaliveOver3() { keepaliveOver(3); }
    void retrieveAMEsn(int port);
    // The box's AM state reply (status, then the three port states). False when it is ignored
    // (status not 0, or shorter than 4 bytes); otherwise the ports are updated in order 1, 2, 3.
    bool handleAMStateReport(ByteView body);
    // Marks the port offline or online as the box reports it; other values change nothing.
    void updatePortState(int port, std::uint8_t state);
    // The reset of every connection attempt (the address and transport are set by the caller).
    void resetForConnectionAttempt();

    // Per-port access for port 1..3; nullptr otherwise.
    std::uint8_t* AM(int port) { return pick(port, AM1, AM2, AM3); }
    bool* isGE(int port) { return pick(port, isGE1, isGE2, isGE3); }
    std::int32_t* keepAliveThreshold(int port) {
        return pick(port, keepAliveThreshold1, keepAliveThreshold2, keepAliveThreshold3);
    }
    bool* isAMEsn(int port) { return pick(port, isAMEsn1, isAMEsn2, isAMEsn3); }
    // Channel type for requests to the port: 0 over its GE link, 1 otherwise.
    int channelType(int port) {
        bool* ge = isGE(port);
        return ge && *ge ? 0 : 1;
    }
    bool isOnline(int port) {
        std::uint8_t* state = AM(port);
        return state && *state == kPortOnline;
    }

    // Writes a frame to the transport, if any; nothing for an empty frame.
    void write(const std::optional<Bytes>& frame, double timeout, long tag);

private:
    void keepaliveOver(int port);
    template <typename T>
    static T* pick(int port, T& one, T& two, T& three) {
        switch (port) {
            case 1:
                return &one;
            case 2:
                return &two;
            case 3:
                return &three;
            default:
                return nullptr;
        }
    }
};

}  // namespace amfield
