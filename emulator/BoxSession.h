// One handset connection: reads its frames, checks them, answers as the box and as the AMs, and
// keeps what this handset is expected to know (discovery, keepalive, sequence numbers). Lives on
// the emulator's thread; kept alive by its own pending operations.
#pragma once

#include <array>
#include <asio.hpp>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <set>

#include "emulator/EmulatorCore.h"
#include "emulator/InboundFrame.h"

namespace amfield::emulator {

class BoxSession : public std::enable_shared_from_this<BoxSession> {
public:
    BoxSession(EmulatorCore& core, int id, asio::ip::tcp::socket socket);

    void start();
    void close();  // idempotent; cancels every timer of the session
    int id() const { return id_; }

    void amUnplugged(int port);
    void injectStreamFault(StreamFault fault);
    AmLinkStatus status(int port) const;

private:
    // What the session knows of one port's AM and of the handset's view of it.
    struct AmLink {
        // Discovery; reset when the AM is unplugged.
        bool announced = false;
        bool keepalive = false;
        // For the whole session.
        bool nsEverSent = false;
        std::uint32_t amSequence = 0;  // the AM's next own sequence number
        // The handset's stored sequence number after its last request, and the sequence numbers
        // of management replies sent since, which the handset adopts as it processes them.
        std::uint32_t handsetSequence = 0;
        std::deque<std::uint32_t> adoptable;
        std::deque<std::uint32_t> krOutstanding;
        std::optional<wire::Mac> macReported;  // last MAC reply the handset can have accepted
        std::uint64_t krSent = 0;
        std::uint64_t krAnswered = 0;
        std::unique_ptr<asio::steady_timer> krTimer;
    };
    struct Outgoing {
        Bytes bytes;
        bool closeAfter = false;
    };
    enum class Armed { None, CloseMidFrame, TruncateThenClose, TruncateThenContinue };

    void readHeader();
    void readBody(std::size_t size);
    void onFrame(ByteView frame);
    void onRequest(const InboundFrame& f, ByteView raw);
    void onCA(const InboundFrame& f, ByteView raw);
    void onNA(const InboundFrame& f, ByteView raw);
    void onKRAnswer(const InboundFrame& f, ByteView raw);

    // Channel-type-0 frames to an AM: sequence number, identifiers and MAC; false when the AM
    // ignores the frame (unplugged, or identifiers not its own).
    bool admitManagement(const InboundFrame& f, ByteView raw, bool sendThenIncrement);
    void checkDestinationMac(const InboundFrame& f, ByteView raw);
    // `sendThenIncrement`: the NA carries the stored value; other requests the stored value + 1.
    // Without `report` the model follows the frame silently.
    void checkSequence(const InboundFrame& f, ByteView raw, bool sendThenIncrement, bool report);

    void sendKr(int port);
    void scheduleKr(int port);
    // Sends the reply of an AM (code `replyCode`, `body`) in the channel form of `request`,
    // applying the reply faults; `reportedMac` is what a MAC reply teaches the handset.
    void replyFromAm(const InboundFrame& request, int replyCode, Bytes body,
                     std::optional<wire::Mac> reportedMac);
    void emitAmReply(int port, int channelType, std::uint8_t messageClass, int replyCode,
                     const Bytes& body, std::optional<ReplyFault> fault,
                     std::optional<wire::Mac> reportedMac);

    void violation(int port, std::string what, ByteView bytes);
    void send(Bytes frame);
    void enqueue(Outgoing outgoing);
    void writeNext();

    EmulatorCore& core_;
    const int id_;
    asio::ip::tcp::socket socket_;
    bool open_ = true;
    std::array<std::uint8_t, wire::kBoxHeaderSize> header_{};
    Bytes frame_;
    std::array<AmLink, 3> links_;
    std::deque<Outgoing> writes_;
    bool writing_ = false;
    Armed armed_ = Armed::None;
    std::size_t violationsRecorded_ = 0;
    std::set<std::shared_ptr<asio::steady_timer>> delayTimers_;
};

}  // namespace amfield::emulator
