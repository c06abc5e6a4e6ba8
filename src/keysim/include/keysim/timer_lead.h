// How early the bus daemon sets its timer for a delayed answer. The system's
// timer fires late (tens of microseconds on a virtual machine, even with no
// slack), and every delayed answer would be late by as much: the daemon sets
// the timer early by the lateness it has seen lately and waits out the rest
// awake, so that an emulated key answers after the latency it was given.
#pragma once

#include <algorithm>
#include <chrono>

namespace lx730::keysim {

class TimerLead {
  public:
    using Duration = std::chrono::steady_clock::duration;
    using TimePoint = std::chrono::steady_clock::time_point;

    // Never more: a loaded machine's stray lateness of milliseconds must not
    // turn into as long a wait awake.
    static constexpr Duration kMaxLead = std::chrono::microseconds(200);

    [[nodiscard]] Duration lead() const { return lead_; }

    // A timer set to fire at asked fired at fired. The lead follows the
    // lateness seen over the last few timers, so one stray sample moves it little.
    void learn(TimePoint asked, TimePoint fired) {
        const Duration lateness = std::clamp(fired - asked, Duration::zero(), kMaxLead);
        lead_ += (lateness - lead_) / kSamplesFollowed;
    }

  private:
    static constexpr int kSamplesFollowed = 8;
    Duration lead_{};
};

} // namespace lx730::keysim
