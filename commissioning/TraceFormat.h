// The trace: every frame sent to and received from the burner box, one text line each:
//
//   2026-12-13T08:00:00.123456Z sent EE EE 18 00 01 01 01 01 00 00 00 00 AB CD 00 03 ...
//
// the UTC time the frame was handed over or taken in (microseconds), its direction ("sent" or
// "received") and its bytes in hexadecimal. Lines starting with '#' are notes (the first one
// names the format; a note also says when frames had to be left out). amfield-decode --trace
// reads the lines back and explains each frame.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/Bytes.h"
#include "protocol/Result.h"

namespace amfield {

enum class Direction { Sent, Received };

inline constexpr std::string_view kTraceFirstLine = "# amfield trace 1";

const char* directionName(Direction direction);

// One trace line, without its line break.
std::string formatTraceLine(std::int64_t timeMicros, Direction direction, ByteView frame);

struct TraceEntry {
    int line = 0;
    std::int64_t timeMicros = 0;
    Direction direction = Direction::Sent;
    Bytes frame;
};

struct TraceNote {
    int line = 0;
    std::string text;  // after the '#'
};

struct TraceProblem {
    int line = 0;
    std::string message;
};

struct Trace {
    std::vector<TraceEntry> entries;
    std::vector<TraceNote> notes;
    std::vector<TraceProblem> problems;  // malformed lines, skipped
};

// Reads trace lines (LF or CRLF); blank lines are skipped, a malformed line is reported with its
// line number and skipped. Reads no byte outside `text`.
Trace readTrace(std::string_view text);

// The same for a file; the failure names the file.
Result<Trace, std::string> readTraceFile(const std::string& path);

}  // namespace amfield
