/*
 * Manages the keys found on a HID platform through one process-wide Library record: the key slots,
 * the per-key handles, the report buffers, the platform pointers and a bounded stack of error
 * codes. findKeys restarts the platform, records up to kMaxKeys matching interfaces and hands out
 * handles. openSlot turns a found slot into an open device, and exchange then writes one feature
 * report and reads one back, either in one round trip or with a sleep between. Failing steps push
 * codes onto the error stack, whose oldest entry resultCode reports, and successful steps clear
 * it.
 */
#include "device/transport.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace lx730 {

namespace {

// Capacity of the error stack; when it is full, recordError shifts out the oldest
// kErrorsDroppedWhenFull codes before pushing.
constexpr int kMaxErrors = 1000;
constexpr int kErrorsDroppedWhenFull = 10;
// Report ID plus one 48-byte frame, up to what the report buffers hold.
constexpr uint16_t kMinFeatureReportLength = 49;
// reportOf writes the payload one byte past the report ID, so a feature report longer than the
// buffers would be read or written past their end.
constexpr uint16_t kMaxFeatureReportLength = kReportBufferSize;

// Empty after zeroKeyTable, Found after enumeration, Open after openSlot, Closed after closeSlot;
// openSlot refuses only Empty, so Found and Closed slots reopen from their stored path.
enum class SlotState : uint8_t { Empty = 0, Found = 1, Open = 2, Closed = 3 };

struct KeySlot {
    // Zero-terminated; usableKeyInterface keeps the path shorter than the array.
    char devicePath[kDevicePathSize] = {};
    uint16_t featureReportLength = 0;
    // Owned device, set only while the slot is Open.
    std::unique_ptr<HidDevice> device;
    SlotState state = SlotState::Empty;
};

// All library state, one static instance reached through lib(). startedPlatform is non-null only
// between a successful startLibrary and the next stopLibrary; chosenPlatform is null until
// usePlatform picks one.
struct Library {
    std::array<KeySlot, kMaxKeys> slots;
    int keyCount = 0;
    std::array<KeyStateEntry, kMaxKeys> keyStates;
    std::array<uint8_t, kReportBufferSize> sendBuffer{};
    std::array<uint8_t, kReportBufferSize> receiveBuffer{};
    const Platform* chosenPlatform = nullptr;
    const Platform* startedPlatform = nullptr;
    bool handleIssued = false;
    // Upper part of the last handles issued, compared by nextHandleBase.
    uint32_t lastHandleBase = 0;
    // Codes in [0, errorCount) in the order recorded, zeros after them, so errors[0] is the oldest
    // code or 0 when none.
    std::array<int32_t, kMaxErrors> errors{};
    int errorCount = 0;
    // Stays set until forgetLockTrouble, across later successful calls.
    LockTrouble lockTrouble = LockTrouble::None;
};

Library& lib() {
    static Library library;
    return library;
}

void zeroKeyTable() {
    for (KeySlot& slot : lib().slots)
        slot = KeySlot{};
    lib().keyCount = 0;
}

void zeroKeyStates() {
    lib().keyStates.fill(KeyStateEntry{});
}

// Does nothing when no platform is started. Open devices are released, then the table and key
// states are wiped, so handles from the last search no longer resolve.
void stopLibrary() {
    Library& l = lib();
    if (!l.startedPlatform)
        return;
    l.startedPlatform->exchangeLock->destroy();
    for (int i = 0; i < kMaxKeys; ++i)
        closeSlot(i);
    zeroKeyTable();
    zeroKeyStates();
    l.startedPlatform = nullptr;
}

// Key states are wiped before anything can fail, so a failed start leaves no handle resolvable.
// startedPlatform is set last, once the lock exists and every backend has started.
bool startLibrary() {
    const Platform& platform = currentPlatform();
    zeroKeyStates();
    if (!platform.exchangeLock->create()) {
        lib().lockTrouble = LockTrouble::Unusable;
        recordError(LX730_E_MUTEX_CREATE);
        return false;
    }
    zeroKeyTable();
    for (HidBackend* backend : platform.backends) {
        if (const int code = backend->start(); code != 0) {
            recordError(code);
            platform.exchangeLock->destroy();
            return false;
        }
    }
    // Codes recorded before this start belong to no failure of it.
    clearErrors();
    lib().startedPlatform = &platform;
    return true;
}

// The first started backend whose ownsPath accepts the path opens it; null when none claims it or
// the open fails.
std::unique_ptr<HidDevice> openPath(const char* path) {
    for (HidBackend* backend : lib().startedPlatform->backends)
        if (backend->ownsPath(path))
            return backend->open(path);
    return nullptr;
}

bool usableKeyInterface(const HidInterfaceInfo& info, uint16_t vendorId, uint16_t productId) {
    // A path or report that does not fit the fixed buffers is not ours to touch.
    return info.vendorId == vendorId && info.productId == productId &&
           info.path.size() < kDevicePathSize &&
           info.featureReportLength >= kMinFeatureReportLength &&
           info.featureReportLength <= kMaxFeatureReportLength;
}

// Stops at the 8th key recorded, so that keys past it are never reached.
int enumerateKeys(uint16_t vendorId, uint16_t productId) {
    // Number of slots filled so far, and so the index of the next slot to fill.
    int found = 0;
    // Returns whether enumeration should go on: a skipped interface keeps it going, and filling
    // the last slot stops it. The trial open's device is a temporary, released at the end of the
    // condition; interfaces with openChecked set skip that open.
    const auto record = [&](const HidInterfaceInfo& info) {
        // Interfaces that cannot be opened for read and write are someone else's.
        if (!usableKeyInterface(info, vendorId, productId) ||
            (!info.openChecked && !openPath(info.path.c_str())))
            return true;
        KeySlot& slot = lib().slots[found];
        // Copies the terminating zero as well, which fits because of the size check in
        // usableKeyInterface.
        std::memcpy(slot.devicePath, info.path.c_str(), info.path.size() + 1);
        slot.featureReportLength = info.featureReportLength;
        slot.state = SlotState::Found;
        return ++found < kMaxKeys;
    };
    for (HidBackend* backend : lib().startedPlatform->backends) {
        // A backend that filled the table ends the search, so later backends are not asked.
        if (found == kMaxKeys)
            break;
        backend->enumerateUntil(record);
    }
    return found;
}

// Handles carry the tick count with the slot index in the low byte. Two searches
// within one 256 ms window would reissue the same values, so an old handle could
// silently address whatever key now sits in its slot: each search moves on.
uint32_t nextHandleBase() {
    Library& l = lib();
    // Rounds the tick count down to a multiple of 256, leaving the low byte for the slot index:
    // tick 0x12345 gives 0x12300. If the last base was also 0x12300, the difference is 0 and the
    // base moves to 0x12400. The signed difference keeps a tick counter that wraps from 0xFFFFFF00
    // to 0x00000100 counting as later.
    uint32_t base = libraryClock().tickCount() & ~0xFFu;
    if (l.handleIssued && static_cast<int32_t>(base - l.lastHandleBase) <= 0)
        base = l.lastHandleBase + 0x100;
    // A base of 0, which the step above can reach after a wrap, is skipped, so a handle's upper
    // part is never zero.
    if (base == 0)
        base = 0x100;
    l.lastHandleBase = base;
    l.handleIssued = true;
    return base;
}

bool slotIndexValid(int index) {
    return index >= 0 && index < kMaxKeys;
}

// The slot of an exchange, or null with the code recorded.
KeySlot* openSlotFor(int index, int32_t indexCode, int32_t notOpenCode) {
    if (!slotIndexValid(index)) {
        recordError(indexCode);
        return nullptr;
    }
    KeySlot& slot = lib().slots[index];
    if (slot.state != SlotState::Open) {
        recordError(notOpenCode);
        return nullptr;
    }
    return &slot;
}

// Zeroes the whole buffer, leaving byte 0 as report ID 0 and padding a short payload; null bytes
// give an all-zero buffer to read into. length must leave room for the report ID.
uint8_t* reportOf(std::array<uint8_t, kReportBufferSize>& buffer, const uint8_t* bytes,
                  size_t length) {
    buffer.fill(0);
    if (bytes)
        std::memcpy(buffer.data() + 1, bytes, length);
    return buffer.data();
}

bool send(int index, const uint8_t* bytes, size_t length) {
    KeySlot* slot = openSlotFor(index, LX730_E_SEND_INDEX, LX730_E_SEND_NOT_OPEN);
    if (!slot)
        return false;
    // The device is handed featureReportLength bytes whatever length the caller passed; the zero
    // padding makes up the rest.
    if (!slot->device->setFeature(reportOf(lib().sendBuffer, bytes, length),
                                  slot->featureReportLength)) {
        recordError(LX730_E_SET_FEATURE);
        return false;
    }
    clearErrors();
    return true;
}

// Copies length bytes from just past the report ID into bytes.
bool receive(int index, uint8_t* bytes, size_t length) {
    KeySlot* slot = openSlotFor(index, LX730_E_RECEIVE_INDEX, LX730_E_RECEIVE_NOT_OPEN);
    if (!slot)
        return false;
    auto& buffer = lib().receiveBuffer;
    if (!slot->device->getFeature(reportOf(buffer, nullptr, 0), slot->featureReportLength)) {
        recordError(LX730_E_GET_FEATURE);
        return false;
    }
    std::memcpy(bytes, buffer.data() + 1, length);
    clearErrors();
    return true;
}

// Send and receive without a pause between them, in one round trip where the
// backend can; the codes recorded are those of send and receive.
FrameExchange exchangeAtOnce(int index, const uint8_t* request, uint8_t* answer, size_t length) {
    // The specific code is pushed before LX730_E_EXCHANGE_SEND, so resultCode reports the specific
    // one.
    KeySlot* slot = openSlotFor(index, LX730_E_SEND_INDEX, LX730_E_SEND_NOT_OPEN);
    if (!slot) {
        recordError(LX730_E_EXCHANGE_SEND);
        return FrameExchange::SendFailed;
    }
    auto& received = lib().receiveBuffer;
    switch (slot->device->exchangeFeature(reportOf(lib().sendBuffer, request, length),
                                          reportOf(received, nullptr, 0),
                                          slot->featureReportLength)) {
    case FeatureExchange::SetFailed:
        recordError(LX730_E_SET_FEATURE);
        recordError(LX730_E_EXCHANGE_SEND);
        return FrameExchange::SendFailed;
    case FeatureExchange::GetFailed:
        recordError(LX730_E_GET_FEATURE);
        recordError(LX730_E_EXCHANGE_RECEIVE);
        return FrameExchange::ReceiveFailed;
    case FeatureExchange::Done:
        break;
    }
    std::memcpy(answer, received.data() + 1, length);
    clearErrors();
    return FrameExchange::Done;
}

} // namespace

// Function-local static, built on first use; usePlatform and lastOperationLockTrouble take it
// themselves.
std::mutex& libraryMutex() {
    static std::mutex mutex;
    return mutex;
}

void usePlatform(const Platform* platform) {
    const std::scoped_lock lock(libraryMutex());
    // Stop first, so that nothing of the previous platform is used after it is gone.
    stopLibrary();
    // A null platform sends currentPlatform back to defaultPlatform.
    lib().chosenPlatform = platform;
}

const Platform& currentPlatform() {
    return lib().chosenPlatform ? *lib().chosenPlatform : defaultPlatform();
}

// The started platform's clock, or the chosen or default one before any start.
Clock& libraryClock() {
    const Platform* platform = lib().startedPlatform;
    return *(platform ? platform : &currentPlatform())->clock;
}

void recordError(int32_t code) {
    // A code of 0 means success and empties the stack.
    if (code == 0) {
        clearErrors();
        return;
    }
    Library& l = lib();
    // At 1000 codes, entries 10 to 999 move down to 0 to 989, the last ten are zeroed and the
    // count drops to 990; the new code then lands at index 990.
    if (l.errorCount == kMaxErrors) {
        std::copy(l.errors.begin() + kErrorsDroppedWhenFull, l.errors.end(), l.errors.begin());
        std::fill(l.errors.end() - kErrorsDroppedWhenFull, l.errors.end(), 0);
        l.errorCount -= kErrorsDroppedWhenFull;
    }
    l.errors[l.errorCount++] = code;
}

void clearErrors() {
    Library& l = lib();
    if (l.errorCount == 0)
        return;
    l.errors.fill(0);
    l.errorCount = 0;
}

int32_t firstError() {
    return lib().errors[0];
}

int32_t resultCode(bool succeeded) {
    if (succeeded)
        return 0;
    const int32_t first = firstError();
    // A failure that recorded nothing still gives a nonzero result.
    return first != 0 ? first : LX730_E_UNKNOWN;
}

Search findKeys(uint16_t vendorId, uint16_t productId, KeyHandle handles[kMaxKeys],
                int32_t* count) {
    // Each search restarts the platform, so devices opened for an earlier search are released.
    stopLibrary();
    if (!startLibrary())
        return Search::StartFailed;
    Library& l = lib();
    l.keyCount = enumerateKeys(vendorId, productId);
    if (l.keyCount == 0) {
        recordError(LX730_E_NO_DEVICE);
        return Search::NoneFound;
    }
    *count = l.keyCount;
    const uint32_t base = nextHandleBase();
    for (int i = 0; i < l.keyCount; ++i) {
        // Base 0x12400 and slot 2 give handle 0x12402.
        const auto handle = static_cast<KeyHandle>(base | static_cast<uint32_t>(i));
        l.keyStates[i].handle = handle;
        handles[i] = handle;
    }
    clearErrors();
    return Search::Found;
}

int keyCount() {
    return lib().keyCount;
}

// A whole enumeration, unlike the search's, which stops at the table's 8.
int attachedKeyCount(uint16_t vendorId, uint16_t productId) {
    const Platform* platform = lib().startedPlatform;
    if (!platform)
        return -1;
    std::vector<HidInterfaceInfo> interfaces;
    for (HidBackend* backend : platform->backends)
        backend->enumerate(interfaces);
    return static_cast<int>(
        std::count_if(interfaces.begin(), interfaces.end(), [&](const HidInterfaceInfo& info) {
            return usableKeyInterface(info, vendorId, productId);
        }));
}

// Searches only the slots of the last search; -1 when the handle is not among them.
int lookUpHandle(KeyHandle handle) {
    const Library& l = lib();
    for (int i = 0; i < l.keyCount; ++i)
        if (l.keyStates[i].handle == handle)
            return i;
    return -1;
}

// The index must lie in [0, kMaxKeys); it is not checked here.
KeyStateEntry& keyState(int index) {
    return lib().keyStates[index];
}

SlotOpening openSlot(int index) {
    if (!slotIndexValid(index)) {
        recordError(LX730_E_OPEN_INDEX);
        return SlotOpening::IndexOutOfRange;
    }
    // A slot already open is released first, so reopening gives a fresh device.
    closeSlot(index);
    KeySlot& slot = lib().slots[index];
    if (slot.state == SlotState::Empty) {
        recordError(LX730_E_OPEN_NOT_FOUND);
        return SlotOpening::NeverFound;
    }
    slot.device = openPath(slot.devicePath);
    if (!slot.device) {
        recordError(LX730_E_OPEN_PATH);
        return SlotOpening::OpenFailed;
    }
    slot.state = SlotState::Open;
    clearErrors();
    return SlotOpening::Opened;
}

bool closeSlot(int index) {
    // The index must be in range; it is not checked here. Returns false when the slot was not
    // open.
    KeySlot& slot = lib().slots[index];
    if (slot.state != SlotState::Open)
        return false;
    slot.device.reset();
    slot.state = SlotState::Closed;
    clearErrors();
    return true;
}

FrameExchange exchange(int index, const uint8_t* request, uint8_t* answer, uint32_t delayMs,
                       size_t length) {
    // A delay of 0 leaves the pause and the choice of round trip to the backend.
    if (delayMs == 0)
        return exchangeAtOnce(index, request, answer, length);
    if (!send(index, request, length)) {
        recordError(LX730_E_EXCHANGE_SEND);
        return FrameExchange::SendFailed;
    }
    libraryClock().sleep(delayMs);
    // On failure the code of receive is followed by LX730_E_EXCHANGE_RECEIVE, as with send above.
    if (!receive(index, answer, length)) {
        recordError(LX730_E_EXCHANGE_RECEIVE);
        return FrameExchange::ReceiveFailed;
    }
    clearErrors();
    return FrameExchange::Done;
}

bool lockExchange(uint32_t timeoutMs) {
    const Platform* platform = lib().startedPlatform;
    // Without a started platform there is no lock, and lockTrouble is left as it was.
    if (!platform)
        return false;
    if (platform->exchangeLock->lock(timeoutMs))
        return true;
    // Only a lock not obtained within timeoutMs marks Held.
    lib().lockTrouble = LockTrouble::Held;
    return false;
}

void unlockExchange() {
    if (const Platform* platform = lib().startedPlatform)
        platform->exchangeLock->unlock();
}

LockTrouble lockTrouble() {
    return lib().lockTrouble;
}

void forgetLockTrouble() {
    lib().lockTrouble = LockTrouble::None;
}

LockTrouble lastOperationLockTrouble() {
    const std::scoped_lock lock(libraryMutex());
    return lockTrouble();
}

} // namespace lx730
