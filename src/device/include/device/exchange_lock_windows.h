// The exchange lock on Windows: a named mutex in the global namespace. The
// system hands a mutex whose holder died to the next waiter, marked abandoned.
#pragma once

#include "device/platform.h"

#include <string>

namespace lx730 {

inline constexpr char kDefaultExchangeLockName[] = "Global\\25FFF1D2-D43A-40e5-8CA8-319BCA1FD1EE";

class WindowsExchangeLock : public ExchangeLock {
  public:
    explicit WindowsExchangeLock(std::string name = kDefaultExchangeLockName);
    ~WindowsExchangeLock() override;
    WindowsExchangeLock(const WindowsExchangeLock&) = delete;
    WindowsExchangeLock& operator=(const WindowsExchangeLock&) = delete;

    bool create() override;
    // Releases the mutex if held: closing the handle alone would leave it owned.
    void destroy() override;
    bool lock(uint32_t timeoutMs) override;
    void unlock() override;

  private:
    std::string name_;
    void* mutex_ = nullptr;
    bool held_ = false;
};

} // namespace lx730
