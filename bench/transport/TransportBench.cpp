// Frames per second through the client's header-then-body exact-length reads (12 + 12 bytes per
// frame, a loopback peer writing frames back to back), beside a plain blocking recv loop doing
// the same exact-length reads. After both have run, prints the client's share of the plain rate.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "tests/transport/LoopbackPeer.h"
#include "transport/AsioMainQueue.h"
#include "transport/AsyncTcpClient.h"

namespace amfield {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Each frame is a 12-byte header and a 12-byte body, so one frame is 24 bytes.
constexpr std::size_t kHeaderLength = 12;
constexpr std::size_t kBodyLength = 12;
constexpr std::size_t kFrameLength = kHeaderLength + kBodyLength;
// One run is 200000 frames, 4.8 MB in all. The writer sends 256 frames (6144 bytes) per send call.
constexpr int kFramesPerRun = 200000;
constexpr int kFramesPerSend = 256;

// Each benchmark sets its global once its iterations are done, and main reads them. A benchmark
// that does not run leaves its global at 0, and then main prints no ratio.
double plainFramesPerSecond = 0;
double clientFramesPerSecond = 0;

// Accepts one connection on `listener` and writes `frames` frames to it back to back.
std::thread startFrameWriter(const testing::LoopbackListener& listener, int frames) {
    // The lambda keeps a reference to the listener, so every caller must join the thread before
    // the listener goes out of scope.
    return std::thread([&listener, frames] {
        testing::LoopbackPeer peer = listener.accept();
        Bytes chunk(kFrameLength * kFramesPerSend);
        // The bytes repeat 0 to 255, but neither reader checks what it receives.
        for (std::size_t i = 0; i < chunk.size(); ++i)
            chunk[i] = static_cast<std::uint8_t>(i);
        // The last send can be short. 200000 is 781 × 256 + 64, so the final send holds 64 frames.
        for (int sent = 0; sent < frames && peer.valid(); sent += kFramesPerSend) {
            const int count = std::min(kFramesPerSend, frames - sent);
            if (!peer.send(ByteView(chunk).first(count * kFrameLength)))
                break;
        }
        // Waiting for the reader to close stops the writer's end from closing while frames are
        // still being read.
        peer.sawEndOfStream(10s);  // keep the connection until the reader is done
    });
}

// This keeps calling recv until all `length` bytes have arrived, adding up partial reads. It
// returns false on an error or when the peer closes (recv returns 0).
bool recvExact(int fd, std::uint8_t* out, std::size_t length) {
    std::size_t done = 0;
    while (done < length) {
        const ssize_t got = ::recv(fd, out + done, length - done, 0);
        if (got <= 0)
            return false;
        done += static_cast<std::size_t>(got);
    }
    return true;
}

void BM_PlainRecvLoop(benchmark::State& state) {
    double totalSeconds = 0;
    std::int64_t totalFrames = 0;
    for (auto _ : state) {
        testing::LoopbackListener listener;
        std::thread writer = startFrameWriter(listener, kFramesPerRun);
        testing::LoopbackPeer reader = testing::connectBlocking(listener.port());
        std::uint8_t header[kHeaderLength];
        std::uint8_t body[kBodyLength];
        const auto start = Clock::now();
        int frames = 0;
        // Because of short-circuiting, the body is read only after its header has arrived in full.
        while (frames < kFramesPerRun && recvExact(reader.fd(), header, sizeof header) &&
               recvExact(reader.fd(), body, sizeof body)) {
            ++frames;
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        reader.close();
        writer.join();
        // The iteration is still timed and counted after the error, so the totals include its
        // frames.
        if (frames != kFramesPerRun)
            state.SkipWithError("plain loop lost the stream");
        state.SetIterationTime(seconds);
        totalSeconds += seconds;
        totalFrames += frames;
    }
    state.SetItemsProcessed(totalFrames);
    plainFramesPerSecond = totalFrames / totalSeconds;
}

// The read loop of the link: header with tag 0, then the body with tag 1, then the next header.
class FrameReader : public AsyncTcpClientDelegate {
public:
    void socketDidConnectToHost(AsyncTcpClient* sock, const std::string&, std::uint16_t) override {
        // Tag 0 marks a header read and tag 1 a body read, and socketDidReadData uses the tag to
        // pick the next read.
        sock->readDataToLength(kHeaderLength, -1, 0);
    }
    void socketDidReadData(AsyncTcpClient* sock, const Bytes& data, long tag) override {
        if (tag == 0) {
            sock->readDataToLength(kBodyLength, -1, 1);
        } else {
            // A frame counts once its body has been read. At the target the queue stops and no
            // further read is queued.
            if (++frames == target) {
                queue->stop();
                return;
            }
            sock->readDataToLength(kHeaderLength, -1, 0);
        }
    }
    // On a disconnect, queue.run returns, and frames below the target then lead to SkipWithError.
    void socketDidDisconnect(AsyncTcpClient*, const std::optional<TcpError>&) override {
        queue->stop();
    }
    AsioMainQueue* queue = nullptr;
    int target = 0;
    int frames = 0;
};

void BM_ClientHeaderBodyReads(benchmark::State& state) {
    double totalSeconds = 0;
    std::int64_t totalFrames = 0;
    for (auto _ : state) {
        AsioMainQueue queue;
        auto reader = std::make_shared<FrameReader>();
        testing::LoopbackListener listener;
        std::thread writer = startFrameWriter(listener, kFramesPerRun);
        reader->queue = &queue;
        reader->target = kFramesPerRun;
        // The 60-second guard ends a stalled run. It is invalidated right after run so it cannot
        // fire later.
        auto guard = queue.scheduleOnce(60.0, [&] { queue.stop(); });
        AsyncTcpClient client(reader, &queue);
        // The clock starts before the connect, so client times include connection setup. The plain
        // loop connects before its clock starts.
        const auto start = Clock::now();
        client.connectToHost("127.0.0.1", listener.port(), 3.0);
        queue.run();  // until the last frame, a disconnect or the guard
        guard->invalidate();
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        // Disconnecting lets the writer's sawEndOfStream return, so the join below does not wait
        // out its 10 s.
        client.disconnect();
        writer.join();
        if (reader->frames != kFramesPerRun)
            state.SkipWithError("client lost the stream");
        state.SetIterationTime(seconds);
        totalSeconds += seconds;
        totalFrames += reader->frames;
    }
    state.SetItemsProcessed(totalFrames);
    clientFramesPerSecond = totalFrames / totalSeconds;
}

BENCHMARK(BM_PlainRecvLoop)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_ClientHeaderBodyReads)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace
}  // namespace amfield

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The ratio is printed only when both benchmarks ran, which also avoids dividing by zero.
    if (amfield::plainFramesPerSecond > 0 && amfield::clientFramesPerSecond > 0) {
        std::printf(
            "plain recv loop: %.0f frames/s, client: %.0f frames/s, client/plain ratio: %.2f (goal "
            ">= 0.5)\n",
            amfield::plainFramesPerSecond, amfield::clientFramesPerSecond,
            amfield::clientFramesPerSecond / amfield::plainFramesPerSecond);
    }
    return 0;
}
