#include "keysim/timer_lead.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

namespace lx730::keysim {
namespace {

using std::chrono::microseconds;

// Feeds timers that each fired lateness after the time asked.
TimerLead leadAfter(const std::vector<microseconds>& latenesses) {
    TimerLead lead;
    TimerLead::TimePoint asked{};
    for (const microseconds lateness : latenesses) {
        asked += std::chrono::milliseconds(1);
        lead.learn(asked, asked + lateness);
    }
    return lead;
}

std::vector<microseconds> repeated(microseconds lateness, int times) {
    return std::vector<microseconds>(static_cast<size_t>(times), lateness);
}

TEST(TimerLead, StartsWithoutLead) {
    EXPECT_EQ(TimerLead().lead(), TimerLead::Duration::zero());
}

TEST(TimerLead, SettlesOnTheLatenessSeenLately) {
    const TimerLead lead = leadAfter(repeated(microseconds(40), 100));
    EXPECT_GE(lead.lead(), microseconds(39));
    EXPECT_LE(lead.lead(), microseconds(40));
}

TEST(TimerLead, OneStraySampleMovesItLittle) {
    std::vector<microseconds> latenesses = repeated(microseconds(40), 100);
    latenesses.push_back(microseconds(5000));
    const TimerLead lead = leadAfter(latenesses);
    EXPECT_GT(lead.lead(), microseconds(40));
    EXPECT_LE(lead.lead(), microseconds(60));
}

TEST(TimerLead, NeverLeadsByMoreThanItsLimitNorLessThanNothing) {
    const TimerLead::Duration slowest = leadAfter(repeated(microseconds(5000), 200)).lead();
    EXPECT_LE(slowest, TimerLead::kMaxLead);
    EXPECT_GE(slowest, TimerLead::kMaxLead - microseconds(1));
    EXPECT_EQ(leadAfter(repeated(microseconds(-30), 200)).lead(), TimerLead::Duration::zero());
}

TEST(TimerLead, FollowsATimerThatBecomesPunctual) {
    std::vector<microseconds> latenesses = repeated(microseconds(100), 100);
    const std::vector<microseconds> punctual = repeated(microseconds(0), 100);
    latenesses.insert(latenesses.end(), punctual.begin(), punctual.end());
    EXPECT_LT(leadAfter(latenesses).lead(), microseconds(1));
}

} // namespace
} // namespace lx730::keysim
