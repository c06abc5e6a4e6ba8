#include "device/exchange_lock_posix.h"
#include "device/exchange_lock_trouble.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lx730 {

namespace {

using std::chrono::microseconds;
using std::chrono::steady_clock;

constexpr mode_t kEveryoneReadWrite = 0666;
// The file may be removed between finding it and opening it; then it is created again.
constexpr int kOpenAttempts = 3;
// A waiter looks again after a pause that grows from the first to the last:
// short enough that a freed lock is taken within a fraction of a frame.
constexpr microseconds kFirstPause{10};
constexpr microseconds kLongestPause{500};

// Another user may have put anything at the path: a FIFO must not block the
// open, and only a regular file is a lock.
UniqueFd regularFileOnly(UniqueFd fd) {
    struct stat status {};
    if (fd.valid() && (fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode)))
        return {};
    return fd;
}

// Opened without O_CREAT, so fs.protected_regular does not refuse another
// user's file in a sticky directory such as /tmp.
UniqueFd openExistingLockFile(const char* path) {
    constexpr int kFlags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    UniqueFd fd(::open(path, O_RDWR | kFlags));
    if (fd.valid() || errno != EACCES)
        return fd;
    // Another user's file we may not write to: flock works on a read-only descriptor.
    return UniqueFd(::open(path, O_RDONLY | kFlags));
}

UniqueFd openLockFile(const std::string& path) {
    for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
        UniqueFd created(::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                                kEveryoneReadWrite));
        if (created.valid()) {
            // The umask narrows the mode; other users' programs must be able to open it.
            fchmod(created.get(), kEveryoneReadWrite);
            return created;
        }
        if (errno != EEXIST)
            return {};
        UniqueFd existing = openExistingLockFile(path.c_str());
        if (existing.valid() || errno != ENOENT)
            return regularFileOnly(std::move(existing));
    }
    return {};
}

enum class Attempt { Taken, Busy, Failed };

// One flock that never blocks.
Attempt tryFlock(int fd, int operation) {
    int result;
    do
        result = flock(fd, operation | LOCK_NB);
    while (result != 0 && errno == EINTR);
    if (result == 0)
        return Attempt::Taken;
    return errno == EWOULDBLOCK ? Attempt::Busy : Attempt::Failed;
}

std::string waitersPath(const std::string& lockPath) {
    return lockPath + ".waiters";
}

// Pauses before the next look at a lock, growing each time, never past the deadline.
class Backoff {
  public:
    Backoff(LockWaitClock& clock, steady_clock::time_point deadline)
        : clock_(clock), deadline_(deadline) {}

    // False once the deadline has passed.
    bool pause() {
        const steady_clock::time_point now = clock_.now();
        if (now >= deadline_)
            return false;
        clock_.pause(std::min(next_, std::chrono::duration_cast<microseconds>(deadline_ - now)));
        next_ = std::min(next_ * 2, kLongestPause);
        return true;
    }

  private:
    LockWaitClock& clock_;
    steady_clock::time_point deadline_;
    microseconds next_ = kFirstPause;
};

LockWaitClock& realTime() {
    static LockWaitClock clock;
    return clock;
}

} // namespace

// Tests keep their programs' lock in a private folder standing in for /tmp.
std::string exchangeLockName() {
    const char* configured = std::getenv("LX730_EXCHANGE_LOCK");
    return configured && configured[0] == '/' ? configured : kDefaultExchangeLockPath;
}

steady_clock::time_point LockWaitClock::now() {
    return steady_clock::now();
}

void LockWaitClock::pause(microseconds length) {
    std::this_thread::sleep_for(length);
}

PosixExchangeLock::PosixExchangeLock(std::string path, LockWaitClock* waitClock)
    : path_(std::move(path)), waitClock_(waitClock ? waitClock : &realTime()) {}

PosixExchangeLock::~PosixExchangeLock() {
    destroy();
}

bool PosixExchangeLock::create() {
    if (!fd_.valid())
        fd_ = openLockFile(path_);
    if (fd_.valid() && !waitersFd_.valid())
        waitersFd_ = openLockFile(waitersPath(path_));
    return fd_.valid();
}

void PosixExchangeLock::destroy() {
    fd_.reset();
    waitersFd_.reset();
    held_ = false;
}

bool PosixExchangeLock::waitersRegistered() const {
    if (!waitersFd_.valid())
        return false;
    if (tryFlock(waitersFd_.get(), LOCK_EX) != Attempt::Taken)
        return true;
    flock(waitersFd_.get(), LOCK_UN);
    return false;
}

bool PosixExchangeLock::lock(uint32_t timeoutMs) {
    if (!fd_.valid())
        return false;
    const bool afterTheWaiters = timeoutMs > 0 && waitersRegistered();
    if (!afterTheWaiters) {
        const Attempt first = tryFlock(fd_.get(), LOCK_EX);
        held_ = first == Attempt::Taken;
        if (first != Attempt::Busy || timeoutMs == 0)
            return held_;
    }
    return waitForLock(waitClock_->now() + std::chrono::milliseconds(timeoutMs), afterTheWaiters);
}

// The exclusive lock on the waiters file comes once every earlier waiter has
// taken the lock and let its registration go.
void PosixExchangeLock::waitForTurn(steady_clock::time_point deadline) {
    Backoff backoff(*waitClock_, std::min(deadline, waitClock_->now() + kTurnWait));
    while (tryFlock(waitersFd_.get(), LOCK_EX) == Attempt::Busy && backoff.pause()) {
    }
}

bool PosixExchangeLock::waitForLock(steady_clock::time_point deadline, bool afterTheWaiters) {
    if (afterTheWaiters)
        waitForTurn(deadline);
    Backoff backoff(*waitClock_, deadline);
    bool registered = false;
    do {
        // A program that checks for waiters holds the file for a moment: register on a later look.
        if (waitersFd_.valid() && !registered)
            registered = tryFlock(waitersFd_.get(), LOCK_SH) == Attempt::Taken;
        const Attempt attempt = tryFlock(fd_.get(), LOCK_EX);
        held_ = attempt == Attempt::Taken;
        if (attempt != Attempt::Busy)
            break;
    } while (backoff.pause());
    if (waitersFd_.valid())
        flock(waitersFd_.get(), LOCK_UN);
    return held_;
}

void PosixExchangeLock::unlock() {
    if (!held_)
        return;
    flock(fd_.get(), LOCK_UN);
    held_ = false;
}

} // namespace lx730
