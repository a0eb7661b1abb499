// Values exchanged with the emulator's control API: violations, received-frame records, faults.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "emulator/AmProfile.h"
#include "emulator/InboundFrame.h"
#include "protocol/Bytes.h"

namespace amfield::emulator {

// One departure of a handset from the wire formats or the sequencing rules.
struct Violation {
    int session = 0;  // 1, 2, ... in order of connection
    int port = 0;     // 0: the box itself or unknown
    std::string what;
    Bytes bytes;  // the offending frame (or bytes) as received
    // "session 2, port 1: <what> [EE EE ...]"
    std::string describe() const;
};

// One frame as a session received it, in arrival order.
struct ReceivedFrame {
    FrameKind kind = FrameKind::Malformed;
    int port = 0;
    int channelType = kChannelNone;
    Bytes raw;
};

// What an AM does to its replies of one reply code. Stays until cleared.
struct ReplyFault {
    enum class Kind {
        BadCrc,      // box-message replies carry a wrong CRC-16 (management replies have none)
        WrongTag,    // the body's 16-bit tag is one more than it should be
        ResultCode,  // result code (label status for code 24) = value; a burn or restore is not
                     // done
        Drop,        // no reply at all
        Delay,       // the reply leaves after `delaySeconds`
    };
    Kind kind = Kind::Drop;
    std::uint32_t value = 0;
    double delaySeconds = 0.0;
};

// One-shot faults on every open handset connection.
enum class StreamFault {
    CloseNow,              // close the connection at once
    CloseMidFrame,         // send half of the next frame, then close
    Garbage,               // send 16 bytes that are no frame, now
    ShortHeader,           // send a 12-byte header announcing 5 bytes (less than 13), now
    TruncateThenClose,     // the next frame announces 16 bytes more than it carries; then close
    TruncateThenContinue,  // the same, and the stream goes on (the handset loses step)
};

// Time given to an AM by the last time synchronisation request.
struct TimeGiven {
    std::uint32_t seconds = 0;
    std::uint32_t millSec = 0;
    bool operator==(const TimeGiven&) const = default;
};

// Keepalive progress of one AM within one session.
struct AmLinkStatus {
    bool announced = false;  // a CA with this AM's ESN arrived (and an NS went out)
    bool keepalive = false;  // an NA arrived: KRs are being sent
    std::uint64_t krSent = 0;
    std::uint64_t krAnswered = 0;       // answers that matched a KR and passed every check
    std::uint32_t handsetSequence = 0;  // the handset's stored sequence number as modelled
};

// What became of a swap: the AM on a port taken off and the next AM of the queue plugged in.
struct SwapResult {
    enum class Outcome {
        Swapped,     // the AM is off; the next one is plugged in, at once or after the polls
        QueueEmpty,  // nothing changed: no AM is left to plug in
        UnderWay,    // nothing changed: the port's previous swap has not yet brought its AM
        NoSuchPort,  // not 1..3
    };
    Outcome outcome = Outcome::NoSuchPort;
    std::string removedEsn;   // Swapped: the AM taken off; QueueEmpty: the AM that stays
    std::string incomingEsn;  // Swapped, UnderWay: the AM that comes onto the port
    // Swapped: handsets that must see the port offline before the new AM comes online (0: it is
    // online already).
    int handsetsToTell = 0;
};

// The AMs of a site beside the box: those still to be plugged in, those on their way onto a port
// and those a swap took off.
struct AmQueueState {
    struct Arriving {
        std::string esn;
        int handsetsToTell = 0;  // handsets still to see the port offline
    };
    std::vector<std::string> waiting;                 // ESNs, the next one first
    std::array<std::optional<Arriving>, 3> arriving;  // per port 1..3
    std::vector<AmProfile> removed;  // in the order taken off, as they were then (settings too)
};

// A request that an AM answered, on the emulator's steady clock.
struct AnsweredRequest {
    int session = 0;
    int port = 0;
    std::string esn;
    FrameKind kind = FrameKind::Malformed;
    std::chrono::steady_clock::time_point arrived;  // the box took the frame from the stream
    // The AM had finished with it and its reply (none for a drop fault) went to the stream; a
    // delay fault holds the reply back from there.
    std::chrono::steady_clock::time_point answered;
};

}  // namespace amfield::emulator
