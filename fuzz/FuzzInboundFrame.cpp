// The emulator's strict reading of frames sent by a handset, on arbitrary bytes. The first input
// byte chooses how the rest reaches inspectFrame: as one frame whose length field is made to match
// (the contract of inspectFrame), or cut into frames by their length fields exactly as the box's
// session reader cuts its stream.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "emulator/InboundFrame.h"

using namespace amfield;
using namespace amfield::emulator;

namespace {

void check(ByteView frame) {
    const InboundFrame f = inspectFrame(frame);
    if (frameKindName(f.kind) == nullptr)
        __builtin_trap();
    if (f.channelType < kChannelNone || f.channelType > kChannelBoxMessage)
        __builtin_trap();
    // A frame the checker cannot read is never passed as sound.
    if (f.kind == FrameKind::Malformed && f.problems.empty())
        __builtin_trap();
    if (f.problems.empty() && (f.port < 0 || f.port > 3))
        __builtin_trap();
    // A sound request is answered with its own code + 1.
    const int reply = replyCodeOf(f.kind);
    if (f.problems.empty() && reply != 0 && reply != f.code + 1)
        __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const ByteView input(data + 1, size - 1);
    if ((data[0] & 1) == 0) {
        if (input.size() < wire::kBoxHeaderSize || input.size() > 0xFFFF)
            return 0;
        Bytes frame(input.begin(), input.end());
        frame[2] = static_cast<std::uint8_t>(frame.size() & 0xFF);
        frame[3] = static_cast<std::uint8_t>(frame.size() >> 8);
        check(frame);
        return 0;
    }
    std::size_t at = 0;
    while (input.size() - at >= wire::kBoxHeaderSize) {
        const std::size_t announced = input[at + 2] | (input[at + 3] << 8);
        if (announced < wire::kBoxHeaderSize) {
            at += wire::kBoxHeaderSize;  // the reader skips such a header and reads the next
            continue;
        }
        if (input.size() - at < announced)
            break;  // the rest never arrives
        // A frame of its own, exactly as long as announced, as the session reader hands it over:
        // a read past its end is caught.
        const Bytes frame(input.begin() + static_cast<std::ptrdiff_t>(at),
                          input.begin() + static_cast<std::ptrdiff_t>(at + announced));
        check(frame);
        at += announced;
    }
    return 0;
}
