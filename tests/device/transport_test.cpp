// Finding keys, the key table and the exchange lock, seen through the public
// operations.
#include "base/hex.h"
#include "device/exchange_lock_posix.h"
#include "device/exchange_lock_trouble.h"
#include "device/transport.h"
#include "support/fake_platform.h"
#include "support/instant_lock_wait_clock.h"
#include "support/lock_holder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace lx730 {
namespace {

using testing::FakePlatform;
using testing::findKeys;

// The buffer is zeroed, so a failed read returns an empty string. The returned string ends at the
// first NUL.
std::string serialOf(KeyHandle handle) {
    char serial[33] = {};
    EXPECT_EQ(KeyGetSerialNumber(handle, serial), 0);
    return serial;
}

// The sentinel 7s and the count of 5 show the failed search writes none of the caller's outputs.
TEST(FindKeys, NothingAttachedIs20AndLeavesTheCallersHandles) {
    FakePlatform platform;
    KeyHandle handles[LX730_MAX_KEYS] = {7, 7, 7, 7, 7, 7, 7, 7};
    int32_t count = 5;
    EXPECT_EQ(KeyFind(handles, &count), LX730_E_NO_DEVICE);
    EXPECT_EQ(count, 5);
    EXPECT_EQ(handles[0], 7);
}

// A key is plugged in each time, so the failure comes from starting the platform and not from an
// empty bus. A backend start failure passes its code through, and a lock that cannot be created
// gives LX730_E_MUTEX_CREATE.
TEST(FindKeys, PlatformThatCannotStartGivesItsCode) {
    struct Case {
        int backendFailure;
        bool lockCreatable;
        int32_t expected;
    };
    for (const Case& c : {Case{LX730_E_HID_LIBRARY, true, LX730_E_HID_LIBRARY},
                          Case{LX730_E_SETUP_ENTRY, true, LX730_E_SETUP_ENTRY},
                          Case{0, false, LX730_E_MUTEX_CREATE}}) {
        FakePlatform platform;
        platform.plugKey();
        platform.bus.setStartFailure(c.backendFailure);
        platform.exchangeLock.creatable = c.lockCreatable;
        KeyHandle handles[LX730_MAX_KEYS];
        int32_t count = 0;
        EXPECT_EQ(KeyFind(handles, &count), c.expected);
    }
}

// Ten keys yield eight handles, and their serials appear in plug order. Keys nine and ten get no
// frames, so they are skipped without being contacted.
TEST(FindKeys, RecordsOnlyTheFirstEightInEnumerationOrder) {
    FakePlatform platform;
    std::vector<std::shared_ptr<keysim::EmulatedKey>> keys;
    for (uint8_t i = 1; i <= 10; ++i)
        keys.push_back(platform.plugKey(i));
    const auto handles = findKeys();
    ASSERT_EQ(handles.size(), 8u);
    for (size_t i = 0; i < handles.size(); ++i)
        EXPECT_EQ(serialOf(handles[i]), toHex(keys[i]->state().serial)) << i;
    EXPECT_EQ(keys[8]->frameCount(), 0u);
    EXPECT_EQ(keys[9]->frameCount(), 0u);
}

// Each case changes one attribute of an otherwise usable key. A report length of 48 is rejected as
// too short and 257 as too long, while 49 is the length used elsewhere for a usable key. A skipped
// interface must get no frames.
TEST(FindKeys, SkipsInterfacesThatAreNotUsableKeys) {
    struct Case {
        const char* what;
        uint16_t vendorId;
        uint16_t productId;
        uint16_t reportLength;
    };
    const Case cases[] = {
        {"other vendor", 0x046D, LX730_PRODUCT_ID, 49},
        {"other product", LX730_VENDOR_ID, 0xC077, 49},
        {"report too short for a frame", LX730_VENDOR_ID, LX730_PRODUCT_ID, 48},
        {"report longer than the buffers", LX730_VENDOR_ID, LX730_PRODUCT_ID, 257},
    };
    for (const Case& c : cases) {
        FakePlatform platform;
        auto key = platform.plugKey();
        key->setAttributes(c.vendorId, c.productId, c.reportLength);
        KeyHandle handles[LX730_MAX_KEYS];
        int32_t count = 0;
        EXPECT_EQ(KeyFind(handles, &count), LX730_E_NO_DEVICE) << c.what;
        EXPECT_EQ(key->frameCount(), 0u) << c.what;
    }
}

// Lists one interface whose path does not fit the key table.
class LongPathBackend : public HidBackend {
  public:
    void enumerate(std::vector<HidInterfaceInfo>& out) override {
        out.push_back(
            {std::string(kDevicePathSize, 'p'), LX730_VENDOR_ID, LX730_PRODUCT_ID, 0x100, 49});
    }
    bool ownsPath(const std::string&) const override { return true; }
    std::unique_ptr<HidDevice> open(const std::string&) override {
        ++opens;
        return nullptr;
    }
    int opens = 0;
};

TEST(FindKeys, SkipsAPathThatDoesNotFitTheKeyTable) {
    testing::FakeClock clock;
    testing::FakeExchangeLock lock;
    LongPathBackend backend;
    // Built directly from the backend, lock and clock rather than through FakePlatform.
    // usePlatform(nullptr) at the end detaches it before those locals go out of scope.
    const Platform platform{{&backend}, &lock, &clock};
    usePlatform(&platform);
    KeyHandle handles[LX730_MAX_KEYS];
    int32_t count = 0;
    EXPECT_EQ(KeyFind(handles, &count), LX730_E_NO_DEVICE);
    // No open at all shows the path is rejected before the device is opened.
    EXPECT_EQ(backend.opens, 0);
    usePlatform(nullptr);
}

// The low byte of each handle is its slot index: 0 and 1 for two keys. A second search must issue
// new values even on an unchanged clock, and handles from the first search then give 21.
TEST(FindKeys, HandlesCarryTheSlotIndexAndDieWithTheNextSearch) {
    FakePlatform platform;
    platform.plugKey(1);
    platform.plugKey(2);
    const auto first = findKeys();
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[0] & 0xFF, 0);
    EXPECT_EQ(first[1] & 0xFF, 1);

    // Same tick count: the new search must still not reissue the old values.
    const auto second = findKeys();
    ASSERT_EQ(second.size(), 2u);
    EXPECT_NE(first[0], second[0]);
    char serial[33];
    EXPECT_EQ(KeyGetSerialNumber(first[0], serial), LX730_E_UNKNOWN_HANDLE);
    EXPECT_EQ(KeyGetSerialNumber(second[0], serial), 0);
}

// Handle 0 serves as an invalid handle elsewhere, so even a tick count with zero upper bits must
// yield a nonzero handle.
TEST(FindKeys, HandleZeroIsNeverIssued) {
    FakePlatform platform;
    platform.clock.now = 0x17; // tick count whose upper 24 bits are zero
    platform.plugKey();
    const auto handles = findKeys();
    ASSERT_EQ(handles.size(), 1u);
    EXPECT_NE(handles[0], 0);
}

// firstError reports the earliest recorded code. resultCode(true) gives 0 whatever was recorded. A
// failure whose first code is 0 gives LX730_E_UNKNOWN, so a failure never reads as success. After
// 1001 more codes the earliest kept code is expected to be 11, so codes 1 to 10 were dropped. The
// final clearErrors keeps this global list from leaking into other tests.
TEST(ErrorList, KeepsTheEarliestCodeAndDropsTheOldestTenWhenFull) {
    clearErrors();
    recordError(13);
    recordError(18);
    EXPECT_EQ(firstError(), 13);
    EXPECT_EQ(resultCode(false), 13);
    EXPECT_EQ(resultCode(true), 0);
    recordError(0);
    EXPECT_EQ(firstError(), 0);
    EXPECT_EQ(resultCode(false), LX730_E_UNKNOWN);

    for (int32_t code = 1; code <= 1001; ++code)
        recordError(code);
    EXPECT_EQ(firstError(), 11);
    clearErrors();
}

// mkstemp creates a unique file and fills in the XXXXXX. The descriptor is closed because the lock
// reopens the file by its path. The function throws if the file cannot be made.
std::string temporaryLockFile() {
    char pathTemplate[] = "/tmp/lx730-lock-test-XXXXXX";
    const int fd = mkstemp(pathTemplate);
    if (fd < 0)
        throw std::runtime_error("cannot create a lock file");
    close(fd);
    return pathTemplate;
}

// Emulated keys behind a real exchange lock in a file of the test's own,
// waited for on a clock on which no time passes.
class HeldLockTest : public ::testing::Test {
  protected:
    // Detaches the platform before the members it points to are destroyed, then removes the lock
    // file.
    ~HeldLockTest() override {
        usePlatform(nullptr);
        unlink(lockPath.c_str());
    }

    // The serial number goes into the first byte of the 16-byte serial and the rest stay zero, so
    // each plugged key reports a distinct serial.
    std::shared_ptr<keysim::EmulatedKey> plug(uint8_t serial) {
        auto key = std::make_shared<keysim::EmulatedKey>(
            keysim::factoryState(std::array<uint8_t, 16>{serial}, {12, 5, 3}), serial);
        bus.attach(key);
        return key;
    }

    // Declared before lock, which is built from it, and platform comes last, after every member it
    // points to; this declaration order is the initialization order.
    const std::string lockPath = temporaryLockFile();
    testing::FakeClock clock;
    testing::InstantLockWaitClock lockWaits;
    PosixExchangeLock lock{lockPath, &lockWaits};
    keysim::EmulatedHidBackend bus;
    const Platform platform{{&bus}, &lock, &clock};
};

// While another process holds the lock file, the read must fail with 27, and the key's frame count
// must not move. After the holder is killed and the clock stops timing waits out at once, the same
// handle reads the serial.
TEST_F(HeldLockTest, AnotherProcessHoldingItFailsTheOperationWith27WithoutTouchingTheKey) {
    const auto key = plug(1);
    usePlatform(&platform);
    const auto handles = findKeys();
    ASSERT_EQ(handles.size(), 1u);
    const size_t framesBefore = key->frameCount();
    testing::LockHolder holder(lockPath);
    ASSERT_TRUE(holder.holding());
    char serial[33];
    EXPECT_EQ(KeyGetSerialNumber(handles[0], serial), LX730_E_MUTEX_TIMEOUT);
    EXPECT_EQ(key->frameCount(), framesBefore);
    // Each of the five attempts waited the full 2000 ms.
    EXPECT_EQ(lockWaits.passed, 5 * std::chrono::milliseconds(2000));

    holder.kill();
    lockWaits.timeOutAtOnce = false;
    EXPECT_EQ(KeyGetSerialNumber(handles[0], serial), 0);
}

// A held lock is the cause of a search that lists no key, though its code is
// the search's 1; and it costs the search one key's tries, not every key's.
TEST_F(HeldLockTest, HeldThroughASearchOfEightKeysCostsOneKeysTriesAndIsNamed) {
    for (uint8_t serial = 1; serial <= LX730_MAX_KEYS; ++serial)
        plug(serial);
    usePlatform(&platform);
    testing::LockHolder holder(lockPath);
    ASSERT_TRUE(holder.holding());

    KeyHandle handles[LX730_MAX_KEYS];
    int32_t count = 0;
    // The search returns its own code, LX730_E_UNKNOWN, while lastOperationLockTrouble names the
    // held lock as the cause. Only one key's five 2000 ms waits pass, not eight keys' worth. Once
    // the holder is gone, all eight keys are found and the trouble reads None.
    EXPECT_EQ(KeyFind(handles, &count), LX730_E_UNKNOWN);
    EXPECT_EQ(lastOperationLockTrouble(), LockTrouble::Held);
    EXPECT_EQ(lockWaits.passed, 5 * std::chrono::milliseconds(2000));

    holder.kill();
    EXPECT_EQ(KeyFind(handles, &count), 0);
    EXPECT_EQ(count, LX730_MAX_KEYS);
    EXPECT_EQ(lastOperationLockTrouble(), LockTrouble::None);
}

// A FIFO at the lock path is not a regular file, so the search fails with LX730_E_MUTEX_CREATE and
// the trouble reads Unusable. mkdtemp gives a private folder that is removed at the end.
TEST(ExchangeLock, NoRegularFileAtItsPathIs19AndNamed) {
    char folderTemplate[] = "/tmp/lx730-lock-test-XXXXXX";
    ASSERT_NE(mkdtemp(folderTemplate), nullptr);
    const std::string path = std::string(folderTemplate) + "/exchange.lock";
    ASSERT_EQ(mkfifo(path.c_str(), 0666), 0);
    testing::FakeClock clock;
    PosixExchangeLock lock(path);
    keysim::EmulatedHidBackend bus;
    bus.attach(std::make_shared<keysim::EmulatedKey>(
        keysim::factoryState(std::array<uint8_t, 16>{}, {12, 5, 3}), 1));
    const Platform platform{{&bus}, &lock, &clock};
    usePlatform(&platform);

    KeyHandle handles[LX730_MAX_KEYS];
    int32_t count = 0;
    EXPECT_EQ(KeyFind(handles, &count), LX730_E_MUTEX_CREATE);
    EXPECT_EQ(lastOperationLockTrouble(), LockTrouble::Unusable);
    usePlatform(nullptr);
    unlink(path.c_str());
    rmdir(folderTemplate);
}

} // namespace
} // namespace lx730
