// The exchange lock on POSIX systems: an flock on a file every user can open,
// so the system drops it when its holder dies.
#pragma once

#include "base/unique_fd.h"
#include "device/platform.h"

#include <chrono>
#include <string>

namespace lx730 {

inline constexpr char kDefaultExchangeLockPath[] =
    "/tmp/.lx730-exchange-25FFF1D2-D43A-40e5-8CA8-319BCA1FD1EE.lock";

// How a waiting lock lets time pass; tests pass one on which no real time passes.
class LockWaitClock {
  public:
    virtual ~LockWaitClock() = default;
    [[nodiscard]] virtual std::chrono::steady_clock::time_point now();
    virtual void pause(std::chrono::microseconds length);
};

// The lock and a second file beside it, "<lock>.waiters", live in a folder
// every user shares, so neither is trusted: each is opened without blocking
// and used only when it is a regular file, nothing of either is read or
// mapped, and every wait ends at its time-out on the caller's thread (no
// helper thread, no descriptor of its own).
//
// A waiter polls the lock. The kernel does not hand the lock over, so the
// holder's next frame would often take it again first: a waiter registers
// itself with a shared flock on the waiters file while it waits, and a program
// about to take the lock first lets every registered waiter have its turn, for
// at most kTurnWaitMs, so that a registration nobody honours holds nobody up
// for long.
class PosixExchangeLock : public ExchangeLock {
  public:
    static constexpr std::chrono::milliseconds kTurnWait{100};

    // waitClock: null for real time; must outlive the lock.
    explicit PosixExchangeLock(std::string path, LockWaitClock* waitClock = nullptr);
    ~PosixExchangeLock() override;
    PosixExchangeLock(const PosixExchangeLock&) = delete;
    PosixExchangeLock& operator=(const PosixExchangeLock&) = delete;

    // False, with nothing open, when the lock is no regular file that can be opened.
    bool create() override;
    void destroy() override;
    bool lock(uint32_t timeoutMs) override;
    void unlock() override;

  private:
    [[nodiscard]] bool waitersRegistered() const;
    [[nodiscard]] bool waitForLock(std::chrono::steady_clock::time_point deadline,
                                   bool afterTheWaiters);
    void waitForTurn(std::chrono::steady_clock::time_point deadline);

    std::string path_;
    LockWaitClock* waitClock_;
    UniqueFd fd_;
    // Invalid where the file cannot be had: the lock still works, only not in turn.
    UniqueFd waitersFd_;
    bool held_ = false;
};

} // namespace lx730
