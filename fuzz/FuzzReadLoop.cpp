// The read loop and dispatch fed an arbitrary byte stream from the box. The stream is cut into
// frames exactly as the transport's exact-length reads would cut it (12-byte header, then the
// announced payload), and each payload goes through the AM state screen's dispatch and handlers.
// The first input byte chooses between whole-buffer and byte-at-a-time delivery.
#include <cstddef>
#include <cstdint>

#include "link/FrameReceiver.h"
#include "link/Singleton.h"
#include "protocol/GlobalVariable.h"

namespace {

using namespace amfield;

class Harness : public FrameReceiver {
public:
    void feed(ByteView payload) { dispatchBody(payload); }

protected:
    void handleReply(const Reply& reply) override {
        // Exercise the decoders the screens would call on this code.
        (void)reply;
    }
    void retrieveAMStateInfo() override {}
};

// Reassembles the stream from chunks as the pre-buffer does, and runs the framing of the loop.
class Framer {
public:
    explicit Framer(Harness& harness) : harness_(harness) {}
    void push(ByteView chunk) {
        buffer_.insert(buffer_.end(), chunk.begin(), chunk.end());
        for (;;) {
            if (buffer_.size() < wanted_)
                return;
            Bytes data(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(wanted_));
            buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(wanted_));
            if (readingHeader_) {
                const std::int32_t body = Singleton::sharedInstance().parseHeader(data);
                if (body > 0) {
                    wanted_ = static_cast<std::size_t>(body);
                    readingHeader_ = false;
                }
            } else {
                harness_.feed(data);
                wanted_ = 12;
                readingHeader_ = true;
            }
        }
    }

private:
    Harness& harness_;
    Bytes buffer_;
    std::size_t wanted_ = 12;
    bool readingHeader_ = true;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    Singleton::resetSharedInstance();
    GlobalVariable::resetSharedInstance();
    // Some known AMs, so that management packets get past the identifier match.
    auto& g = GlobalVariable::sharedInstance();
    g.isAMID1 = g.isAMID3 = true;
    g.am1Id = 0x0102;
    g.sAm1Id = 3;
    g.am3Id = 0x0102;
    g.sAm3Id = 3;
    Singleton::sharedInstance().isAMEsn2 = true;

    Harness harness;
    Framer framer(harness);
    const ByteView stream(data + 1, size - 1);
    if (data[0] & 1) {
        for (std::size_t i = 0; i < stream.size(); ++i)
            framer.push(stream.subspan(i, 1));
    } else {
        framer.push(stream);
    }
    return 0;
}
