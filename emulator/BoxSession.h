// One handset connection: takes the frames of its stream, has each checked, answers as the box
// and as the AMs, and keeps the discovery and keepalive of each AM towards this handset. The
// stream and its fault switches are SessionStream's, what an AM answers is AmBehaviour's and the
// checks that need the session's memory are HandsetChecks'. Lives on the emulator's thread; kept
// alive by the emulator while open and by its own timers.
#pragma once

#include <array>
#include <asio.hpp>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>

#include "emulator/AmBehaviour.h"
#include "emulator/EmulatorCore.h"
#include "emulator/HandsetChecks.h"
#include "emulator/InboundFrame.h"
#include "emulator/SessionStream.h"

namespace amfield::emulator {

class BoxSession : public SessionStreamListener, public std::enable_shared_from_this<BoxSession> {
public:
    BoxSession(EmulatorCore& core, int id, asio::ip::tcp::socket socket);

    void start();
    void close();  // idempotent; cancels every timer of the session
    int id() const { return id_; }

    void amUnplugged(int port);
    // A swap has put another AM on the port: it starts from its own first sequence number.
    void amReplaced(int port);
    void injectStreamFault(StreamFault fault);
    AmLinkStatus status(int port) const;

private:
    // Discovery and keepalive of one port's AM towards this handset.
    struct AmLink {
        // Reset when the AM is unplugged.
        bool announced = false;
        bool keepalive = false;
        std::uint32_t amSequence = 0;  // the AM's next own sequence number
        std::uint64_t krSent = 0;
        std::uint64_t krAnswered = 0;
        std::unique_ptr<asio::steady_timer> krTimer;
    };

    void streamFrame(ByteView frame) override;
    void streamShortHeader(ByteView header) override;
    void streamClosed() override;

    void onRequest(const InboundFrame& f, ByteView raw);
    void onCA(const InboundFrame& f, ByteView raw);
    void onNA(const InboundFrame& f, ByteView raw);
    void onKRAnswer(const InboundFrame& f, ByteView raw);

    // The AM on the request's port works on it now: changes its state, records what it did and
    // replies. `arrived`: when the box took the request.
    void answerAsAm(const InboundFrame& f, std::chrono::steady_clock::time_point arrived);
    void sendKr(int port);
    void scheduleKr(int port);
    // Sends the reply of `am` in the channel form of `request`, applying the reply faults of its
    // reply code (wrong tag, drop, delay, wrong CRC).
    void replyFromAm(const InboundFrame& request, const AmProfile& am, AmAnswer answer);
    void emitAmReply(int port, int channelType, std::uint8_t messageClass, const AmProfile& am,
                     const AmAnswer& answer, std::optional<ReplyFault> fault);

    void violation(int port, std::string what, ByteView bytes);

    EmulatorCore& core_;
    const int id_;
    bool open_ = true;
    std::shared_ptr<SessionStream> stream_;
    HandsetChecks checks_;
    std::array<AmLink, 3> links_;
    std::set<std::shared_ptr<asio::steady_timer>> delayTimers_;
};

}  // namespace amfield::emulator
