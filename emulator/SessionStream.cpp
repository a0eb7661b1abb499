/*
 * Carries one handset connection over a single socket. readHeader takes the 12-byte header, and
 * readBody fetches the rest that the header announces; each completion starts the next read while
 * the stream is open. send passes each frame through an optional one-shot fault switch into a
 * queue, which writeNext drains one write at a time. Handlers hold a shared pointer to the stream.
 * Because open_ is cleared before the socket closes, handlers that finish later stop quietly.
 */
#include "emulator/SessionStream.h"

#include <algorithm>
#include <utility>

namespace amfield::emulator {

SessionStream::SessionStream(asio::ip::tcp::socket socket) : socket_(std::move(socket)) {}

void SessionStream::start(std::weak_ptr<SessionStreamListener> listener) {
    listener_ = std::move(listener);
    readHeader();
}

void SessionStream::close() {
    if (!open_)
        return;
    // open_ drops first so that closeAndTell and any pending handler see the stream as closed.
    // Errors from shutdown and close are ignored.
    open_ = false;
    asio::error_code ignored;
    socket_.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
    socket_.close(ignored);
}

void SessionStream::closeAndTell() {
    // The guard lets streamClosed reach the listener at most once, and never after close(), which
    // has already cleared open_.
    if (!open_)
        return;
    close();
    if (auto listener = listener_.lock())
        listener->streamClosed();
}

// ---- reading ------------------------------------------------------------------------------

void SessionStream::readHeader() {
    asio::async_read(socket_, asio::buffer(header_),
                     [self = shared_from_this()](asio::error_code ec, std::size_t) {
                         auto listener = self->listener_.lock();
                         if (ec || !self->open_ || !listener) {
                             self->closeAndTell();
                             return;
                         }
                         // The length is little-endian in header bytes 2 and 3: bytes 0x20, 0x00
                         // announce 32, so 20 body bytes follow the header.
                         const std::uint16_t announced =
                             static_cast<std::uint16_t>(self->header_[2] | (self->header_[3] << 8));
                         if (announced < wire::kBoxHeaderSize) {
                             listener->streamShortHeader(self->header_);
                             // The listener may close the stream from its callback, so reading
                             // resumes only while the stream is still open.
                             if (self->open_)
                                 self->readHeader();
                             return;
                         }
                         if (announced == wire::kBoxHeaderSize) {
                             listener->streamFrame(self->header_);
                             if (self->open_)
                                 self->readHeader();
                             return;
                         }
                         self->readBody(announced - wire::kBoxHeaderSize);
                     });
}

void SessionStream::readBody(std::size_t size) {
    // The buffer starts as a copy of the header, and the body is read in after it, so the listener
    // gets one contiguous frame.
    frame_.assign(header_.begin(), header_.end());
    frame_.resize(wire::kBoxHeaderSize + size);
    asio::async_read(socket_, asio::buffer(frame_.data() + wire::kBoxHeaderSize, size),
                     [self = shared_from_this()](asio::error_code ec, std::size_t) {
                         auto listener = self->listener_.lock();
                         if (ec || !self->open_ || !listener) {
                             self->closeAndTell();
                             return;
                         }
                         const Bytes frame = std::move(self->frame_);
                         listener->streamFrame(frame);
                         if (self->open_)
                             self->readHeader();
                     });
}

// ---- writing and the fault switches ---------------------------------------------------------

void SessionStream::injectFault(StreamFault fault) {
    if (!open_)
        return;
    switch (fault) {
        case StreamFault::CloseNow:
            closeAndTell();
            return;
        // Garbage and the short header go out as they are, queued behind frames not yet written.
        case StreamFault::Garbage: {
            Bytes garbage = {'G',  'A',  'R',  'B',  'A',  'G',  'E',  '!',
                             0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07};
            enqueue({std::move(garbage), false});
            return;
        }
        case StreamFault::ShortHeader: {
            Bytes header;
            wire::appendBoxFrameHeader(header, 5, 1, wire::kSubTypeBoxMessage);
            enqueue({std::move(header), false});
            return;
        }
        case StreamFault::CloseMidFrame:
            // These switches only arm, and they act on the next send. Arming again replaces a
            // switch that has not yet fired.
            armed_ = Armed::CloseMidFrame;
            return;
        case StreamFault::TruncateThenClose:
            armed_ = Armed::TruncateThenClose;
            return;
        case StreamFault::TruncateThenContinue:
            armed_ = Armed::TruncateThenContinue;
            return;
    }
}

void SessionStream::send(Bytes frame) {
    if (!open_)
        return;
    // Exchanging clears the switch, so it changes exactly one frame.
    const Armed armed = std::exchange(armed_, Armed::None);
    switch (armed) {
        case Armed::None:
            enqueue({std::move(frame), false});
            return;
        case Armed::CloseMidFrame:
            // A 30-byte frame is cut to 15 bytes and a 1-byte frame keeps its byte; the connection
            // closes once that part is written.
            frame.resize(std::max<std::size_t>(1, frame.size() / 2));
            enqueue({std::move(frame), true});
            return;
        case Armed::TruncateThenClose:
        case Armed::TruncateThenContinue: {
            // The length in bytes 2 and 3 is rewritten to 16 more than is sent, capped at 0xFFFF,
            // so a 40-byte frame announces 56. The frame must hold at least 4 bytes.
            const std::size_t announced = std::min<std::size_t>(frame.size() + 16, 0xFFFF);
            frame[2] = static_cast<std::uint8_t>(announced & 0xFF);
            frame[3] = static_cast<std::uint8_t>(announced >> 8);
            enqueue({std::move(frame), armed == Armed::TruncateThenClose});
            return;
        }
    }
}

void SessionStream::enqueue(Outgoing outgoing) {
    writes_.push_back(std::move(outgoing));
    // Only one asynchronous write is outstanding at a time, which keeps frames whole and in order
    // on the socket.
    if (!writing_)
        writeNext();
}

void SessionStream::writeNext() {
    if (writes_.empty() || !open_) {
        writing_ = false;
        return;
    }
    writing_ = true;
    // The front entry stays queued until its write completes, which keeps the buffer given to
    // async_write alive.
    asio::async_write(socket_, asio::buffer(writes_.front().bytes),
                      [self = shared_from_this()](asio::error_code ec, std::size_t) {
                          if (ec || !self->open_ || self->writes_.empty()) {
                              self->closeAndTell();
                              return;
                          }
                          const bool closeAfter = self->writes_.front().closeAfter;
                          self->writes_.pop_front();
                          // The close waits until the write has finished, so the cut or overlong
                          // frame is sent in full first.
                          if (closeAfter) {
                              self->closeAndTell();
                              return;
                          }
                          self->writeNext();
                      });
}

}  // namespace amfield::emulator
