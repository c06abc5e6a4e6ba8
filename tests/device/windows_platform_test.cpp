// The Windows platform: the HID backend's start and path ownership, the named
// mutex as exchange lock against other processes, and the default platform,
// all under the library's KeyFind and operations.
#include "device/exchange_lock_windows.h"
#include "device/hid_windows.h"
#include "support/fake_platform.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <memory>
#include <ostream>
#include <string>

namespace lx730 {
namespace {

// Generous: only a holder that never starts takes this long.
constexpr DWORD kHolderStartTimeoutMs = 60000;
constexpr uint32_t kShortWaitMs = 200;
constexpr char kNoSuchLibrary[] = "lx730-no-such-library.dll";

// A name no other test, or run of this test, uses.
std::string uniqueName(const char* what) {
    static std::atomic<int> counter{0};
    return std::string("Local\\lx730-test-") + what + "-" + std::to_string(GetCurrentProcessId()) +
           "-" + std::to_string(counter++);
}

std::string directoryOfThisProgram() {
    char path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    const std::string program(path, length);
    return program.substr(0, program.find_last_of('\\') + 1);
}

struct HandleClose {
    void operator()(HANDLE handle) const { CloseHandle(handle); }
};
using UniqueHandle = std::unique_ptr<void, HandleClose>;

// Another process that takes the lock (exchange_lock_holder, built beside this
// test) and holds it until it is released or killed.
class LockHolder {
  public:
    explicit LockHolder(const std::string& lockName)
        : heldName_(uniqueName("held")), releaseName_(uniqueName("release")),
          held_(CreateEventA(nullptr, TRUE, FALSE, heldName_.c_str())),
          release_(CreateEventA(nullptr, TRUE, FALSE, releaseName_.c_str())) {
        std::string commandLine = "\"" + directoryOfThisProgram() + "exchange_lock_holder.exe\" " +
                                  lockName + " " + heldName_ + " " + releaseName_;
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process{};
        if (CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                           nullptr, &startup, &process)) {
            CloseHandle(process.hThread);
            process_.reset(process.hProcess);
        }
    }

    ~LockHolder() {
        if (process_)
            kill();
    }

    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;

    // Waits for the holder to report; false when it exited without the lock.
    bool holding() const {
        if (!process_)
            return false;
        const HANDLE either[] = {held_.get(), process_.get()};
        return WaitForMultipleObjects(2, either, FALSE, kHolderStartTimeoutMs) == WAIT_OBJECT_0;
    }

    void release() {
        SetEvent(release_.get());
        reap();
    }

    // Ends the holder while it holds the lock, leaving the mutex abandoned.
    void kill() {
        TerminateProcess(process_.get(), 1);
        reap();
    }

  private:
    void reap() {
        WaitForSingleObject(process_.get(), INFINITE);
        process_.reset();
    }

    std::string heldName_;
    std::string releaseName_;
    UniqueHandle held_;
    UniqueHandle release_;
    UniqueHandle process_;
};

struct HolderEnd {
    const char* name;
    void (LockHolder::*end)();
};

void PrintTo(const HolderEnd& end, std::ostream* out) {
    *out << end.name;
}

const auto kHolderEnds = ::testing::Values(HolderEnd{"Released", &LockHolder::release},
                                           HolderEnd{"Killed", &LockHolder::kill});

std::string holderEndName(const ::testing::TestParamInfo<HolderEnd>& info) {
    return info.param.name;
}

class WindowsExchangeLockTest : public ::testing::Test {
  protected:
    const std::string name_ = uniqueName("lock");
};

TEST_F(WindowsExchangeLockTest, LockNeedsCreate) {
    WindowsExchangeLock lock(name_);
    EXPECT_FALSE(lock.lock(0));
    ASSERT_TRUE(lock.create());
    EXPECT_TRUE(lock.lock(0));
}

// The name is taken by an object that is no mutex.
TEST_F(WindowsExchangeLockTest, CreateFailsWhenTheNameIsTaken) {
    const UniqueHandle event(CreateEventA(nullptr, TRUE, FALSE, name_.c_str()));
    ASSERT_TRUE(event);
    WindowsExchangeLock lock(name_);
    EXPECT_FALSE(lock.create());
}

// Closing the handle alone would leave the mutex owned by this thread, as long
// as another handle (here: another) keeps it in existence.
TEST_F(WindowsExchangeLockTest, DestroyReleasesAHeldLock) {
    WindowsExchangeLock another(name_);
    ASSERT_TRUE(another.create());
    WindowsExchangeLock lock(name_);
    ASSERT_TRUE(lock.create());
    ASSERT_TRUE(lock.lock(0));
    lock.destroy();
    EXPECT_FALSE(lock.lock(0));

    LockHolder holder(name_);
    EXPECT_TRUE(holder.holding());
}

class WindowsExchangeLockHolderEndTest : public WindowsExchangeLockTest,
                                         public ::testing::WithParamInterface<HolderEnd> {};

// A killed holder leaves the mutex abandoned: the next wait owns it, and must
// release it like any other, or no third process ever gets it.
TEST_P(WindowsExchangeLockHolderEndTest, OtherProcessWaitsUntilHolderIsGone) {
    LockHolder holder(name_);
    ASSERT_TRUE(holder.holding());

    WindowsExchangeLock lock(name_);
    ASSERT_TRUE(lock.create());
    EXPECT_FALSE(lock.lock(kShortWaitMs));
    (holder.*GetParam().end)();
    ASSERT_TRUE(lock.lock(kShortWaitMs));
    lock.unlock();

    LockHolder next(name_);
    EXPECT_TRUE(next.holding());
}

INSTANTIATE_TEST_SUITE_P(HolderEnds, WindowsExchangeLockHolderEndTest, kHolderEnds, holderEndName);

// The library on an emulated key in this process, with the Windows exchange
// lock of a name of its own.
class WindowsLockedKeyTest : public ::testing::Test {
  protected:
    WindowsLockedKeyTest() { usePlatform(&platform_); }
    // Stops the library while the lock it started with still exists.
    ~WindowsLockedKeyTest() override { usePlatform(nullptr); }

    static int32_t readSerial(KeyHandle handle) {
        char serial[33] = {};
        return KeyGetSerialNumber(handle, serial);
    }

    const std::string lockName_ = uniqueName("exchange");
    testing::FakePlatform fake_;
    std::shared_ptr<keysim::EmulatedKey> key_ = fake_.plugKey(3);
    WindowsExchangeLock lock_{lockName_};
    Platform platform_{{&fake_.bus}, &lock_, &fake_.clock};
};

TEST_F(WindowsLockedKeyTest, AnotherProcessHoldingTheLockFailsTheOperationWith27) {
    const auto handles = testing::findKeys();
    ASSERT_EQ(handles.size(), 1u);
    LockHolder holder(lockName_);
    ASSERT_TRUE(holder.holding());
    const size_t framesBefore = key_->frameCount();

    EXPECT_EQ(readSerial(handles[0]), LX730_E_MUTEX_TIMEOUT);
    EXPECT_EQ(key_->frameCount(), framesBefore);
}

class WindowsLockedKeyHolderEndTest : public WindowsLockedKeyTest,
                                      public ::testing::WithParamInterface<HolderEnd> {};

TEST_P(WindowsLockedKeyHolderEndTest, OperationSucceedsOnceTheHolderIsGone) {
    const auto handles = testing::findKeys();
    ASSERT_EQ(handles.size(), 1u);
    LockHolder holder(lockName_);
    ASSERT_TRUE(holder.holding());
    (holder.*GetParam().end)();

    EXPECT_EQ(readSerial(handles[0]), 0);
    LockHolder next(lockName_);
    EXPECT_TRUE(next.holding()) << "the exchange left the lock held";
}

INSTANTIATE_TEST_SUITE_P(HolderEnds, WindowsLockedKeyHolderEndTest, kHolderEnds, holderEndName);

struct StartCase {
    const char* name;
    const char* hidLibrary;
    const char* setupLibrary;
    int32_t keyFindResult;
};

void PrintTo(const StartCase& c, std::ostream* out) {
    *out << c.name;
}

class WindowsHidStartTest : public ::testing::TestWithParam<StartCase> {};

// kernel32.dll loads but has none of the entry points either library must have.
TEST_P(WindowsHidStartTest, KeyFindGivesTheStartFailure) {
    const StartCase& c = GetParam();
    WindowsHidBackend hid(c.hidLibrary, c.setupLibrary);
    WindowsExchangeLock lock(uniqueName("start"));
    testing::FakeClock clock;
    const Platform platform{{&hid}, &lock, &clock};
    usePlatform(&platform);
    KeyHandle handles[LX730_MAX_KEYS] = {};
    int32_t count = 0;
    EXPECT_EQ(KeyFind(handles, &count), c.keyFindResult);
    usePlatform(nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Libraries, WindowsHidStartTest,
    ::testing::Values(
        StartCase{"NoHidLibrary", kNoSuchLibrary, kSetupLibraryName, LX730_E_HID_LIBRARY},
        StartCase{"NoSetupLibrary", kHidLibraryName, kNoSuchLibrary, LX730_E_SETUP_LIBRARY},
        StartCase{"HidEntryMissing", "kernel32.dll", kSetupLibraryName, LX730_E_HID_ENTRY},
        StartCase{"SetupEntryMissing", kHidLibraryName, "kernel32.dll", LX730_E_SETUP_ENTRY},
        StartCase{"SystemLibraries", kHidLibraryName, kSetupLibraryName, LX730_E_NO_DEVICE}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(WindowsHidBackend, OwnsOnlyWin32DevicePaths) {
    const WindowsHidBackend hid;
    EXPECT_TRUE(hid.ownsPath(R"(\\?\hid#vid_0925&pid_a508#7&1a2b3c&0&0000#{4d1e55b2-f16f})"));
    EXPECT_TRUE(hid.ownsPath(R"(\\.\HID0001)"));
    for (const char* path : {"/dev/hidraw0", "emulated:0", R"(\\?)", R"(\\server\share)", ""})
        EXPECT_FALSE(hid.ownsPath(path)) << path;
}

TEST(WindowsHidBackend, OpensNothingBeforeStartOrAtAMissingPath) {
    WindowsHidBackend hid;
    const std::string missing = R"(\\?\hid#lx730-no-such-device#0)";
    EXPECT_EQ(hid.open(missing), nullptr);
    ASSERT_EQ(hid.start(), 0);
    EXPECT_EQ(hid.open(missing), nullptr);
}

// Wine lists two HID devices of its own (vendor 845e, no feature reports).
TEST(WindowsHidBackend, ListsInterfacesItOwnsAndCanOpen) {
    WindowsHidBackend hid;
    ASSERT_EQ(hid.start(), 0);
    std::vector<HidInterfaceInfo> interfaces;
    hid.enumerate(interfaces);
    for (const HidInterfaceInfo& info : interfaces) {
        EXPECT_TRUE(hid.ownsPath(info.path)) << info.path;
        EXPECT_FALSE(info.instanceId.empty()) << info.path;
        EXPECT_NE(hid.open(info.path), nullptr) << info.path;
    }
}

// The machines the tests run on have no key plugged in.
TEST(WindowsDefaultPlatform, FindsNoKey) {
    usePlatform(nullptr);
    KeyHandle handles[LX730_MAX_KEYS] = {};
    int32_t count = 0;
    EXPECT_EQ(KeyFind(handles, &count), LX730_E_NO_DEVICE);
}

} // namespace
} // namespace lx730
