// amfield-decode --trace: explains a trace written by --trace, entry by entry.
#pragma once

#include <iosfwd>
#include <string>

namespace amfield::decode {

// Reads the trace at `path` and writes, for each entry, its time, direction and line in the file
// and then the frame's description; notes are shown as they stand. Malformed lines and frames
// that cannot be read go to `err` with their line number. Returns the exit status: 0 when every
// line and frame was read, 1 when one was not, 2 when the file cannot be read.
int runTrace(const std::string& path, std::ostream& out, std::ostream& err);

}  // namespace amfield::decode
