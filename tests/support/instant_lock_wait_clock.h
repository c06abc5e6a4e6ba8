// A wait clock for the POSIX exchange lock on which waits pass at once, until
// told to let real time pass again.
#pragma once

#include "device/exchange_lock_posix.h"

namespace lx730::testing {

class InstantLockWaitClock : public LockWaitClock {
  public:
    std::chrono::steady_clock::time_point now() override {
        return timeOutAtOnce ? start_ + passed : LockWaitClock::now();
    }
    void pause(std::chrono::microseconds length) override {
        if (!timeOutAtOnce)
            return LockWaitClock::pause(length);
        passed += length;
    }

    bool timeOutAtOnce = true;
    // How long the waits would have taken in real time.
    std::chrono::microseconds passed{0};

  private:
    std::chrono::steady_clock::time_point start_{};
};

} // namespace lx730::testing
