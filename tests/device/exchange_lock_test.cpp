#include "device/exchange_lock_posix.h"
#include "support/instant_lock_wait_clock.h"
#include "support/lock_holder.h"
#include "support/other_user.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <iterator>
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

using testing::LockHolder;

// Waits that must time out: their length only bounds the test's time.
constexpr uint32_t kShortWaitMs = 200;
constexpr uint32_t kExchangeTimeoutMs = 2000;
// Waits that must succeed: long enough that only a lost wake-up would run into
// it, never a loaded machine.
constexpr uint32_t kLongWaitMs = 20000;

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

    ASSERT_TRUE(first.lock(kLongWaitMs));
    EXPECT_FALSE(second.lock(kShortWaitMs));
    first.unlock();
    EXPECT_TRUE(second.lock(kLongWaitMs));
    EXPECT_FALSE(first.lock(0));
}

TEST_F(ExchangeLockTest, DestroyReleasesAndLockNeedsCreate) {
    PosixExchangeLock first(path_);
    PosixExchangeLock second(path_);
    EXPECT_FALSE(first.lock(0));
    ASSERT_TRUE(first.create());
    ASSERT_TRUE(second.create());

    ASSERT_TRUE(first.lock(kLongWaitMs));
    first.destroy();
    EXPECT_FALSE(first.lock(0));
    EXPECT_TRUE(second.lock(kLongWaitMs));
}

// A second create() that opened the file again would leave the held descriptor
// behind, and destroy() would not release the lock.
TEST_F(ExchangeLockTest, CreateTwiceKeepsOneDescriptor) {
    PosixExchangeLock first(path_);
    PosixExchangeLock second(path_);
    ASSERT_TRUE(first.create());
    ASSERT_TRUE(first.lock(kLongWaitMs));
    ASSERT_TRUE(first.create());
    first.destroy();

    ASSERT_TRUE(second.create());
    EXPECT_TRUE(second.lock(kLongWaitMs));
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
        runAs = testing::kOtherUserId;
    }
    LockHolder holder(path_, runAs);
    ASSERT_TRUE(holder.holding());

    PosixExchangeLock lock(path_);
    ASSERT_TRUE(lock.create());
    EXPECT_FALSE(lock.lock(kShortWaitMs));
    holder.release();
    EXPECT_TRUE(lock.lock(kLongWaitMs));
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
    EXPECT_TRUE(lock.lock(kLongWaitMs));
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

// A wait given up at its time-out holds nothing afterwards: once the holder
// lets go, everyone else can have the lock.
TEST_F(ExchangeLockTest, TimedOutWaitLeavesTheLockToOthers) {
    LockHolder holder(path_);
    ASSERT_TRUE(holder.holding());
    testing::InstantLockWaitClock clock;
    PosixExchangeLock waiter(path_, &clock);
    ASSERT_TRUE(waiter.create());

    EXPECT_FALSE(waiter.lock(kExchangeTimeoutMs));
    EXPECT_FALSE(waiter.lock(0));
    EXPECT_EQ(clock.passed, std::chrono::milliseconds(kExchangeTimeoutMs));
    holder.release();

    PosixExchangeLock other(path_);
    ASSERT_TRUE(other.create());
    EXPECT_TRUE(other.lock(kLongWaitMs));
    other.unlock();
    clock.timeOutAtOnce = false;
    EXPECT_TRUE(waiter.lock(kLongWaitMs));
}

size_t entriesIn(const char* folder) {
    const auto entries = std::filesystem::directory_iterator(folder);
    return static_cast<size_t>(std::distance(begin(entries), end(entries)));
}

// A console under an endless hold waits again and again: nothing may pile up.
TEST_F(ExchangeLockTest, TimedOutWaitsLeaveNoThreadOrDescriptorBehind) {
    constexpr int kWaits = 50;
    LockHolder holder(path_);
    ASSERT_TRUE(holder.holding());
    testing::InstantLockWaitClock clock;
    PosixExchangeLock waiter(path_, &clock);
    ASSERT_TRUE(waiter.create());
    const size_t threads = entriesIn("/proc/self/task");
    const size_t descriptors = entriesIn("/proc/self/fd");

    for (int wait = 0; wait < kWaits; ++wait)
        ASSERT_FALSE(waiter.lock(kExchangeTimeoutMs));
    EXPECT_EQ(entriesIn("/proc/self/task"), threads);
    EXPECT_EQ(entriesIn("/proc/self/fd"), descriptors);
    EXPECT_EQ(clock.passed, kWaits * std::chrono::milliseconds(kExchangeTimeoutMs));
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

// Anyone may flock the waiters file: a registration that never ends (shared)
// or a turn that never ends (exclusive) costs a lock its turn wait, no more.
class ExchangeLockStuckWaitersTest : public ExchangeLockTest,
                                     public ::testing::WithParamInterface<int> {};

TEST_P(ExchangeLockStuckWaitersTest, HoldsALockUpOnlyForTheTurnWait) {
    testing::InstantLockWaitClock clock;
    PosixExchangeLock lock(path_, &clock);
    ASSERT_TRUE(lock.create());
    const int waiters = open((path_ + ".waiters").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(waiters, 0);
    ASSERT_EQ(flock(waiters, GetParam()), 0);

    EXPECT_TRUE(lock.lock(kExchangeTimeoutMs));
    EXPECT_EQ(clock.passed, PosixExchangeLock::kTurnWait);
    lock.unlock();
    close(waiters);
}

INSTANTIATE_TEST_SUITE_P(Flocks, ExchangeLockStuckWaitersTest, ::testing::Values(LOCK_SH, LOCK_EX),
                         [](const auto& testInfo) {
                             return std::string(testInfo.param == LOCK_SH ? "Shared" : "Exclusive");
                         });

// A program without a registration file still locks, only not in turn.
TEST_F(ExchangeLockTest, LocksWhenTheWaitersFileCannotBeHad) {
    ASSERT_EQ(mkdir((path_ + ".waiters").c_str(), 0700), 0);
    PosixExchangeLock first(path_);
    PosixExchangeLock second(path_);
    ASSERT_TRUE(first.create());
    ASSERT_TRUE(second.create());
    ASSERT_TRUE(first.lock(kLongWaitMs));
    auto waited = std::async(std::launch::async, [&] { return second.lock(kLongWaitMs); });
    first.unlock();
    EXPECT_TRUE(waited.get());
    second.unlock();
}

// Every user may write both files; nothing they do to their contents matters.
TEST_F(ExchangeLockTest, TruncatingTheFilesWhileLockingCrashesNothing) {
    constexpr int kRounds = 2000;
    PosixExchangeLock lock(path_);
    ASSERT_TRUE(lock.create());
    std::atomic<bool> done = false;
    std::thread truncating([&] {
        for (off_t size = 0; !done; size = (size + 1) % 3)
            for (const std::string& file : {path_, path_ + ".waiters"})
                (void)truncate(file.c_str(), size * 4096);
    });
    int held = 0;
    for (int round = 0; round < kRounds; ++round)
        if (lock.lock(kLongWaitMs)) {
            ++held;
            lock.unlock();
        }
    done = true;
    truncating.join();
    EXPECT_EQ(held, kRounds);
}

// What another user plants in the shared folder before the victim's program
// starts. The victim runs as another user than the planter where the test
// may change user (a FIFO it may not write to was opened read-only, and
// blocked); it must neither block nor take anything but a regular file.
struct PlantedFile {
    const char* name;
    const char* suffix; // "" for the lock, ".waiters" for the waiters file
    void (*plant)(const std::string& at);
    bool locks; // whether the lock still works (without turns)
};

void plantFifo(const std::string& at) {
    ASSERT_EQ(mkfifo(at.c_str(), 0644), 0);
    ASSERT_EQ(chmod(at.c_str(), 0644), 0);
}
void plantLink(const std::string& at) {
    ASSERT_EQ(symlink("/etc/passwd", at.c_str()), 0);
}
void plantFolder(const std::string& at) {
    ASSERT_EQ(mkdir(at.c_str(), 0755), 0);
}

const PlantedFile kPlantedFiles[] = {
    {"FifoAsLock", "", plantFifo, false},
    {"LinkAsLock", "", plantLink, false},
    {"FolderAsLock", "", plantFolder, false},
    {"FifoAsWaiters", ".waiters", plantFifo, true},
    {"LinkAsWaiters", ".waiters", plantLink, true},
};

class ExchangeLockPlantedFileTest : public ExchangeLockTest,
                                    public ::testing::WithParamInterface<PlantedFile> {};

TEST_P(ExchangeLockPlantedFileTest, NeitherBlocksNorTakesIt) {
    const PlantedFile& planted = GetParam();
    ASSERT_EQ(chmod(dir_.c_str(), 01777), 0);
    planted.plant(path_ + planted.suffix);
    const std::string path = path_;
    const bool locks = planted.locks;
    const auto victim = [path, locks] {
        // Blocked for ever before: fail instead of hanging.
        alarm(10);
        PosixExchangeLock lock(path);
        if (lock.create() != locks)
            return false;
        return !locks || lock.lock(kLongWaitMs);
    };
    if (testing::canActAsOtherUser())
        EXPECT_TRUE(testing::asOtherUser(victim));
    else
        EXPECT_TRUE(victim());
}

INSTANTIATE_TEST_SUITE_P(Planted, ExchangeLockPlantedFileTest, ::testing::ValuesIn(kPlantedFiles),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

INSTANTIATE_TEST_SUITE_P(HolderEnds, ExchangeLockHolderEndTest,
                         ::testing::Values(HolderEnd{"Exits", &LockHolder::release},
                                           HolderEnd{"Killed", &LockHolder::kill}),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

} // namespace
} // namespace lx730
