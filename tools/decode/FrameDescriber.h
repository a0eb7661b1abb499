// The frame inspector behind amfield-decode: cuts a byte stream into box frames and describes each
// one as a technician reads it (header, envelope, decrypted body, and for known replies the text or
// alert a screen would show). Pure functions; no shared state is read or changed.
#pragma once

#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/Bytes.h"

namespace amfield::decode {

struct FrameReport {
    bool ok = false;
    // A block of lines for a frame that could be read, or one line saying why it could not.
    std::string text;
};

// Describes the frames of `stream`, which holds box frames back to back. A frame that cannot be
// delimited (bad marker, length below 12, fewer bytes than announced) ends the stream with an error
// report, since nothing after it can be trusted to start a frame.
std::vector<FrameReport> describeStream(ByteView stream);

// Describes one frame; `frame` must hold exactly the bytes its header announces.
FrameReport describeFrame(ByteView frame);

// Reads hexadecimal text (white space ignored), writes one block per frame to `out` and errors to
// `err`. Returns the process exit status: 0 when every frame was read, 1 when one was not,
// 2 when the text is not hexadecimal or holds no byte.
int run(std::string_view hexText, std::ostream& out, std::ostream& err);

}  // namespace amfield::decode
