// What the envelope costs beside the cipher: each management-packet figure is compared with
// OpenSSL's AES-128-CTR alone on the same number of encrypted bytes, using one reused context
// whose IV alone is reset per packet (baseline b). A fresh context per packet (baseline a) is shown
// for scale. The ratios are printed after the table.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "protocol/AesCtr.h"
#include "protocol/Envelope.h"
#include "protocol/MessageFormat.h"

namespace amfield {
namespace {

// An identity store with AM 1's identifiers known.
GlobalVariable preparedStore() {
    GlobalVariable store;
    for (int port = 1; port <= 3; ++port)
        *store.caSeqNum(port) = kInitialSequenceNumber;
    store.aM1Mac = {0x02, 0x00, 0x00, 0x00, 0x00, 0x01};
    store.am1Id = 0x00000102;
    store.sAm1Id = 0x0003;
    store.isAMID1 = true;
    return store;
}

const CounterBlock kCounter = {0xA5, 0xA5, 0x5A, 0x5A, 0x38, 0x5E, 0xA5, 0xA5,
                               0,    0,    0,    0,    0,    0,    0,    0};

void BM_BuildAMInfoChannel0(benchmark::State& state) {
    GlobalVariable store = preparedStore();
    MessageFormat format{store};
    for (auto _ : state)
        benchmark::DoNotOptimize(format.encodeAMInfoPacket(1, 0));
}
BENCHMARK(BM_BuildAMInfoChannel0);

void BM_BuildDeviceNameChannel0(benchmark::State& state) {
    GlobalVariable store = preparedStore();
    MessageFormat format{store};
    const std::u16string name = u"AM-field-device-01";
    for (auto _ : state)
        benchmark::DoNotOptimize(format.encodeDevicenamePacket(name, 1, 0));
}
BENCHMARK(BM_BuildDeviceNameChannel0);

// The protocol part of receiving a management reply: find the port by its identifiers (highest
// matching port wins), take over the sequence number, decrypt and drop the marker.
std::optional<Bytes> parseManagementReply(GlobalVariable& store, ByteView payload) {
    const auto ids = wire::readManagementIds(payload);
    if (!ids)
        return std::nullopt;
    int port = 0;
    for (int p = 1; p <= 3; ++p) {
        if (*store.isAMID(p) && *store.amId(p) == ids->amId && *store.sAmId(p) == ids->subId)
            port = p;
    }
    if (port == 0)
        return std::nullopt;
    auto body = wire::decryptManagementPayload(payload);
    if (body)
        *store.caSeqNum(port) = *wire::readManagementSequence(payload);
    return body;
}

void BM_ParseManagementReply90(benchmark::State& state) {
    GlobalVariable store = preparedStore();
    wire::ManagementEnvelope envelope;
    envelope.subType = wire::kSubTypeInboundManagement;
    const Bytes body = {0, 1, 0, 0, 0, 0, 0, 0};  // reply to a 4-byte request: 90-byte frame
    const auto header =
        wire::makeSecureHeader(msgclass::kRequest, code::kClearCfgReply, 0x102, 3, 1122);
    const Bytes frame = *wire::buildEncryptedFrame(envelope, header, ByteView(body).first(4));
    const ByteView payload = ByteView(frame).subspan(wire::kBoxHeaderSize);
    for (auto _ : state)
        benchmark::DoNotOptimize(parseManagementReply(store, payload));
}
BENCHMARK(BM_ParseManagementReply90);

void BM_BoxMessageBuildAndCheck(benchmark::State& state) {
    const Bytes body = {0, 0, 0, 0};
    for (auto _ : state) {
        const Bytes frame = wire::buildBoxMessageFrame(1, code::kAMInfo, body);
        auto header = wire::readBoxMessageHeader(ByteView(frame).subspan(wire::kBoxHeaderSize));
        benchmark::DoNotOptimize(header);
    }
}
BENCHMARK(BM_BoxMessageBuildAndCheck);

// Baseline a: a fresh cipher context (key expansion included) per packet.
void BM_OpenSslCtrFreshContext(benchmark::State& state) {
    std::vector<std::uint8_t> data(static_cast<std::size_t>(state.range(0)), 0x5A);
    int produced = 0;
    for (auto _ : state) {
        EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
        EVP_EncryptInit_ex(ctx, EVP_aes_128_ctr(), nullptr, kManagementKey.data(), kCounter.data());
        EVP_EncryptUpdate(ctx, data.data(), &produced, data.data(), static_cast<int>(data.size()));
        EVP_CIPHER_CTX_free(ctx);
        benchmark::DoNotOptimize(data.data());
    }
}
BENCHMARK(BM_OpenSslCtrFreshContext)->Arg(8)->Arg(72);

// Baseline b: one context with the expanded key; only the IV is reset per packet.
void BM_OpenSslCtrReusedContext(benchmark::State& state) {
    std::vector<std::uint8_t> data(static_cast<std::size_t>(state.range(0)), 0x5A);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    EVP_EncryptInit_ex(ctx, EVP_aes_128_ctr(), nullptr, kManagementKey.data(), nullptr);
    int produced = 0;
    for (auto _ : state) {
        EVP_EncryptInit_ex(ctx, nullptr, nullptr, nullptr, kCounter.data());
        EVP_EncryptUpdate(ctx, data.data(), &produced, data.data(), static_cast<int>(data.size()));
        benchmark::DoNotOptimize(data.data());
    }
    EVP_CIPHER_CTX_free(ctx);
}
BENCHMARK(BM_OpenSslCtrReusedContext)->Arg(8)->Arg(72);

// Keeps each run's time per iteration (ns) so the ratios can be printed after the table.
class RecordingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        // With --benchmark_repetitions the fastest repetition is kept: the least disturbed one.
        for (const Run& run : runs) {
            if (run.error_occurred || !run.aggregate_name.empty())
                continue;
            const auto [it, inserted] =
                times.emplace(run.benchmark_name(), run.GetAdjustedRealTime());
            if (!inserted)
                it->second = std::min(it->second, run.GetAdjustedRealTime());
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

void printRatios(const std::map<std::string, double>& times) {
    auto find = [&](const std::string& name) {
        auto it = times.find(name);
        return it == times.end() ? 0.0 : it->second;
    };
    struct Row {
        const char* figure;
        const char* name;
        const char* baseline;
    };
    const Row rows[] = {
        {"AM info request, channel type 0 (8 bytes encrypted)", "BM_BuildAMInfoChannel0",
         "BM_OpenSslCtrReusedContext/8"},
        {"device name request, 154 bytes (72 encrypted)", "BM_BuildDeviceNameChannel0",
         "BM_OpenSslCtrReusedContext/72"},
        {"management reply, 90 bytes: match + decrypt", "BM_ParseManagementReply90",
         "BM_OpenSslCtrReusedContext/8"},
        {"box message build + header check (no cipher)", "BM_BoxMessageBuildAndCheck",
         "BM_OpenSslCtrReusedContext/8"},
        {"baseline a, fresh context, 8 bytes", "BM_OpenSslCtrFreshContext/8",
         "BM_OpenSslCtrReusedContext/8"},
        {"baseline a, fresh context, 72 bytes", "BM_OpenSslCtrFreshContext/72",
         "BM_OpenSslCtrReusedContext/72"},
    };
    std::printf(
        "\nRatio to baseline b (OpenSSL AES-128-CTR, reused context, IV reset per packet; goal <= "
        "2.0):\n");
    for (const Row& row : rows) {
        const double time = find(row.name), base = find(row.baseline);
        if (time == 0.0 || base == 0.0)
            continue;
        std::printf("  %-55s %9.1f ns  / %7.1f ns = %5.2f\n", row.figure, time, base, time / base);
    }
}

}  // namespace
}  // namespace amfield

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    amfield::RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    amfield::printRatios(reporter.times);
    return 0;
}
