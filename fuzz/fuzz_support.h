// What several fuzz targets need around the code they fuzz: a clock that only
// moves when slept on, a lock that is always free, and a folder of their own.
#pragma once

#include "device/platform.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include <stdlib.h>

namespace lx730::fuzzing {

// Retries and time-outs pass in no time, so every input runs at full speed.
class StillClock : public Clock {
  public:
    uint32_t tickCount() override { return now_; }
    void sleep(uint32_t ms) override { now_ += ms; }

  private:
    uint32_t now_ = 0x00ABC000;
};

class FreeLock : public ExchangeLock {
  public:
    bool create() override { return true; }
    void destroy() override {}
    bool lock(uint32_t) override { return true; }
    void unlock() override {}
};

// Removed when it goes out of scope.
struct TemporaryFolder {
    TemporaryFolder() {
        if (::mkdtemp(path.data()) == nullptr)
            std::abort();
    }
    ~TemporaryFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::string path = "/tmp/lx730-fuzz-XXXXXX";
};

} // namespace lx730::fuzzing
