// The read loop and dispatch fed an arbitrary byte stream from the box. The stream is cut into
// frames exactly as the transport's exact-length reads would cut it (12-byte header, then the
// announced payload), and each payload goes through the link's dispatch with a handler that takes
// discovery replies, as the AM state screen does.
// The first input byte chooses between whole-buffer and byte-at-a-time delivery.
#include <cstddef>
#include <cstdint>

#include "link/BoxLink.h"

namespace {

using namespace amfield;

class DiscoveryHandler : public LinkReplyHandler {
public:
    bool takesDiscoveryReplies() const override { return true; }
};

// Reassembles the stream from chunks as the pre-buffer does, and runs the framing of the loop.
class Framer {
public:
    explicit Framer(BoxLink& link) : link_(link) {}
    void push(ByteView chunk) {
        buffer_.insert(buffer_.end(), chunk.begin(), chunk.end());
        for (;;) {
            if (buffer_.size() < wanted_)
                return;
            Bytes data(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(wanted_));
            buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(wanted_));
            if (readingHeader_) {
                const std::int32_t body = link_.parseHeader(data);
                if (body > 0) {
                    wanted_ = static_cast<std::size_t>(body);
                    readingHeader_ = false;
                }
            } else {
                link_.dispatchBody(data);
                wanted_ = 12;
                readingHeader_ = true;
            }
        }
    }

private:
    BoxLink& link_;
    Bytes buffer_;
    std::size_t wanted_ = 12;
    bool readingHeader_ = true;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    static const LinkSettings settings;  // no transport: what the link writes goes nowhere
    static const auto handler = std::make_shared<DiscoveryHandler>();
    // Some known AMs, so that management packets get past the identifier match.
    GlobalVariable g;
    g.isAMID1 = g.isAMID3 = true;
    g.am1Id = 0x0102;
    g.sAm1Id = 3;
    g.am3Id = 0x0102;
    g.sAm3Id = 3;
    Singleton s;
    s.isAMEsn2 = true;
    BoxLink link(settings, s, g);
    link.setReplyHandler(handler);

    Framer framer(link);
    const ByteView stream(data + 1, size - 1);
    if (data[0] & 1) {
        for (std::size_t i = 0; i < stream.size(); ++i)
            framer.push(stream.subspan(i, 1));
    } else {
        framer.push(stream);
    }
    return 0;
}
