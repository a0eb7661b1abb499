// The link state: the transport to the burner box, the two timers, the per-port online flags,
// GE-link flags and keepalive countdowns, the fields of the last box frame header, the reply-check
// flag and the last electronic label. Plain data: BoxLink owns the operations on it. One instance
// lives in the application's environment for the whole run; main queue only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "protocol/ReplyDecoders.h"
#include "queue/MainQueue.h"
#include "transport/AsyncTcpClient.h"

namespace amfield {

inline constexpr std::uint16_t kBoxPort = 2222;
inline constexpr int kPortOnline = 0;
inline constexpr int kPortOffline = 1;
// Keepalive countdown after a CA (port 1 differs from ports 2 and 3) and after a KR.
inline constexpr int kCACountdownPort1 = 1;
inline constexpr int kCACountdownPorts2And3 = 6;
inline constexpr int kKRCountdown = 6;

struct Singleton {
    std::shared_ptr<AsyncTcpClient> socket;
    std::optional<std::string> socketHost;  // nothing when the gateway lookup failed
    std::uint16_t socketPort = 0;
    std::shared_ptr<MainQueueTimer> connectTimer;
    std::shared_ptr<MainQueueTimer> synchronizeTimer;
    std::uint8_t AM1 = 0, AM2 = 0, AM3 = 0;  // 0 = an AM is online on the port, 1 = offline
    ElabelRecord elabel{};
    bool isCheckCrc = false;
    bool isGE1 = false, isGE2 = false, isGE3 = false;
    std::int32_t keepAliveThreshold1 = 0, keepAliveThreshold2 = 0, keepAliveThreshold3 = 0;
    bool isAMEsn1 = false, isAMEsn2 = false, isAMEsn3 = false;
    // Set by a service screen that gave up after a lost connection; the AM state screen reports
    // the failure when it comes back to the front.
    bool isNetworkOffFromInfoOrBurn = false;
    std::uint8_t ucPortType = 0;  // byte 5 of the last box frame header
    std::uint8_t ucSubType = 0;   // byte 7 of the last box frame header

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

private:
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
