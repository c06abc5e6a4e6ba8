#include "device/exchange_lock_posix.h"

#include <cerrno>
#include <chrono>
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
// flock has no time-out, so a waiter polls it.
constexpr std::chrono::milliseconds kPollInterval{1};

// Opened without O_CREAT, so fs.protected_regular does not refuse another
// user's file in a sticky directory such as /tmp.
int openExistingLockFile(const char* path) {
    const int fd = ::open(path, O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0 || errno != EACCES)
        return fd;
    // Another user's file we may not write to: flock works on a read-only descriptor.
    return ::open(path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
}

int openLockFile(const std::string& path) {
    for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
        const int created =
            ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, kEveryoneReadWrite);
        if (created >= 0) {
            // The umask narrows the mode; other users' programs must be able to open it.
            fchmod(created, kEveryoneReadWrite);
            return created;
        }
        if (errno != EEXIST)
            return -1;
        const int existing = openExistingLockFile(path.c_str());
        if (existing >= 0 || errno != ENOENT)
            return existing;
    }
    return -1;
}

} // namespace

PosixExchangeLock::PosixExchangeLock(std::string path) : path_(std::move(path)) {}

PosixExchangeLock::~PosixExchangeLock() {
    destroy();
}

bool PosixExchangeLock::create() {
    if (fd_ < 0)
        fd_ = openLockFile(path_);
    return fd_ >= 0;
}

void PosixExchangeLock::destroy() {
    if (fd_ < 0)
        return;
    ::close(fd_);
    fd_ = -1;
    held_ = false;
}

bool PosixExchangeLock::lock(uint32_t timeoutMs) {
    if (fd_ < 0)
        return false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR)
            continue;
        if (errno != EWOULDBLOCK || std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(kPollInterval);
    }
    held_ = true;
    return true;
}

void PosixExchangeLock::unlock() {
    if (!held_)
        return;
    flock(fd_, LOCK_UN);
    held_ = false;
}

} // namespace lx730
