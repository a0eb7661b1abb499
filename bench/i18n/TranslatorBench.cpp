// Reading the Chinese catalogue as a program does at start, and the lookups every screen makes:
// a plain text, a format with two values, and the original language (no catalogue) as the floor.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "i18n/Translator.h"

namespace {

using namespace amfield;

// The compiled catalogue under the build's locale folder, whose path is fixed at build time by
// AMFIELD_BUILD_LOCALEDIR.
const std::string kZhCatalogue =
    std::string(AMFIELD_BUILD_LOCALEDIR) + "/zh/LC_MESSAGES/amfield.mo";

// Reads the whole file into memory; a missing file gives an empty vector.
std::vector<std::uint8_t> catalogueBytes() {
    std::ifstream file(kZhCatalogue, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(file), {});
}

// Falls back to a default Translator when the catalogue cannot be loaded, so the lookup benchmarks
// still run.
Translator chinese() {
    auto read = MoCatalogue::load(kZhCatalogue);
    return read.catalogue ? Translator(std::make_shared<const MoCatalogue>(*read.catalogue))
                          : Translator();
}

// Parsing from memory leaves out file reading, so the gap to BM_LoadCatalogueFile is the cost of
// the read. The "bytes" counter records the catalogue's size.
void BM_ParseCatalogue(benchmark::State& state) {
    const auto bytes = catalogueBytes();
    for (auto _ : state) {
        auto read = MoCatalogue::parse(bytes);
        benchmark::DoNotOptimize(read);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
    state.counters["bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_ParseCatalogue);

void BM_LoadCatalogueFile(benchmark::State& state) {
    for (auto _ : state) {
        auto read = MoCatalogue::load(kZhCatalogue);
        benchmark::DoNotOptimize(read);
    }
}
BENCHMARK(BM_LoadCatalogueFile);

void BM_TranslateText(benchmark::State& state) {
    const Translator zh = chinese();
    for (auto _ : state)
        benchmark::DoNotOptimize(zh.tr("无法连接烧录器，请检查您的网络设置！"));
}
BENCHMARK(BM_TranslateText);

void BM_TranslateFormat(benchmark::State& state) {
    const Translator zh = chinese();
    for (auto _ : state)
        benchmark::DoNotOptimize(zh.tr("PORT%1 ESN: %2", 2, "ESN-AM2-0001"));
}
BENCHMARK(BM_TranslateFormat);

// The same format call without a catalogue: the floor that the translated lookups are compared
// against.
void BM_OriginalFormat(benchmark::State& state) {
    const Translator& original = Translator::original();
    for (auto _ : state)
        benchmark::DoNotOptimize(original.tr("PORT%1 ESN: %2", 2, "ESN-AM2-0001"));
}
BENCHMARK(BM_OriginalFormat);

}  // namespace

BENCHMARK_MAIN();
