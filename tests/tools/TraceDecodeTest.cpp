// amfield-decode --trace: each entry's time and direction, then the frame's description; malformed
// lines on the error stream with their line numbers.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "commissioning/TraceFormat.h"
#include "tools/decode/TraceDecode.h"

namespace amfield {
namespace {

// Microseconds since the epoch: an entry at kT0 + 1500 is printed 1.5 ms later, as .001500.
constexpr std::int64_t kT0 = 1'797'148'800'000'000;  // 2026-12-13T08:00:00Z

// The frames are given as raw bytes, so the trace holds exact hex that does not depend on the
// encoders.
const Bytes kAmInfoRequest = {0xEE, 0xEE, 0x18, 0x00, 0x01, 0x01, 0x01, 0x01,
                              0x00, 0x00, 0x00, 0x00, 0xAB, 0xCD, 0x00, 0x03,
                              0x00, 0x04, 0x29, 0x9C, 0x00, 0x00, 0x00, 0x00};
const Bytes kIpBurnFailed = {0xEE, 0xEE, 0x1C, 0x00, 0x01, 0x02, 0x01, 0x01, 0x00, 0x00,
                             0x00, 0x00, 0xAB, 0xCD, 0x00, 0x59, 0x00, 0x08, 0x71, 0x1F,
                             0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05};

class TraceDecode : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id in the file name keeps parallel test processes from sharing one file;
        // TearDown removes it.
        file_ = (std::filesystem::temp_directory_path() /
                 ("amfield-trace-decode-" + std::to_string(::getpid()) + ".txt"))
                    .string();
    }
    void TearDown() override { std::filesystem::remove(file_); }

    int decode(const std::string& text) {
        // The temporary stream is flushed and closed at the end of this statement, before runTrace
        // opens the file.
        std::ofstream(file_, std::ios::binary) << text;
        return decode::runTrace(file_, out_, err_);
    }

    std::string file_;
    std::ostringstream out_, err_;
};

TEST_F(TraceDecode, EachEntryIsExplainedUnderItsTimeAndDirection) {
    const int status =
        decode(std::string(kTraceFirstLine) + "\n" +
               formatTraceLine(kT0, Direction::Sent, kAmInfoRequest) + "\n" +
               formatTraceLine(kT0 + 1500, Direction::Received, kIpBurnFailed) + "\n");
    EXPECT_EQ(status, 0) << err_.str();
    EXPECT_EQ(err_.str(), "");
    const std::string out = out_.str();
    const auto first = out.find("2026-12-13T08:00:00.000000Z sent (line 2)\nframe: 24 bytes\n");
    const auto request = out.find("message: AM information request");
    const auto second =
        out.find("2026-12-13T08:00:00.001500Z received (line 3)\nframe: 28 bytes\n");
    const auto alert = out.find("alert: 错误 / 烧录IP失败!");
    ASSERT_NE(first, std::string::npos) << out;
    ASSERT_NE(second, std::string::npos) << out;
    // The order checks tie each frame's description to the time-and-direction line above it.
    EXPECT_LT(first, request);
    EXPECT_LT(request, second);
    EXPECT_LT(second, alert);
    EXPECT_NE(alert, std::string::npos) << out;
    // The first line is echoed with its line number.
    EXPECT_NE(out.find("line 1: # amfield trace 1"), std::string::npos) << out;
}

TEST_F(TraceDecode, MalformedLinesAndUnreadableFramesGoToTheErrorStream) {
    const int status = decode(formatTraceLine(kT0, Direction::Sent, kAmInfoRequest) + "\n" +
                              "2026-12-13T08:00:01Z sent EE E\n" +
                              formatTraceLine(kT0, Direction::Received, Bytes{0x12, 0x34}) + "\n" +
                              formatTraceLine(kT0, Direction::Received, kIpBurnFailed) + "\n");
    EXPECT_EQ(status, 1);
    const std::string err = err_.str();
    EXPECT_NE(err.find(file_ + " line 2: the frame has an odd number of hexadecimal digits"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find(file_ + " line 3: "), std::string::npos) << err;
    EXPECT_NE(out_.str().find("(line 4)"), std::string::npos);  // the lines after still read
}

TEST_F(TraceDecode, AFileThatCannotBeReadIsStatus2) {
    std::ostringstream out, err;
    // An unreadable file gives status 2, with the system's error text on the error stream and
    // nothing on the output.
    EXPECT_EQ(decode::runTrace("/nonexistent/trace.txt", out, err), 2);
    EXPECT_EQ(err.str(),
              "error: /nonexistent/trace.txt: cannot be read (No such file or directory)\n");
    EXPECT_EQ(out.str(), "");
}

}  // namespace
}  // namespace amfield
