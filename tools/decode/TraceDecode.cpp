/*
 * Prints a trace in file order: for each entry its time, direction and line, then describeStream's
 * reports for its frame. The trace's notes and problems are printed just before the first entry
 * whose line is greater than theirs, and any left over after the last entry. Problems and
 * unreadable frames go to err with their line and set status 1; a trace that cannot be read gives
 * 2.
 */
#include "tools/decode/TraceDecode.h"

#include <limits>
#include <ostream>

#include "commissioning/TraceFormat.h"
#include "commissioning/UtcTime.h"
#include "tools/decode/FrameDescriber.h"

namespace amfield::decode {

int runTrace(const std::string& path, std::ostream& out, std::ostream& err) {
    auto trace = readTraceFile(path);
    if (!trace) {
        err << "error: " << trace.failure() << "\n";
        return 2;
    }
    int status = 0;
    std::size_t nextNote = 0;
    std::size_t nextProblem = 0;
    const auto& notes = trace->notes;
    const auto& problems = trace->problems;
    // Notes and problems are shown where they stand among the entries.
    const auto upTo = [&](int line) {
        for (; nextNote < notes.size() && notes[nextNote].line < line; ++nextNote)
            out << "line " << notes[nextNote].line << ": #" << notes[nextNote].text << "\n";
        for (; nextProblem < problems.size() && problems[nextProblem].line < line; ++nextProblem) {
            out.flush();
            err << "error: " << path << " line " << problems[nextProblem].line << ": "
                << problems[nextProblem].message << "\n";
            status = 1;
        }
    };
    for (const TraceEntry& entry : trace->entries) {
        upTo(entry.line);
        out << formatUtcMicros(entry.timeMicros) << " " << directionName(entry.direction)
            << " (line " << entry.line << ")\n";
        for (const FrameReport& report : describeStream(entry.frame)) {
            if (report.ok) {
                out << report.text;
            } else {
                out.flush();
                err << "error: " << path << " line " << entry.line << ": " << report.text;
                status = 1;
            }
        }
    }
    // The largest int flushes every note and problem left after the last entry.
    upTo(std::numeric_limits<int>::max());
    return status;
}

}  // namespace amfield::decode
