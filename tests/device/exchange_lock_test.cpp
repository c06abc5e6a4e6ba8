#include "device/exchange_lock_posix.h"
#include "support/instant_lock_wait_clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <optional>
#include <string>
#include <thread>

#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace lx730 {
namespace {

constexpr uint32_t kShortWaitMs = 200;
constexpr uint32_t kExchangeTimeoutMs = 2000;
// Long enough that only a lost wake-up would run into it.
constexpr uint32_t kLongWaitMs = 20000;
constexpr uid_t kNobody = 65534;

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
        const char held = lock.create() && lock.lock(kShortWaitMs) ? 1 : 0;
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

// Until a wait has registered itself with a shared lock on the waiters file.
bool waitUntilRegistered(const std::string& waitersPath) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kLongWaitMs);
    const int fd = open(waitersPath.c_str(), O_RDONLY | O_CLOEXEC);
    bool registered = false;
    while (fd >= 0 && !registered && std::chrono::steady_clock::now() < deadline) {
        registered = flock(fd, LOCK_EX | LOCK_NB) != 0;
        if (!registered) {
            flock(fd, LOCK_UN);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    if (fd >= 0)
        close(fd);
    return registered;
}

class ExchangeLockTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/lx730-exchange-lock-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        path_ = dir_ + "/exchange.lock";
    }

    void TearDown() override { std::filesystem::remove_all(dir_); }

    mode_t fileMode() const {
        struct stat status {};
        EXPECT_EQ(stat(path_.c_str(), &status), 0);
        return status.st_mode & 0777;
    }

    void createFile(mode_t mode) const {
        const int fd = open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL, mode);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(fchmod(fd, mode), 0);
        close(fd);
    }

    std::string dir_;
    std::string path_;
};

TEST_F(ExchangeLockTest, ExcludesAnotherHolderUntilUnlocked) {
    PosixExchangeLock first(path_);
    PosixExchangeLock second(path_);
    ASSERT_TRUE(first.create());
    ASSERT_TRUE(second.create());

    ASSERT_TRUE(first.lock(kShortWaitMs));
    EXPECT_FALSE(second.lock(kShortWaitMs));
    first.unlock();
    EXPECT_TRUE(second.lock(kShortWaitMs));
    EXPECT_FALSE(first.lock(0));
}

TEST_F(ExchangeLockTest, DestroyReleasesAndLockNeedsCreate) {
    PosixExchangeLock first(path_);
    PosixExchangeLock second(path_);
    EXPECT_FALSE(first.lock(0));
    ASSERT_TRUE(first.create());
    ASSERT_TRUE(second.create());

    ASSERT_TRUE(first.lock(kShortWaitMs));
    first.destroy();
    EXPECT_FALSE(first.lock(0));
    EXPECT_TRUE(second.lock(kShortWaitMs));
}

// A second create() that opened the file again would leave the held descriptor
// behind, and destroy() would not release the lock.
TEST_F(ExchangeLockTest, CreateTwiceKeepsOneDescriptor) {
    PosixExchangeLock first(path_);
    PosixExchangeLock second(path_);
    ASSERT_TRUE(first.create());
    ASSERT_TRUE(first.lock(kShortWaitMs));
    ASSERT_TRUE(first.create());
    first.destroy();

    ASSERT_TRUE(second.create());
    EXPECT_TRUE(second.lock(kShortWaitMs));
}

TEST_F(ExchangeLockTest, CreateFailsWhenDirectoryIsMissing) {
    PosixExchangeLock lock(dir_ + "/missing/exchange.lock");
    EXPECT_FALSE(lock.create());
}

TEST_F(ExchangeLockTest, CreatedFileIsOpenToEveryoneDespiteUmask) {
    const mode_t previous = umask(022);
    PosixExchangeLock lock(path_);
    const bool created = lock.create();
    umask(previous);
    ASSERT_TRUE(created);
    EXPECT_EQ(fileMode(), 0666u);
}

TEST_F(ExchangeLockTest, ExistingFileKeepsItsMode) {
    createFile(0600);
    PosixExchangeLock lock(path_);
    ASSERT_TRUE(lock.create());
    EXPECT_EQ(fileMode(), 0600u);
}

// Root ignores file permissions, so as root the child drops to nobody to be
// refused write access like any other user.
TEST_F(ExchangeLockTest, FileWithoutWritePermissionStillLocks) {
    createFile(0444);
    std::optional<uid_t> runAs;
    if (geteuid() == 0) {
        ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);
        runAs = kNobody;
    }
    LockHolder holder(path_, runAs);
    ASSERT_TRUE(holder.holding());

    PosixExchangeLock lock(path_);
    ASSERT_TRUE(lock.create());
    EXPECT_FALSE(lock.lock(kShortWaitMs));
    holder.release();
    EXPECT_TRUE(lock.lock(kShortWaitMs));
}

struct HolderEnd {
    const char* name;
    void (LockHolder::*end)();
};

class ExchangeLockHolderEndTest : public ExchangeLockTest,
                                  public ::testing::WithParamInterface<HolderEnd> {};

TEST_P(ExchangeLockHolderEndTest, OtherProcessWaitsUntilHolderIsGone) {
    LockHolder holder(path_);
    ASSERT_TRUE(holder.holding());

    PosixExchangeLock lock(path_);
    ASSERT_TRUE(lock.create());
    EXPECT_FALSE(lock.lock(kShortWaitMs));
    (holder.*GetParam().end)();
    EXPECT_TRUE(lock.lock(kShortWaitMs));
}

// The waiter sleeps in the kernel and takes the lock when it is let go, not at
// its time-out.
TEST_F(ExchangeLockTest, WaiterTakesTheLockWhenTheHolderLetsGo) {
    LockHolder holder(path_);
    ASSERT_TRUE(holder.holding());
    PosixExchangeLock lock(path_);
    ASSERT_TRUE(lock.create());

    auto waited = std::async(std::launch::async, [&] { return lock.lock(kLongWaitMs); });
    holder.release();
    EXPECT_TRUE(waited.get());
    lock.unlock();
}

// A wait given up at its time-out must not take the lock later behind the
// caller's back: once the holder lets go, everyone else can have it.
TEST_F(ExchangeLockTest, TimedOutWaitLeavesTheLockToOthers) {
    LockHolder holder(path_);
    ASSERT_TRUE(holder.holding());
    testing::InstantLockWaitClock clock;
    PosixExchangeLock waiter(path_, &clock);
    ASSERT_TRUE(waiter.create());

    EXPECT_FALSE(waiter.lock(kExchangeTimeoutMs));
    EXPECT_FALSE(waiter.lock(0));
    EXPECT_EQ(clock.waits, std::vector<uint32_t>{kExchangeTimeoutMs});
    holder.release();

    PosixExchangeLock other(path_);
    ASSERT_TRUE(other.create());
    EXPECT_TRUE(other.lock(kLongWaitMs));
    other.unlock();
    clock.timeOutAtOnce = false;
    EXPECT_TRUE(waiter.lock(kLongWaitMs));
}

// The kernel wakes a waiter at the release but lets whoever asks first have the
// lock: without turns, the holder's next frame would take it again at once.
TEST_F(ExchangeLockTest, HolderLetsAWaitingProgramInBeforeItsNextFrame) {
    PosixExchangeLock holder(path_);
    PosixExchangeLock waiter(path_);
    ASSERT_TRUE(holder.create());
    ASSERT_TRUE(waiter.create());
    ASSERT_TRUE(holder.lock(kExchangeTimeoutMs));

    std::atomic<bool> waiterHadIt = false;
    auto waited = std::async(std::launch::async, [&] {
        const bool locked = waiter.lock(kLongWaitMs);
        waiterHadIt = locked;
        waiter.unlock();
        return locked;
    });
    ASSERT_TRUE(waitUntilRegistered(path_ + ".waiters"));
    holder.unlock();
    ASSERT_TRUE(holder.lock(kLongWaitMs));
    EXPECT_TRUE(waiterHadIt) << "the holder took the lock again before the waiter had it";
    holder.unlock();
    EXPECT_TRUE(waited.get());
}

// The count of waits is a hint: one left by a program that died while it
// waited makes nobody wait for a turn that never comes.
TEST_F(ExchangeLockTest, CountLeftByADeadWaiterHoldsNobodyUp) {
    testing::InstantLockWaitClock clock;
    PosixExchangeLock lock(path_, &clock);
    ASSERT_TRUE(lock.create());
    const int waiters = open((path_ + ".waiters").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(waiters, 0);
    const uint32_t staleCount = 1;
    ASSERT_EQ(pwrite(waiters, &staleCount, sizeof staleCount, 0), ssize_t{sizeof staleCount});
    close(waiters);

    EXPECT_TRUE(lock.lock(kExchangeTimeoutMs));
    EXPECT_TRUE(clock.waits.empty());
    lock.unlock();
}

// A program without a registration file still locks, only not in turn.
TEST_F(ExchangeLockTest, LocksWhenTheWaitersFileCannotBeHad) {
    ASSERT_EQ(mkdir((path_ + ".waiters").c_str(), 0700), 0);
    PosixExchangeLock first(path_);
    PosixExchangeLock second(path_);
    ASSERT_TRUE(first.create());
    ASSERT_TRUE(second.create());
    ASSERT_TRUE(first.lock(kShortWaitMs));
    auto waited = std::async(std::launch::async, [&] { return second.lock(kLongWaitMs); });
    first.unlock();
    EXPECT_TRUE(waited.get());
    second.unlock();
}

INSTANTIATE_TEST_SUITE_P(HolderEnds, ExchangeLockHolderEndTest,
                         ::testing::Values(HolderEnd{"Exits", &LockHolder::release},
                                           HolderEnd{"Killed", &LockHolder::kill}),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

} // namespace
} // namespace lx730
