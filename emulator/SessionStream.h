// The byte stream of one handset connection: reads it frame by frame (the 12-byte header, then
// the rest that the header announces), writes frames one at a time in order, and applies the
// stream fault switches (close now or in the middle of a frame, garbage, a short header, a frame
// that announces more than it carries). Lives on the emulator's thread; kept alive by its own
// pending operations, and tells its listener only while the listener lives.
#pragma once

#include <array>
#include <asio.hpp>
#include <cstdint>
#include <deque>
#include <memory>

#include "emulator/EmulatorTypes.h"
#include "protocol/Bytes.h"
#include "protocol/Envelope.h"

namespace amfield::emulator {

class SessionStreamListener {
public:
    virtual ~SessionStreamListener() = default;
    // One whole frame, header included (a bare 12-byte frame too).
    virtual void streamFrame(ByteView frame) = 0;
    // A header that announces fewer bytes than its own 12; reading goes on with the next header.
    virtual void streamShortHeader(ByteView header) = 0;
    // The connection ended by itself: the peer, an error or a fault switch. Not after close().
    virtual void streamClosed() = 0;
};

class SessionStream : public std::enable_shared_from_this<SessionStream> {
public:
    explicit SessionStream(asio::ip::tcp::socket socket);

    // Starts reading; frames and the end go to `listener`.
    void start(std::weak_ptr<SessionStreamListener> listener);
    // Queues `frame` behind the frames not yet written, changed by an armed fault switch.
    void send(Bytes frame);
    void injectFault(StreamFault fault);
    void close();  // idempotent; the listener hears nothing of it
    bool isOpen() const { return open_; }
    asio::any_io_executor executor() { return socket_.get_executor(); }

private:
    struct Outgoing {
        Bytes bytes;
        bool closeAfter = false;
    };
    // A fault switch that waits for the next frame sent.
    enum class Armed { None, CloseMidFrame, TruncateThenClose, TruncateThenContinue };

    void readHeader();
    void readBody(std::size_t size);
    void closeAndTell();
    void enqueue(Outgoing outgoing);
    void writeNext();

    asio::ip::tcp::socket socket_;
    std::weak_ptr<SessionStreamListener> listener_;
    bool open_ = true;
    std::array<std::uint8_t, wire::kBoxHeaderSize> header_{};
    Bytes frame_;
    std::deque<Outgoing> writes_;
    bool writing_ = false;
    Armed armed_ = Armed::None;
};

}  // namespace amfield::emulator
