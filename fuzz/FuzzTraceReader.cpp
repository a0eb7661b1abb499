// Trace lines on arbitrary bytes: every entry read must be written back to the same line content
// and read again to the same entry; nothing is read outside the input.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "commissioning/TraceFormat.h"

using namespace amfield;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const Trace trace = readTrace(text);
    for (const TraceEntry& entry : trace.entries) {
        if (entry.line < 1 || entry.frame.empty())
            __builtin_trap();
        const Trace again =
            readTrace(formatTraceLine(entry.timeMicros, entry.direction, entry.frame));
        if (again.entries.size() != 1 || !again.problems.empty() ||
            again.entries[0].timeMicros != entry.timeMicros ||
            again.entries[0].direction != entry.direction || again.entries[0].frame != entry.frame)
            __builtin_trap();
    }
    for (const TraceProblem& problem : trace.problems) {
        if (problem.line < 1 || problem.message.empty())
            __builtin_trap();
    }
    return 0;
}
