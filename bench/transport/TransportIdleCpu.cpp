// CPU time that a connected, idle client uses: connects to a silent loopback peer, queues the
// 12-byte header read that the link keeps pending, and lets the main queue idle.
// Usage: transport_idle_cpu [seconds]   (default 10)

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>

#include "tests/transport/LoopbackPeer.h"
#include "transport/AsioMainQueue.h"
#include "transport/AsyncTcpClient.h"

namespace {

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
           usage.ru_stime.tv_usec / 1e6;
}

struct Idle : amfield::AsyncTcpClientDelegate {
    void socketDidConnectToHost(amfield::AsyncTcpClient* sock, const std::string&,
                                std::uint16_t) override {
        connected = true;
        sock->readDataToLength(12, -1, 0);
    }
    bool connected = false;
};

}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
    amfield::AsioMainQueue queue;
    auto delegate = std::make_shared<Idle>();
    amfield::testing::LoopbackListener listener;
    amfield::AsyncTcpClient client(delegate, &queue);
    client.connectToHost("127.0.0.1", listener.port(), 3.0);
    amfield::testing::LoopbackPeer peer = listener.accept();
    if (!peer.valid() ||
        !queue.runUntil([&] { return delegate->connected; }, std::chrono::seconds(3))) {
        std::fprintf(stderr, "could not connect\n");
        return 1;
    }
    const double before = cpuSeconds();
    queue.runFor(std::chrono::duration_cast<amfield::AsioMainQueue::Duration>(
        std::chrono::duration<double>(seconds)));
    const double used = cpuSeconds() - before;
    std::printf("idle connected client: %.3f ms of CPU over %.1f s (goal < 10 ms per 10 s)\n",
                used * 1e3, seconds);
    return 0;
}
