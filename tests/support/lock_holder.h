// A child process that holds the POSIX exchange lock, as another program
// (or, given a uid, another user) would. POSIX only.
#pragma once

#include "device/exchange_lock_posix.h"

#include <csignal>
#include <cstdlib>
#include <optional>
#include <string>

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

namespace lx730::testing {

// A child process that takes the lock on its own and holds it until it is
// released (the child then exits without unlocking) or killed.
class LockHolder {
  public:
    explicit LockHolder(const std::string& path, std::optional<uid_t> runAs = std::nullopt) {
        int report[2];
        int release[2];
        if (pipe(report) != 0 || pipe(release) != 0)
            std::abort();
        pid_ = fork();
        if (pid_ == 0) {
            close(report[0]);
            close(release[1]);
            holdUntilReleased(path, runAs, report[1], release[0]);
        }
        close(report[1]);
        close(release[0]);
        reportFd_ = report[0];
        releaseFd_ = release[1];
    }

    ~LockHolder() {
        if (pid_ > 0)
            kill();
        close(reportFd_);
    }

    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;

    // Waits for the child to report; true when it owns the lock.
    bool holding() const {
        char held = 0;
        return read(reportFd_, &held, 1) == 1 && held == 1;
    }

    void release() {
        close(releaseFd_);
        reap();
    }

    void kill() {
        ::kill(pid_, SIGKILL);
        close(releaseFd_);
        reap();
    }

  private:
    [[noreturn]] static void holdUntilReleased(const std::string& path, std::optional<uid_t> runAs,
                                               int reportFd, int releaseFd) {
        if (runAs && (setgroups(0, nullptr) != 0 || setgid(*runAs) != 0 || setuid(*runAs) != 0))
            _exit(2);
        PosixExchangeLock lock(path);
        const char held = lock.create() && lock.lock(0) ? 1 : 0;
        if (write(reportFd, &held, 1) != 1)
            _exit(3);
        char ignored;
        while (read(releaseFd, &ignored, 1) > 0) {
        }
        _exit(0);
    }

    void reap() {
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

    pid_t pid_ = -1;
    int reportFd_ = -1;
    int releaseFd_ = -1;
};

} // namespace lx730::testing
