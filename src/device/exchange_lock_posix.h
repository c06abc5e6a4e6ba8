// The exchange lock on POSIX systems: an flock on a file every user can open,
// so the system drops it when its holder dies.
#pragma once

#include "device/platform.h"
#include "device/unique_fd.h"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace lx730 {

inline constexpr char kDefaultExchangeLockPath[] =
    "/tmp/.lx730-exchange-25FFF1D2-D43A-40e5-8CA8-319BCA1FD1EE.lock";

// How a waiting lock lets its time-out pass; tests pass one that takes no real time.
class LockWaitClock {
  public:
    virtual ~LockWaitClock() = default;
    // Waits on signal, with held locked, until done() or the time-out; returns done().
    [[nodiscard]] virtual bool waitFor(std::condition_variable& signal,
                                       std::unique_lock<std::mutex>& held, uint32_t timeoutMs,
                                       const std::function<bool()>& done);
};

// A waiter sleeps in the kernel and is woken when the holder lets go. The
// kernel does not hand the lock over, though: the holder's next frame would
// often take it again first. So a waiter registers itself with a shared lock
// on a second file while it waits, and a program about to take the lock first
// lets every registered waiter have its turn; a program that needs one frame
// gets it between another's frames.
class WaiterCount;

class PosixExchangeLock : public ExchangeLock {
  public:
    // waitClock: null for real time; must outlive the lock.
    explicit PosixExchangeLock(std::string path, LockWaitClock* waitClock = nullptr);
    ~PosixExchangeLock() override;
    PosixExchangeLock(const PosixExchangeLock&) = delete;
    PosixExchangeLock& operator=(const PosixExchangeLock&) = delete;

    bool create() override;
    void destroy() override;
    bool lock(uint32_t timeoutMs) override;
    void unlock() override;

  private:
    [[nodiscard]] bool waitersRegistered() const;
    [[nodiscard]] bool waitForLock(uint32_t timeoutMs, bool afterTheWaiters);

    std::string path_;
    LockWaitClock* waitClock_;
    UniqueFd fd_;
    // Invalid where the file cannot be had: the lock still works, only not in turn.
    UniqueFd waitersFd_;
    // Null where the file cannot be mapped: every lock then looks at the registrations.
    std::shared_ptr<WaiterCount> waiterCount_;
    bool held_ = false;
};

} // namespace lx730
