// A wait clock for the POSIX exchange lock on which time-outs pass at once,
// until told to let real time pass again.
#pragma once

#include "device/exchange_lock_posix.h"

#include <vector>

namespace lx730::testing {

class InstantLockWaitClock : public LockWaitClock {
  public:
    bool waitFor(std::condition_variable& signal, std::unique_lock<std::mutex>& held,
                 uint32_t timeoutMs, const std::function<bool()>& done) override {
        if (!timeOutAtOnce)
            return LockWaitClock::waitFor(signal, held, timeoutMs, done);
        waits.push_back(timeoutMs);
        return done();
    }

    bool timeOutAtOnce = true;
    std::vector<uint32_t> waits;
};

} // namespace lx730::testing
