// A platform for tests: emulated keys in this process, a clock that only moves
// when slept on (recording every sleep) and an exchange lock that can refuse.
#pragma once

#include "device/platform.h"
#include "keysim/emulated_key.h"
#include "keysim/hid_emulated.h"
#include "lx730/lx730.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

namespace lx730::testing {

class FakeClock : public Clock {
  public:
    uint32_t tickCount() override { return now; }
    void sleep(uint32_t ms) override {
        sleeps.push_back(ms);
        now += ms;
    }

    uint32_t now = 0x00ABC000;
    std::vector<uint32_t> sleeps;
};

class FakeExchangeLock : public ExchangeLock {
  public:
    bool create() override { return creatable; }
    void destroy() override {}
    bool lock(uint32_t) override {
        ++lockCalls;
        held = available;
        return available;
    }
    void unlock() override { held = false; }

    bool creatable = true;
    bool available = true;
    bool held = false;
    int lockCalls = 0;
};

// A clock on which every sleep lasts until the test opens the gate: a key
// stalled on it (EmulatedKey::setClock) stays stalled, on whatever thread,
// for exactly as long as the test needs. It opens by itself after 10 s, so
// that a test which never gets to open it fails instead of hanging.
class GateClock : public Clock {
  public:
    uint32_t tickCount() override { return 0; }
    void sleep(uint32_t) override {
        std::unique_lock lock(mutex_);
        ++sleepers_;
        changed_.notify_all();
        changed_.wait_for(lock, std::chrono::seconds(10), [this] { return open_; });
    }

    void open() {
        const std::scoped_lock lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    // Sleeps begun so far.
    [[nodiscard]] int sleepers() {
        const std::scoped_lock lock(mutex_);
        return sleepers_;
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
    int sleepers_ = 0;
};

// Installs itself as the library's platform for its lifetime.
class FakePlatform {
  public:
    FakePlatform();
    ~FakePlatform();
    FakePlatform(const FakePlatform&) = delete;
    FakePlatform& operator=(const FakePlatform&) = delete;

    // Plugs in a factory-fresh key with a serial derived from seed.
    std::shared_ptr<keysim::EmulatedKey> plugKey(uint8_t seed = 1);
    void unplug(const std::shared_ptr<keysim::EmulatedKey>& key) { bus.detach(key); }

    FakeClock clock;
    FakeExchangeLock exchangeLock;
    keysim::EmulatedHidBackend bus;

  private:
    Platform platform_;
};

// Runs KeyFind and returns the handles it listed (fails the test otherwise).
std::vector<KeyHandle> findKeys();

} // namespace lx730::testing
