// list_during_produce [DELAY_MS]: how long `lx730 list` of one key takes alone,
// and while `lx730 produce` writes 8 keys of another bus; both daemons answer
// after DELAY_MS (default 1), and both programs share the machine's exchange
// lock as any two programs do. A fair lock keeps list within about one frame
// of waiting per frame: at most twice its time alone plus 50 ms.
// Not a test: run it by hand on a quiet machine.
#include "production/profile.h"
#include "support/child_process.h"
#include "support/temporary_directory.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace lx730;
using testing::KeysimDaemonProcess;
using testing::TemporaryDirectory;

constexpr int kProducedKeys = 8;
constexpr int kAloneRuns = 5;

// Both programs meet on a lock of their own, away from other programs' traffic.
struct Bus {
    Bus(int keys, uint32_t delayMs, std::string lockPath)
        : daemon(LX730_KEYSIM_PATH, bus.path(), state.path()), exchangeLock(std::move(lockPath)) {
        daemon.start({"--keys", std::to_string(keys), "--delay-ms", std::to_string(delayMs)});
        if (!daemon.running())
            throw std::runtime_error("lx730-keysim did not start:\n" + daemon.log());
    }
    [[nodiscard]] std::vector<std::string> environment() const {
        return testing::environmentWith({"LX730_VBUS_DIR=" + bus.path(), "LC_ALL=C.UTF-8",
                                         "LX730_EXCHANGE_LOCK=" + exchangeLock});
    }

    TemporaryDirectory bus, state;
    KeysimDaemonProcess daemon;
    std::string exchangeLock;
};

double listMs(const Bus& bus) {
    const auto start = std::chrono::steady_clock::now();
    const testing::ProcessResult listed =
        testing::runProgram(LX730_TOOL_PATH, {"list"}, bus.environment());
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (listed.exitCode != 0)
        throw std::runtime_error("lx730 list failed: " + listed.err);
    return ms;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The password stays "kavol", so every run may start from a factory key.
std::string writeProfile(const TemporaryDirectory& files) {
    production::ProfileFields fields;
    fields.newManagementPassword = "kavol";
    fields.seedCode = "5F3C9A0E7B21D846";
    fields.identificationCode = "BENCH-0001";
    std::iota(fields.zone0.begin(), fields.zone0.end(), uint8_t{1});
    const std::string path = files / "bench.dat";
    if (const Status saved = production::saveProfile(path, fields, production::kDefaultProfileKey);
        !saved)
        throw std::runtime_error(saved.message());
    return path;
}

} // namespace

int main(int argc, char** argv) {
    const uint32_t delayMs =
        argc > 1 ? static_cast<uint32_t>(std::strtoul(argv[1], nullptr, 10)) : 1;
    try {
        const TemporaryDirectory files;
        const std::string profile = writeProfile(files);
        const Bus listed(1, delayMs, files / "exchange.lock");
        std::vector<double> alone;
        for (int run = 0; run < kAloneRuns; ++run)
            alone.push_back(listMs(listed));

        const Bus produced(kProducedKeys, delayMs, files / "exchange.lock");
        std::atomic<bool> producing = true;
        double produceMs = 0;
        int produceExit = -1;
        std::thread producer([&] {
            const auto start = std::chrono::steady_clock::now();
            produceExit = testing::runProgram(LX730_TOOL_PATH, {"produce", profile},
                                              produced.environment(), "kavol\n")
                              .exitCode;
            produceMs =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                    .count();
            producing = false;
        });
        // Let the run get past its search into the steady stream of frames.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        std::vector<double> during;
        while (producing) {
            const double ms = listMs(listed);
            if (producing)
                during.push_back(ms);
        }
        producer.join();
        if (produceExit != 0 || during.empty())
            throw std::runtime_error("the production run failed or ended too soon");

        const double aloneMs = median(alone);
        std::printf("lx730 list of 1 key, daemons answering after %u ms\n", delayMs);
        std::printf("alone (median of %d):            %8.1f ms\n", kAloneRuns, aloneMs);
        std::printf("during an 8-key produce (%3zu runs): median %8.1f ms, worst %8.1f ms\n",
                    during.size(), median(during), *std::max_element(during.begin(), during.end()));
        std::printf("goal: at most 2 x alone + 50 ms = %8.1f ms\n", 2 * aloneMs + 50);
        std::printf("the produce itself took %8.1f ms\n", produceMs);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "list_during_produce: %s\n", error.what());
        return EXIT_FAILURE;
    }
    return EXIT_SUCCESS;
}
