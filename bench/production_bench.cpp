// production_bench [DELAY_MS]: wall time of the production run over 1, 2, 4
// and 8 keys served by the built lx730-keysim, every exchange answered after
// DELAY_MS (default 2) as a slow key would. Prints keys per minute and the
// wall time over frames x delay: how far the run stays from what the keys'
// answer time alone costs. Checks that each key takes exactly the protocol's
// frames. Not a test: run it by hand on a quiet machine.
#include "device/exchange_lock_posix.h"
#include "device/hid_vbus.h"
#include "production/journal.h"
#include "production/run.h"
#include "support/child_process.h"
#include "support/temporary_directory.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <numeric>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace lx730;

constexpr int kKeyCounts[] = {1, 2, 4, 8};
constexpr int kRunsPerCount = 3;

// Frames of one key, as the protocol sends them: channel key and login, the
// two management digests, the login digest, the identification code, each
// zone in 40-byte chunks, the 3DES key.
constexpr size_t chunksOf(size_t bytes) {
    return (bytes + 39) / 40;
}
constexpr size_t kFramesPerKey = 2 + 2 + 1 + 1 + chunksOf(LX730_ZONE0_SIZE) +
                                 chunksOf(LX730_ZONE1_SIZE) + chunksOf(LX730_ZONE2_SIZE) + 1;
static_assert(kFramesPerKey == 59);
// Before them, the key's serial, read on the search's channel.
constexpr size_t kSerialFrames = 1;

// Counts every frame sent to the keys of the backend it wraps.
class CountingBackend : public HidBackend {
  public:
    explicit CountingBackend(HidBackend& inner) : inner_(inner) {}

    void enumerate(std::vector<HidInterfaceInfo>& out) override { inner_.enumerate(out); }
    void enumerateUntil(const std::function<bool(const HidInterfaceInfo&)>& visit) override {
        inner_.enumerateUntil(visit);
    }
    bool ownsPath(const std::string& path) const override { return inner_.ownsPath(path); }
    std::unique_ptr<HidDevice> open(const std::string& path) override {
        std::unique_ptr<HidDevice> device = inner_.open(path);
        return device ? std::make_unique<CountingDevice>(std::move(device), frames_) : nullptr;
    }

    [[nodiscard]] size_t frames() const { return frames_; }

  private:
    class CountingDevice : public HidDevice {
      public:
        CountingDevice(std::unique_ptr<HidDevice> inner, size_t& frames)
            : inner_(std::move(inner)), frames_(frames) {}
        bool setFeature(const uint8_t* report, size_t length) override {
            ++frames_;
            return inner_->setFeature(report, length);
        }
        bool getFeature(uint8_t* report, size_t length) override {
            return inner_->getFeature(report, length);
        }
        FeatureExchange exchangeFeature(const uint8_t* request, uint8_t* answer,
                                        size_t length) override {
            ++frames_;
            return inner_->exchangeFeature(request, answer, length);
        }

      private:
        std::unique_ptr<HidDevice> inner_;
        size_t& frames_;
    };

    HidBackend& inner_;
    size_t frames_ = 0;
};

// Frames of each key: those sent from the end of the search to its tally.
class FrameTally : public production::ProductionObserver {
  public:
    explicit FrameTally(const CountingBackend& backend) : backend_(backend) {}

    void showError(const production::RunText& text) override { errors.push_back(text.shown); }
    void focus(production::ProductionField) override {}
    void setBusy(bool) override {}
    void setStatus(const std::string&) override { mark_ = backend_.frames(); }
    void keyDone(const production::KeyTally&, const production::JournalRecord&) override {
        framesPerKey.push_back(backend_.frames() - mark_);
        mark_ = backend_.frames();
    }

    std::vector<std::string> errors;
    std::vector<size_t> framesPerKey;

  private:
    const CountingBackend& backend_;
    size_t mark_ = 0;
};

struct Measurement {
    double seconds = 0; // one run, mean over the runs
    size_t frames = 0;  // one run, the search included
};

// The current password stays "kavol", so the same keys can be produced again.
production::ProductionParameters parameters() {
    production::ProductionParameters p;
    p.managementPassword = p.newManagementPassword = "kavol";
    p.seedCode = "5F3C9A0E7B21D846";
    p.identificationCode = "BENCH-0001";
    std::iota(p.zone0.begin(), p.zone0.end(), uint8_t{1});
    std::iota(p.zone1.begin(), p.zone1.end(), uint8_t{2});
    std::iota(p.zone2.begin(), p.zone2.end(), uint8_t{3});
    std::iota(p.tdesKey.begin(), p.tdesKey.end(), uint8_t{4});
    return p;
}

Measurement measure(int keys, uint32_t delayMs) {
    const testing::TemporaryDirectory bus, state;
    testing::KeysimDaemonProcess daemon(LX730_KEYSIM_PATH, bus.path(), state.path());
    daemon.start({"--keys", std::to_string(keys), "--delay-ms", std::to_string(delayMs)});
    if (!daemon.running())
        throw std::runtime_error("lx730-keysim did not start:\n" + daemon.log());

    VbusHidBackend vbus(bus.path());
    CountingBackend counting(vbus);
    // Its own lock file: other programs' keys are no business of this one.
    PosixExchangeLock exchangeLock(state / "exchange.lock");
    SystemClock clock;
    const Platform platform{{&counting}, &exchangeLock, &clock};
    usePlatform(&platform);

    Measurement total;
    for (int run = 0; run < kRunsPerCount; ++run) {
        FrameTally tally(counting);
        production::ProductionRun production(
            tally, [&](const production::JournalWaitNotice&) {
                return production::openJournal(state / "journal.sqlite");
            });
        const size_t framesBefore = counting.frames();
        const auto start = std::chrono::steady_clock::now();
        const production::RunResult result = production.run(parameters());
        total.seconds +=
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        total.frames += counting.frames() - framesBefore;
        if (result.result != 0 || production.successCount() != keys || !tally.errors.empty())
            throw std::runtime_error("the run failed with result " + std::to_string(result.result));
        for (const size_t frames : tally.framesPerKey)
            if (frames != kSerialFrames + kFramesPerKey)
                throw std::runtime_error("a key took " + std::to_string(frames) + " frames, not " +
                                         std::to_string(kSerialFrames + kFramesPerKey));
    }
    usePlatform(nullptr);
    daemon.stop();
    return {total.seconds / kRunsPerCount, total.frames / kRunsPerCount};
}

} // namespace

int main(int argc, char** argv) {
    const uint32_t delayMs =
        argc > 1 ? static_cast<uint32_t>(std::strtoul(argv[1], nullptr, 10)) : 2;
    std::printf("production run, lx730-keysim answering after %u ms, mean of %d runs\n", delayMs,
                kRunsPerCount);
    std::printf("%4s %10s %10s %9s %9s %22s\n", "keys", "frames/key", "frames", "wall ms",
                "keys/min", delayMs > 0 ? "wall/(frames x delay)" : "");
    try {
        for (const int keys : kKeyCounts) {
            const Measurement m = measure(keys, delayMs);
            std::printf("%4d %10zu %10zu %9.1f %9.1f", keys, kSerialFrames + kFramesPerKey,
                        m.frames, m.seconds * 1000.0, keys * 60.0 / m.seconds);
            if (delayMs > 0)
                std::printf(" %22.2f",
                            m.seconds / (static_cast<double>(m.frames) * delayMs / 1000.0));
            std::printf("\n");
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "production_bench: %s\n", error.what());
        return EXIT_FAILURE;
    }
    return EXIT_SUCCESS;
}
