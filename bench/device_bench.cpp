// Host CPU time of the key protocol against an in-process emulated key: the
// emulated key answers at once, so what is measured is the library's own work
// (frame building, scrambling, checks) plus the key model's.
#include "support/fake_platform.h"

#include <benchmark/benchmark.h>

#include <array>

namespace {

using namespace lx730;

struct LoggedInKey {
    LoggedInKey() {
        key = platform.plugKey();
        handle = testing::findKeys().at(0);
        if (KeyVerifyManagementPassword(handle, "kavol") != 0)
            throw std::runtime_error("login failed");
        key->clearLog();
    }

    testing::FakePlatform platform;
    std::shared_ptr<keysim::EmulatedKey> key;
    KeyHandle handle = 0;
};

// One 40-byte zone write is exactly one frame exchange.
void BM_FrameExchange(benchmark::State& state) {
    LoggedInKey setup;
    std::array<uint8_t, 40> chunk{};
    for (auto _ : state) {
        if (KeyWriteZone0(setup.handle, 0, 40, chunk.data()) != 0)
            state.SkipWithError("zone write failed");
        setup.key->clearLog();
    }
    state.counters["frames/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FrameExchange);

// Everything production writes into one key.
void BM_ProductionSequence(benchmark::State& state) {
    LoggedInKey setup;
    std::array<uint8_t, 1024> zone0{};
    std::array<uint8_t, 512> zone12{};
    std::array<uint8_t, 24> tdesKey{};
    char loginPassword[33];
    size_t frames = 0;
    for (auto _ : state) {
        const KeyHandle h = setup.handle;
        const bool ok = KeyVerifyManagementPassword(h, "kavol") == 0 &&
                        KeySetManagementPassword(h, "kavol") == 0 &&
                        KeySetLoginPassword(h, "kavol", "5F3C9A0E7B21D846", loginPassword) == 0 &&
                        KeySetIdentificationCode(h, "PRODUCT-A") == 0 &&
                        KeyWriteZone0(h, 0, 1024, zone0.data()) == 0 &&
                        KeyWriteZone1(h, 0, 512, zone12.data()) == 0 &&
                        KeyWriteZone2(h, 0, 512, zone12.data()) == 0 &&
                        KeySet3DesKey(h, tdesKey.data()) == 0;
        if (!ok)
            state.SkipWithError("production step failed");
        frames = setup.key->frameCount();
        setup.key->clearLog();
    }
    state.counters["frames/key"] = static_cast<double>(frames);
}
BENCHMARK(BM_ProductionSequence);

} // namespace

BENCHMARK_MAIN();
