#include "device/exchange_lock_posix.h"

#include <cerrno>
#include <chrono>
#include <memory>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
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

// A blocking flock on a descriptor of its own, taken by a thread so that the
// caller can give up at its time-out. A wait given up holds nothing of the
// caller's: the thread closes its descriptor, and with it any lock that came late.
struct PendingLock {
    explicit PendingLock(int descriptor) : fd(descriptor) {}

    std::mutex mutex;
    std::condition_variable settled;
    int fd;
    bool done = false;
    bool acquired = false;
    bool abandoned = false;
};

void takeLockBlocking(const std::shared_ptr<PendingLock>& pending) {
    const bool acquired = flockRetried(pending->fd, LOCK_EX) == 0;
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
    return fd_.valid();
}

void PosixExchangeLock::destroy() {
    fd_.reset();
    held_ = false;
}

bool PosixExchangeLock::lock(uint32_t timeoutMs) {
    if (!fd_.valid())
        return false;
    // Free most of the time: one system call.
    if (flockRetried(fd_.get(), LOCK_EX | LOCK_NB) == 0) {
        held_ = true;
        return true;
    }
    if (errno != EWOULDBLOCK || timeoutMs == 0)
        return false;
    return waitForLock(timeoutMs);
}

bool PosixExchangeLock::waitForLock(uint32_t timeoutMs) {
    // A descriptor of its own: flock locks belong to the open file, and fd_
    // must not come to hold a lock after this call has given up.
    // Shared with the waiting thread, which closes it when this call gives up first.
    const int waitFd = openLockFile(path_).release();
    if (waitFd < 0)
        return false;
    const auto pending = std::make_shared<PendingLock>(waitFd);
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
