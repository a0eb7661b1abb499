/*
 * Turns frames into trace lines and reads them back. formatTraceLine writes the UTC time, the
 * direction word and each byte as two upper-case hex digits. readTrace splits a text into lines
 * and sorts each one into an entry, a note or a problem; readEntry does the work for a single line
 * with nextWord and hexValue, so a bad line yields a message instead of ending the read.
 * readTraceFile loads a whole file into memory and hands it to readTrace. Only file-level failures
 * come back as a failure; line-level ones go into Trace::problems.
 */
#include "commissioning/TraceFormat.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "commissioning/UtcTime.h"

namespace amfield {
namespace {

// Both cases are accepted, although formatTraceLine writes only upper case; -1 tells the caller
// that the character is not a hex digit.
int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// The next space-separated word of `text` from `pos`, moving `pos` past it.
std::string_view nextWord(std::string_view text, std::size_t& pos) {
    // A run of spaces counts as one separator. At the end of the text the word is empty, which
    // readEntry then rejects as a time or as a direction.
    while (pos < text.size() && text[pos] == ' ')
        ++pos;
    const std::size_t start = pos;
    while (pos < text.size() && text[pos] != ' ')
        ++pos;
    return text.substr(start, pos - start);
}

// Reads one entry line; the problem's message on failure.
Result<TraceEntry, std::string> readEntry(std::string_view line) {
    std::size_t pos = 0;
    const std::string_view time = nextWord(line, pos);
    const auto micros = parseUtcTime(time);
    if (!micros)
        return std::string("the line does not start with a UTC time");
    TraceEntry entry;
    entry.timeMicros = *micros;
    const std::string_view direction = nextWord(line, pos);
    if (direction == directionName(Direction::Sent))
        entry.direction = Direction::Sent;
    else if (direction == directionName(Direction::Received))
        entry.direction = Direction::Received;
    else
        return std::string("the direction is neither sent nor received");
    int high = -1;
    // Spaces between digits are optional, because digits pair up across the whole remainder: "AB
    // CD", "ABCD" and "A BCD" all give the bytes AB CD.
    for (; pos < line.size(); ++pos) {
        if (line[pos] == ' ')
            continue;
        const int value = hexValue(line[pos]);
        if (value < 0)
            return std::string("the frame holds a character that is not hexadecimal");
        if (high < 0) {
            high = value;
        } else {
            // For example, 'A' then 'B' gives 10 << 4 | 11 = 0xAB.
            entry.frame.push_back(static_cast<std::uint8_t>(high << 4 | value));
            high = -1;
        }
    }
    if (high >= 0)
        return std::string("the frame has an odd number of hexadecimal digits");
    // A line that holds only a time and a direction is reported, so every entry that is kept has
    // at least one byte.
    if (entry.frame.empty())
        return std::string("the line holds no frame");
    return entry;
}

}  // namespace

const char* directionName(Direction direction) {
    return direction == Direction::Sent ? "sent" : "received";
}

std::string formatTraceLine(std::int64_t timeMicros, Direction direction, ByteView frame) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string line = formatUtcMicros(timeMicros);
    // The 10 covers the space and the longer direction word ("received", 8 characters); each byte
    // adds a space and two digits.
    line.reserve(line.size() + 10 + frame.size() * 3);
    line += ' ';
    line += directionName(direction);
    for (std::uint8_t byte : frame) {
        line += ' ';
        // The high nibble comes first, so 0xAB becomes "AB", the order in which readEntry pairs
        // the digits back up.
        line += kHex[byte >> 4];
        line += kHex[byte & 0x0F];
    }
    return line;
}

Trace readTrace(std::string_view text) {
    Trace trace;
    int lineNumber = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        // A last line without a line break ends at the end of the text; start then passes
        // text.size() and the loop stops, and a trailing '\n' adds no empty line.
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        // Line numbers are 1-based and count every line, including blank lines and notes, so each
        // problem points at the actual line of the file.
        ++lineNumber;
        // Drops the CR of a CRLF ending before any check looks at the line's last character.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.find_first_not_of(' ') == std::string_view::npos)
            continue;
        // Only a '#' in the first column makes a note. The note keeps everything after it, so the
        // first line "# amfield trace 1" gives " amfield trace 1".
        if (line.front() == '#') {
            trace.notes.push_back({lineNumber, std::string(line.substr(1))});
            continue;
        }
        auto entry = readEntry(line);
        if (!entry) {
            trace.problems.push_back({lineNumber, entry.failure()});
            continue;
        }
        entry.value().line = lineNumber;
        trace.entries.push_back(std::move(entry).value());
    }
    return trace;
}

Result<Trace, std::string> readTraceFile(const std::string& path) {
    std::error_code ec;
    // The error_code overload does not throw. A missing path gives false here and is then reported
    // by the open check below.
    if (std::filesystem::is_directory(path, ec))
        return path + ": is a folder, not a trace";
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return path + ": cannot be read (" + std::strerror(errno) + ")";
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad())
        return path + ": cannot be read";
    return readTrace(text.str());
}

}  // namespace amfield
