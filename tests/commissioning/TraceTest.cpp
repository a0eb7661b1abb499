// The trace: lines written and read back, malformed lines, and a file that cannot be written.
#include <atomic>
#include <fstream>
#include <sstream>

#include "RecordsTestSupport.h"
#include "commissioning/TraceWriter.h"

namespace amfield {
namespace {

// 2026-12-13T08:00:00Z in microseconds.
constexpr std::int64_t kT0 = 1'797'148'800'000'000;

// kAmInfoRequest is 24 bytes long. The queue-limit test depends on that length: with
// maxQueuedBytes set to 20, this frame can never be queued.
const Bytes kAmInfoRequest = {0xEE, 0xEE, 0x18, 0x00, 0x01, 0x01, 0x01, 0x01,
                              0x00, 0x00, 0x00, 0x00, 0xAB, 0xCD, 0x00, 0x03,
                              0x00, 0x04, 0x29, 0x9C, 0x00, 0x00, 0x00, 0x00};
// kStateReply is 16 bytes long, so it fits under that same 20-byte limit and is the one frame the
// queue-limit test expects in the file.
const Bytes kStateReply = {0xEE, 0xEE, 0x10, 0x00, 0x01, 0x00, 0x01, 0x01,
                           0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00};

// Opened in binary so the text reaches readTrace with its line endings exactly as written.
std::string fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Five microseconds past kT0 shows the fraction written with six digits and the bytes as uppercase
// hex pairs separated by single spaces.
TEST(TraceFormat, ALineHoldsTimeDirectionAndBytes) {
    EXPECT_EQ(formatTraceLine(kT0 + 5, Direction::Received, Bytes{0xEE, 0x0A, 0x00}),
              "2026-12-13T08:00:00.000005Z received EE 0A 00");
}

TEST(TraceFormat, LinesReadBackWithNotesAndCrLf) {
    const std::string text = std::string(kTraceFirstLine) + "\r\n" +
                             formatTraceLine(kT0, Direction::Sent, kAmInfoRequest) + "\r\n\r\n" +
                             formatTraceLine(kT0 + 2'000'000, Direction::Received, kStateReply) +
                             "\n# 2 frames left out\n" +
                             "2026-12-13T08:00:05Z sent eeee0d00 01 01 01 01 00000000 FF";
    // The last line shows the reader accepts a time without a fraction, lowercase hex, and hex
    // groups of any even length. eeee0d00 (4 bytes), 01 01 01 01 (4), 00000000 (4) and FF (1) make
    // the 13 bytes checked below, and 08:00:05 gives kT0 + 5'000'000.
    const Trace trace = readTrace(text);
    EXPECT_TRUE(trace.problems.empty());
    ASSERT_EQ(trace.entries.size(), 3u);
    EXPECT_EQ(trace.entries[0].line, 2);
    EXPECT_EQ(trace.entries[0].timeMicros, kT0);
    EXPECT_EQ(trace.entries[0].direction, Direction::Sent);
    EXPECT_EQ(trace.entries[0].frame, kAmInfoRequest);
    EXPECT_EQ(trace.entries[1].line, 4);
    EXPECT_EQ(trace.entries[1].direction, Direction::Received);
    EXPECT_EQ(trace.entries[1].frame, kStateReply);
    EXPECT_EQ(trace.entries[2].timeMicros, kT0 + 5'000'000);
    EXPECT_EQ(trace.entries[2].frame.size(), 13u);
    ASSERT_EQ(trace.notes.size(), 2u);
    // The note keeps everything after '#', including its leading space.
    EXPECT_EQ(trace.notes[1].line, 5);
    EXPECT_EQ(trace.notes[1].text, " 2 frames left out");
}

TEST(TraceFormat, MalformedLinesAreReportedWithTheirNumberAndSkipped) {
    struct Bad {
        const char* line;
        const char* message;
    };
    // The first and second cases share one message: a line with no direction at all is reported
    // the same way as one with an unknown direction.
    const Bad bad[] = {
        {"yesterday sent EE EE", "the line does not start with a UTC time"},
        {"2026-12-13T08:00:00Z", "the direction is neither sent nor received"},
        {"2026-12-13T08:00:00Z out EE EE", "the direction is neither sent nor received"},
        {"2026-12-13T08:00:00Z sent EE E", "the frame has an odd number of hexadecimal digits"},
        {"2026-12-13T08:00:00Z sent EE XX", "the frame holds a character that is not hexadecimal"},
        {"2026-12-13T08:00:00Z received", "the line holds no frame"},
    };
    // The text starts straight with an entry and has no header, yet the good lines are still read.
    std::string text = formatTraceLine(kT0, Direction::Sent, kAmInfoRequest) + "\n";
    for (const Bad& b : bad)
        text += std::string(b.line) + "\n";
    text += formatTraceLine(kT0, Direction::Received, kStateReply) + "\n";
    const Trace trace = readTrace(text);
    ASSERT_EQ(trace.entries.size(), 2u);
    EXPECT_EQ(trace.entries[1].line, static_cast<int>(std::size(bad)) + 2);
    ASSERT_EQ(trace.problems.size(), std::size(bad));
    for (std::size_t i = 0; i < std::size(bad); ++i) {
        EXPECT_EQ(trace.problems[i].line, static_cast<int>(i) + 2);
        EXPECT_EQ(trace.problems[i].message, bad[i].message) << bad[i].line;
    }
}

class TraceWriterTest : public testing::TempFolderTest {
protected:
    TraceWriter::Options fixedClock() {
        TraceWriter::Options options;
        // Each call adds 1000 µs before returning, so frame i is stamped kT0 + 1000 * (i + 1). The
        // lambda captures this, so the options must not outlive the fixture.
        options.clockMicros = [this] { return now_ += 1000; };
        return options;
    }
    std::int64_t now_ = kT0;
};

TEST_F(TraceWriterTest, WritesEveryFrameInOrderAndReadsBack) {
    const std::string file = path("trace.txt");
    auto writer = TraceWriter::open(file, fixedClock());
    ASSERT_TRUE(writer.ok()) << writer.failure().message;
    for (int i = 0; i < 100; ++i) {
        writer.value()->record(i % 2 ? Direction::Received : Direction::Sent,
                               i % 2 ? kStateReply : kAmInfoRequest);
    }
    // Called before the file is read so that frames still queued are in it.
    writer.value()->flush();
    EXPECT_EQ(writer.value()->lastError(), std::nullopt);
    const std::string text = fileText(file);
    // The file starts with kTraceFirstLine followed by a plain LF.
    EXPECT_EQ(text.substr(0, kTraceFirstLine.size() + 1), std::string(kTraceFirstLine) + "\n");
    const Trace trace = readTrace(text);
    EXPECT_TRUE(trace.problems.empty());
    ASSERT_EQ(trace.entries.size(), 100u);
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(trace.entries[i].timeMicros, kT0 + 1000 * (i + 1));
        EXPECT_EQ(trace.entries[i].frame, i % 2 ? kStateReply : kAmInfoRequest);
    }
}

TEST_F(TraceWriterTest, ClosingWritesWhatWasStillQueued) {
    const std::string file = path("trace.txt");
    {
        auto writer = TraceWriter::open(file, fixedClock());
        ASSERT_TRUE(writer.ok());
        for (int i = 0; i < 1000; ++i)
            writer.value()->record(Direction::Sent, kAmInfoRequest);
    }
    EXPECT_EQ(readTrace(fileText(file)).entries.size(), 1000u);
}

TEST_F(TraceWriterTest, AFrameBeyondTheQueueLimitIsLeftOutAndNoted) {
    const std::string file = path("trace.txt");
    TraceWriter::Options options = fixedClock();
    options.maxQueuedBytes = 20;
    auto writer = TraceWriter::open(file, options);
    ASSERT_TRUE(writer.ok());
    writer.value()->record(Direction::Sent, kAmInfoRequest);  // 24 bytes: never fits
    writer.value()->record(Direction::Received, kStateReply);
    writer.value()->flush();
    // Only the oversized frame is counted. The 16-byte reply after it is still written, so one
    // frame that never fits does not block later ones.
    EXPECT_EQ(writer.value()->droppedFrames(), 1u);
    const Trace trace = readTrace(fileText(file));
    ASSERT_EQ(trace.entries.size(), 1u);
    EXPECT_EQ(trace.entries[0].frame, kStateReply);
    // The second note is the writer's gap marker. Its text, including "1 frames", is matched
    // exactly.
    ASSERT_EQ(trace.notes.size(), 2u);
    EXPECT_EQ(trace.notes[1].text, " 1 frames left out here: the disk did not keep up");
}

TEST_F(TraceWriterTest, AFileThatCannotBeCreatedIsAnError) {
    // A regular file made where a folder would be expected.
    std::ofstream(path("plain-file")) << "x";
    for (const std::string& bad :
         {path("missing/trace.txt"), path("plain-file/trace.txt"), dir_.string()}) {
        auto writer = TraceWriter::open(bad);
        ASSERT_FALSE(writer.ok()) << bad;
        // rfind at position 0 tests for a prefix. The text in parentheses comes from the system
        // error, so only the part before it is fixed.
        EXPECT_EQ(writer.failure().message.rfind("trace " + bad + ": cannot be created (", 0), 0u)
            << writer.failure().message;
    }
}

TEST_F(TraceWriterTest, AWriteFailureIsRememberedAndReportedOnce) {
    std::atomic<int> reports{0};
    TraceWriter::Options options = fixedClock();
    options.onError = [&](const std::string&) { ++reports; };
    // Flushing after each of the three records makes three attempted writes, yet onError must be
    // called just once.
    auto writer = TraceWriter::open("/dev/full", options);  // opens, but every write fails
    ASSERT_TRUE(writer.ok()) << writer.failure().message;
    for (int i = 0; i < 3; ++i) {
        writer.value()->record(Direction::Sent, kAmInfoRequest);
        writer.value()->flush();
    }
    const auto error = writer.value()->lastError();
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, "trace /dev/full: cannot be written (No space left on device)");
    EXPECT_EQ(reports.load(), 1);
}

TEST(TraceFile, AMissingFileOrAFolderIsAnError) {
    // readTraceFile's failure is compared as a plain string, whereas open's failure carries a
    // message field.
    auto missing = readTraceFile("/nonexistent/trace.txt");
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.failure(),
              "/nonexistent/trace.txt: cannot be read (No such file or directory)");
    auto folder = readTraceFile("/");
    ASSERT_FALSE(folder.ok());
    // A folder gets its own message rather than a read error.
    EXPECT_EQ(folder.failure(), "/: is a folder, not a trace");
}

}  // namespace
}  // namespace amfield
