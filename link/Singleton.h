// The link state: the transport to the burner box, the two timers, the state of each port (online
// flag, GE link, keepalive countdown, ESN known), the fields of the last box frame header, the
// reply-check flag and the last electronic label. Only the link (BoxLink) writes it; everyone else
// reads it through these views. One instance lives in the application's environment for the whole
// run; main queue only.
#pragma once

#include <array>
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

// What the link knows of one port of the box.
struct PortState {
    // The box's report: 0 = an AM is online, 1 = offline (online until the first connection
    // attempt resets every port).
    std::uint8_t AM = kPortOnline;
    bool isGE = false;                    // its GE link is up: requests go as management packets
    std::int32_t keepAliveThreshold = 0;  // polls left before a CA is sent again
    bool isAMEsn = false;                 // the AM's ESN (and so its identity) is known
};

class Singleton {
public:
    // ---- the connection ----
    const std::shared_ptr<AsyncTcpClient>& socket() const { return socket_; }
    const std::optional<std::string>& socketHost() const {
        return socketHost_;
    }  // none: no gateway
    std::uint16_t socketPort() const { return socketPort_; }
    const std::shared_ptr<MainQueueTimer>& connectTimer() const { return connectTimer_; }
    const std::shared_ptr<MainQueueTimer>& synchronizeTimer() const { return synchronizeTimer_; }

    // ---- the ports, 1..3 (any other port reads as offline) ----
    const PortState& port(int number) const {
        static const PortState kNoPort{kPortOffline};
        return number >= 1 && number <= 3 ? ports_[static_cast<std::size_t>(number - 1)] : kNoPort;
    }
    bool isOnline(int number) const { return port(number).AM == kPortOnline; }
    // Channel type for requests to the port: 0 over its GE link, 1 otherwise.
    int channelType(int number) const { return port(number).isGE ? 0 : 1; }
    // The per-port flags under their historic names.
    std::uint8_t AM(int number) const { return port(number).AM; }
    bool isGE(int number) const { return port(number).isGE; }
    std::int32_t keepAliveThreshold(int number) const { return port(number).keepAliveThreshold; }
    bool isAMEsn(int number) const { return port(number).isAMEsn; }
    std::uint8_t AM1() const { return AM(1); }
    std::uint8_t AM2() const { return AM(2); }
    std::uint8_t AM3() const { return AM(3); }
    bool isGE1() const { return isGE(1); }
    bool isGE2() const { return isGE(2); }
    bool isGE3() const { return isGE(3); }
    std::int32_t keepAliveThreshold1() const { return keepAliveThreshold(1); }
    std::int32_t keepAliveThreshold2() const { return keepAliveThreshold(2); }
    std::int32_t keepAliveThreshold3() const { return keepAliveThreshold(3); }
    bool isAMEsn1() const { return isAMEsn(1); }
    bool isAMEsn2() const { return isAMEsn(2); }
    bool isAMEsn3() const { return isAMEsn(3); }

    // ---- the last frame read ----
    const ElabelRecord& elabel() const { return elabel_; }  // the electronic label read last
    bool isCheckCrc() const { return isCheckCrc_; }  // the last box message's CRC-16 was right
    std::uint8_t ucPortType() const { return ucPortType_; }  // byte 5 of the last header
    std::uint8_t ucSubType() const { return ucSubType_; }    // byte 7 of the last header

private:
    friend class BoxLink;
    friend class SingletonForTests;  // tests/support: sets a state up without a box

    PortState* mutablePort(int number) {
        return number >= 1 && number <= 3 ? &ports_[static_cast<std::size_t>(number - 1)] : nullptr;
    }

    std::shared_ptr<AsyncTcpClient> socket_;
    std::optional<std::string> socketHost_;
    std::uint16_t socketPort_ = 0;
    std::shared_ptr<MainQueueTimer> connectTimer_;
    std::shared_ptr<MainQueueTimer> synchronizeTimer_;
    std::array<PortState, 3> ports_{};
    ElabelRecord elabel_{};
    bool isCheckCrc_ = false;
    std::uint8_t ucPortType_ = 0;
    std::uint8_t ucSubType_ = 0;
};

}  // namespace amfield
