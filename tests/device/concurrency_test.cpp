// The public operations called from several threads at once. Each call must
// run whole, as if alone: the library's tables, frame buffers and error list
// are shared, so an interleaved call would send a frame of another call or
// return another call's error. Built with ThreadSanitizer in CI, which also
// reports every unguarded access these threads make.
#include "base/hex.h"
#include "support/fake_platform.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace lx730 {
namespace {

constexpr int kThreads = 4;
constexpr int kCallsPerThread = 40;

// Runs body(thread index) on kThreads threads at once and waits for them.
void onThreads(const std::function<void(int)>& body) {
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&, i] {
            while (!go.load())
                std::this_thread::yield();
            body(i);
        });
    go.store(true);
    for (std::thread& thread : threads)
        thread.join();
}

std::string serialOf(const keysim::EmulatedKey& key) {
    return toHex(key.state().serial);
}

class ConcurrencyTest : public ::testing::Test {
  protected:
    void SetUp() override {
        keys = {platform.plugKey(1), platform.plugKey(2)};
        handles = testing::findKeys();
        ASSERT_EQ(handles.size(), keys.size());
    }

    testing::FakePlatform platform;
    std::vector<std::shared_ptr<keysim::EmulatedKey>> keys;
    std::vector<KeyHandle> handles;
};

TEST_F(ConcurrencyTest, CallsOnSeveralThreadsEachGetTheirOwnAnswer) {
    std::atomic<int> wrong{0};
    onThreads([&](int thread) {
        const size_t k = static_cast<size_t>(thread) % keys.size();
        const std::string serial = serialOf(*keys[k]);
        const std::string idCode(32, 'F');
        for (int call = 0; call < kCallsPerThread; ++call) {
            char text[33] = {};
            if (KeyGetSerialNumber(handles[k], text) != 0 || serial != text)
                ++wrong;
            char code[32] = {};
            if (KeyGetIdentificationCode(handles[k], code) != 0 ||
                idCode != std::string(code, sizeof code))
                ++wrong;
            // The factory 3DES key is zero: the same data encrypts alike on every thread.
            std::array<uint8_t, 16> data{};
            data[0] = static_cast<uint8_t>(call);
            const std::array<uint8_t, 8> iv{};
            const auto plain = data;
            if (Key3DesEncrypt(handles[k], iv.data(), data.data(), 16) != 0 ||
                Key3DesDecrypt(handles[k], iv.data(), data.data(), 16) != 0 || data != plain)
                ++wrong;
            // An argument error names its own cause, not one of another thread's call.
            if (Key3DesEncrypt(handles[k], iv.data(), data.data(), 12) != LX730_E_ARGUMENT)
                ++wrong;
        }
    });
    EXPECT_EQ(wrong.load(), 0);
}

TEST_F(ConcurrencyTest, SearchesOnOneThreadOnlyInvalidateTheHandlesOfOthers) {
    std::atomic<int> unexpected{0};
    std::atomic<int> searchFailures{0};
    onThreads([&](int thread) {
        for (int call = 0; call < kCallsPerThread; ++call) {
            if (thread == 0) {
                KeyHandle found[LX730_MAX_KEYS] = {};
                int32_t count = 0;
                if (KeyFind(found, &count) != 0 || count != 2)
                    ++searchFailures;
                continue;
            }
            // The handles of the first search: valid until the first new search, then unknown.
            char text[33] = {};
            const int32_t result = KeyGetSerialNumber(handles[0], text);
            if (!(result == 0 && serialOf(*keys[0]) == text) && result != LX730_E_UNKNOWN_HANDLE)
                ++unexpected;
        }
    });
    EXPECT_EQ(searchFailures.load(), 0);
    EXPECT_EQ(unexpected.load(), 0);
}

} // namespace
} // namespace lx730
