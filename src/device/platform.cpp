/*
 * Gives SystemClock a millisecond tick count and a millisecond sleep, from the system tick counter
 * and Sleep on Windows and from std::chrono elsewhere.
 */
#include "device/platform.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <chrono>
#include <thread>
#endif

namespace lx730 {

#ifdef _WIN32

uint32_t SystemClock::tickCount() {
    return GetTickCount();
}

void SystemClock::sleep(uint32_t ms) {
    Sleep(ms);
}

#else

uint32_t SystemClock::tickCount() {
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    // Narrowing to 32 bits keeps the low bits, so the count wraps about every 49.7 days.
    return static_cast<uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

void SystemClock::sleep(uint32_t ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

#endif

} // namespace lx730
