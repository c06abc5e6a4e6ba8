// Command frames over the feature-report exchange: checks, retries, the
// per-key channel key and the host's record of the management login.
#pragma once

#include "device/frame.h"
#include "lx730/lx730.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace lx730 {

// What the channel functions below return; every failure has recorded its
// code in the error list.
namespace step {
inline constexpr int kOk = 0;
inline constexpr int kUnknownHandle = 1;
inline constexpr int kNotOpened = 2; // the key could not be opened
inline constexpr int kFailed = 3;    // no valid answer, or the command does not fit a frame
} // namespace step

inline constexpr int kAttemptsPerCommand = 5;
inline constexpr uint32_t kRetryPauseMs = 100;

// Fetches a fresh channel key (command 0xF0), opening the key first if needed.
[[nodiscard]] int openChannel(KeyHandle handle);
// Opens the key if needed and keeps the channel key of its last Open channel,
// the search's included: no frame.
[[nodiscard]] int reuseLastChannel(KeyHandle handle);

// The two below send fields (their marker set here) and copy the answer's
// first answer.size() data bytes to answer; data and answer hold at most
// kFrameDataMax bytes. True when the key carried the command out; otherwise
// the cause is recorded in the error list.

// A command under the fixed frame key, opening the key first if needed.
[[nodiscard]] bool fixedKeyCommand(KeyHandle handle, RequestFields fields,
                                   std::span<uint8_t> answer = {});
// A command under the key's current channel key. A status error from the key
// ends it at once; other failures are retried.
[[nodiscard]] bool channelCommand(KeyHandle handle, RequestFields fields,
                                  std::span<uint8_t> answer = {});

// The status byte, or 0 (with 21 recorded) for an unknown handle.
[[nodiscard]] uint8_t loginStatusOf(KeyHandle handle);
void setLoginStatus(KeyHandle handle, uint8_t status);

// The result code of each error status byte the key is known to answer with.
struct DeviceStatusCode {
    uint8_t status;
    int32_t code;
};
inline constexpr std::array<DeviceStatusCode, 16> kDeviceStatusCodes{{
    {0x01, 75}, {0x02, 76}, {0x03, 77}, {0x04, 78}, {0x05, 79}, {0x06, 80},
    {0x07, 81}, {0x08, 82}, {0x09, 83}, {0x0A, 84}, {0x0D, 85}, {0x80, 70},
    {0x81, 71}, {0x84, 72}, {0x85, 73}, {0x90, 74},
}};
// Any other status byte but 0xAA.
inline constexpr int32_t kOtherDeviceStatusCode = LX730_E_STATUS_LAST;

// Records the result code for a status byte other than 0xAA.
void mapDeviceStatus(uint8_t status);

} // namespace lx730
