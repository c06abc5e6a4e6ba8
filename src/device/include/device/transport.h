// The lowest layer of the key library: the table of found keys, feature-report
// exchange with one key, the cross-process exchange lock and the error list
// from which every public operation takes its result code.
//
// Internal steps return an enum of how they ended and record the cause of a
// failure in the error list; a succeeding step clears the list.
#pragma once

#include "device/exchange_lock_trouble.h"
#include "device/platform.h"
#include "lx730/lx730.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>

namespace lx730 {

inline constexpr int kMaxKeys = 8;
inline constexpr size_t kReportBufferSize = 256;
inline constexpr size_t kDevicePathSize = 256;
inline constexpr uint32_t kExchangeLockTimeoutMs = 2000;

// Per-key protocol state, parallel to the key table. Enumeration clears it and
// writes the handles; the protocol layer owns the other fields.
struct KeyStateEntry {
    KeyHandle handle = 0;
    std::array<uint8_t, 4> channelKey{};
    uint8_t loginStatus = 0;
};

namespace login {
inline constexpr uint8_t kNotOpened = 0;
inline constexpr uint8_t kOpened = 1;
inline constexpr uint8_t kLoggedIn = 4;
} // namespace login

// Held around every public operation and every change of platform, so that
// the library-global state below is touched by one thread at a time.
[[nodiscard]] std::mutex& libraryMutex();

// Error list.
void recordError(int32_t code);
void clearErrors();
[[nodiscard]] int32_t firstError();
// What a public operation returns for the outcome of its implementation.
[[nodiscard]] int32_t resultCode(bool succeeded);

enum class Search { Found, NoneFound /* 20 recorded */, StartFailed };
enum class SlotOpening { Opened, IndexOutOfRange, NeverFound, OpenFailed };
enum class FrameExchange { Done, SendFailed, ReceiveFailed };

// Restarts the library and records the keys with the given ids.
[[nodiscard]] Search findKeys(uint16_t vendorId, uint16_t productId, KeyHandle handles[kMaxKeys],
                              int32_t* count);
[[nodiscard]] int keyCount();
// Interfaces with these ids attached now, however many; -1 before any search.
[[nodiscard]] int attachedKeyCount(uint16_t vendorId, uint16_t productId);
// Slot index of a handle of the last enumeration, or -1.
[[nodiscard]] int lookUpHandle(KeyHandle handle);
[[nodiscard]] KeyStateEntry& keyState(int index);

[[nodiscard]] SlotOpening openSlot(int index);
// Whether the slot was open.
bool closeSlot(int index);
// Writes length bytes of request and reads length bytes of answer.
[[nodiscard]] FrameExchange exchange(int index, const uint8_t* request, uint8_t* answer,
                                     uint32_t delayMs, size_t length);

// Whether the lock is owned; a lock not owned is remembered as the operation's lock trouble.
[[nodiscard]] bool lockExchange(uint32_t timeoutMs);
void unlockExchange();
// What lastOperationLockTrouble() reports; a public operation starts with none.
[[nodiscard]] LockTrouble lockTrouble();
void forgetLockTrouble();

[[nodiscard]] Clock& libraryClock();

} // namespace lx730
