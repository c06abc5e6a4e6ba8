#include "device/exchange_lock_posix.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <memory>
#include <string>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lx730 {

namespace {

constexpr mode_t kEveryoneReadWrite = 0666;
// The file may be removed between finding it and opening it; then it is created again.
constexpr int kOpenAttempts = 3;

// Opened without O_CREAT, so fs.protected_regular does not refuse another
// user's file in a sticky directory such as /tmp.
UniqueFd openExistingLockFile(const char* path) {
    UniqueFd fd(::open(path, O_RDWR | O_NOFOLLOW | O_CLOEXEC));
    if (fd.valid() || errno != EACCES)
        return fd;
    // Another user's file we may not write to: flock works on a read-only descriptor.
    return UniqueFd(::open(path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
}

UniqueFd openLockFile(const std::string& path) {
    for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
        UniqueFd created(
            ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, kEveryoneReadWrite));
        if (created.valid()) {
            // The umask narrows the mode; other users' programs must be able to open it.
            fchmod(created.get(), kEveryoneReadWrite);
            return created;
        }
        if (errno != EEXIST)
            return {};
        UniqueFd existing = openExistingLockFile(path.c_str());
        if (existing.valid() || errno != ENOENT)
            return existing;
    }
    return {};
}

int flockRetried(int fd, int operation) {
    int result;
    do
        result = flock(fd, operation);
    while (result != 0 && errno == EINTR);
    return result;
}

std::string waitersPath(const std::string& lockPath) {
    return lockPath + ".waiters";
}

} // namespace

// How many waits are registered, kept in a page of the waiters file that every
// program maps, so that the holder learns that none waits without a system
// call. Only a hint: a program that dies while it waits leaves it too high, and
// then each lock looks at the registrations themselves (two system calls).
class WaiterCount {
  public:
    static constexpr size_t kPageBytes = 4096;

    // Null when the file cannot be mapped.
    static std::shared_ptr<WaiterCount> map(int fd) {
        const bool writable = (fcntl(fd, F_GETFL) & O_ACCMODE) == O_RDWR;
        struct stat status {};
        if (fstat(fd, &status) != 0)
            return nullptr;
        // Never shrunk: programs that mapped it before go on reading the same page.
        if (status.st_size < static_cast<off_t>(kPageBytes) &&
            (!writable || ftruncate(fd, kPageBytes) != 0))
            return nullptr;
        void* page = mmap(nullptr, kPageBytes, writable ? PROT_READ | PROT_WRITE : PROT_READ,
                          MAP_SHARED, fd, 0);
        if (page == MAP_FAILED)
            return nullptr;
        return std::shared_ptr<WaiterCount>(
            new WaiterCount(static_cast<uint32_t*>(page), writable));
    }

    ~WaiterCount() { munmap(count_, kPageBytes); }
    WaiterCount(const WaiterCount&) = delete;
    WaiterCount& operator=(const WaiterCount&) = delete;

    [[nodiscard]] bool none() const {
        return std::atomic_ref(*count_).load(std::memory_order_acquire) == 0;
    }
    // A program that may only read the file waits unannounced, as before turns.
    void add() {
        if (writable_)
            std::atomic_ref(*count_).fetch_add(1, std::memory_order_acq_rel);
    }
    void remove() {
        if (writable_)
            std::atomic_ref(*count_).fetch_sub(1, std::memory_order_acq_rel);
    }

  private:
    WaiterCount(uint32_t* count, bool writable) : count_(count), writable_(writable) {}

    uint32_t* count_;
    bool writable_;
};

namespace {

// A blocking flock on a descriptor of its own, taken by a thread so that the
// caller can give up at its time-out. A wait given up holds nothing of the
// caller's: the thread closes its descriptor, and with it any lock that came late.
struct PendingLock {
    PendingLock(int descriptor, UniqueFd waiters, std::shared_ptr<WaiterCount> count,
                bool afterTheWaiters)
        : fd(descriptor), waitersFd(std::move(waiters)), waiterCount(std::move(count)),
          afterWaiters(afterTheWaiters) {}

    std::mutex mutex;
    std::condition_variable settled;
    int fd;
    UniqueFd waitersFd; // this wait's registration; invalid: none
    std::shared_ptr<WaiterCount> waiterCount;
    bool afterWaiters; // those registered before it go first
    bool done = false;
    bool acquired = false;
    bool abandoned = false;
};

// Registered while it waits, so that the holder lets it in before its next frame.
bool takeLockInTurn(PendingLock& pending) {
    const int waiters = pending.waitersFd.get();
    WaiterCount* const count = waiters >= 0 ? pending.waiterCount.get() : nullptr;
    if (waiters >= 0) {
        // The exclusive lock comes once every earlier waiter has the lock file.
        if (pending.afterWaiters)
            flockRetried(waiters, LOCK_EX);
        if (count)
            count->add();
        flockRetried(waiters, LOCK_SH);
    }
    const bool acquired = flockRetried(pending.fd, LOCK_EX) == 0;
    pending.waitersFd.reset();
    if (count)
        count->remove();
    return acquired;
}

void takeLockBlocking(const std::shared_ptr<PendingLock>& pending) {
    const bool acquired = takeLockInTurn(*pending);
    const std::lock_guard guard(pending->mutex);
    pending->done = true;
    pending->acquired = acquired;
    if (pending->abandoned)
        ::close(pending->fd);
    pending->settled.notify_one();
}

LockWaitClock& realTime() {
    static LockWaitClock clock;
    return clock;
}

} // namespace

bool LockWaitClock::waitFor(std::condition_variable& signal, std::unique_lock<std::mutex>& held,
                            uint32_t timeoutMs, const std::function<bool()>& done) {
    return signal.wait_for(held, std::chrono::milliseconds(timeoutMs), done);
}

PosixExchangeLock::PosixExchangeLock(std::string path, LockWaitClock* waitClock)
    : path_(std::move(path)), waitClock_(waitClock ? waitClock : &realTime()) {}

PosixExchangeLock::~PosixExchangeLock() {
    destroy();
}

bool PosixExchangeLock::create() {
    if (!fd_.valid())
        fd_ = openLockFile(path_);
    if (fd_.valid() && !waitersFd_.valid()) {
        waitersFd_ = openLockFile(waitersPath(path_));
        if (waitersFd_.valid())
            waiterCount_ = WaiterCount::map(waitersFd_.get());
    }
    return fd_.valid();
}

void PosixExchangeLock::destroy() {
    fd_.reset();
    waitersFd_.reset();
    waiterCount_.reset();
    held_ = false;
}

bool PosixExchangeLock::waitersRegistered() const {
    if (!waitersFd_.valid() || (waiterCount_ && waiterCount_->none()))
        return false;
    if (flockRetried(waitersFd_.get(), LOCK_EX | LOCK_NB) != 0)
        return errno == EWOULDBLOCK;
    flock(waitersFd_.get(), LOCK_UN);
    return false;
}

bool PosixExchangeLock::lock(uint32_t timeoutMs) {
    if (!fd_.valid())
        return false;
    if (timeoutMs > 0 && waitersRegistered())
        return waitForLock(timeoutMs, true);
    if (flockRetried(fd_.get(), LOCK_EX | LOCK_NB) == 0) {
        held_ = true;
        return true;
    }
    if (errno != EWOULDBLOCK || timeoutMs == 0)
        return false;
    return waitForLock(timeoutMs, false);
}

bool PosixExchangeLock::waitForLock(uint32_t timeoutMs, bool afterTheWaiters) {
    // A descriptor of its own: flock locks belong to the open file, and fd_
    // must not come to hold a lock after this call has given up.
    // Shared with the waiting thread, which closes it when this call gives up first.
    const int waitFd = openLockFile(path_).release();
    if (waitFd < 0)
        return false;
    UniqueFd registration = waitersFd_.valid() ? openLockFile(waitersPath(path_)) : UniqueFd();
    const auto pending = std::make_shared<PendingLock>(waitFd, std::move(registration),
                                                       waiterCount_, afterTheWaiters);
    try {
        std::thread(takeLockBlocking, pending).detach();
    } catch (const std::system_error&) {
        ::close(waitFd);
        return false;
    }
    std::unique_lock held(pending->mutex);
    if (waitClock_->waitFor(pending->settled, held, timeoutMs, [&] { return pending->done; }) &&
        pending->acquired) {
        fd_.reset(waitFd);
        held_ = true;
        return true;
    }
    pending->abandoned = true;
    if (pending->done)
        ::close(waitFd);
    return false;
}

void PosixExchangeLock::unlock() {
    if (!held_)
        return;
    flock(fd_.get(), LOCK_UN);
    held_ = false;
}

} // namespace lx730
