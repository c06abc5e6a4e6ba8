// The 48-byte command frame, shared by host and key.
//
// Byte   Request                                   Answer
// 0      marker: 0x80 fixed-key, 0x81 channel       echo of request byte 0
// 1      command code                               echo of request byte 1
// 2      parameter (byte count for zone commands)   status: 0xAA success
// 3-4    16-bit address, high byte first            not checked
// 5-6    nonce (fill bytes)                         echo of request bytes 5-6
// 7-46   command data, at most 40 bytes             answer data
// 47     checksum: NOT of the XOR of bytes 0-46     checksum
//
// Bytes 1-47 travel scrambled under a 4-byte frame key; byte 0 stays plain.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace lx730 {

inline constexpr size_t kFrameSize = 48;
inline constexpr size_t kFrameDataOffset = 7;
inline constexpr size_t kFrameDataMax = 40;
inline constexpr size_t kFrameChecksumIndex = 47;

inline constexpr uint8_t kMarkerFixedKey = 0x80;
inline constexpr uint8_t kMarkerChannel = 0x81;
inline constexpr uint8_t kStatusSuccess = 0xAA;

using Frame = std::array<uint8_t, kFrameSize>;
using FrameKey = std::array<uint8_t, 4>;

inline constexpr FrameKey kFixedFrameKey{0x5A, 0xC3, 0x1E, 0x96};

namespace command {
inline constexpr uint8_t kChannelKey = 0xF0;
inline constexpr uint8_t kReadDeviceType = 0x75;
inline constexpr uint8_t kReadIdCode = 0x76;
inline constexpr uint8_t kWriteIdCode = 0x66;
inline constexpr uint8_t kReadSerial = 0x73;
inline constexpr uint8_t kReadInfo = 0x91;
inline constexpr uint8_t kLogin = 0x84;
inline constexpr uint8_t kSetManagementDigest = 0x64;
inline constexpr uint8_t kSetManagementDigest2 = 0x6B;
inline constexpr uint8_t kSetLoginDigest = 0x60;
inline constexpr uint8_t kReadZone[3] = {0x77, 0x7D, 0x7E};
inline constexpr uint8_t kWriteZone[3] = {0x67, 0x6D, 0x6E};
inline constexpr uint8_t kWriteTdesKey = 0x6C;
inline constexpr uint8_t kReadTdesKey = 0x7C;
inline constexpr uint8_t kLogout = 0x92;
} // namespace command

inline constexpr uint8_t kDeviceTypeLx730 = 0x53;
// The answer to command::kReadSerial: 16 bytes of serial, the production date
// (year - 2000, month, day), then zeros.
inline constexpr size_t kSerialAnswerSize = 24;

[[nodiscard]] uint8_t frameChecksum(const Frame& frame);
void scrambleFrame(Frame& frame, const FrameKey& key);
void unscrambleFrame(Frame& frame, const FrameKey& key);

struct RequestFields {
    uint8_t marker = kMarkerChannel;
    uint8_t command = 0;
    uint8_t parameter = 0;
    std::optional<uint16_t> address{};
    std::span<const uint8_t> data{}; // at most kFrameDataMax bytes
};

// A plain request: the fields over the fill, which the bytes they leave unset keep.
[[nodiscard]] Frame requestFrame(const Frame& fill, const RequestFields& fields);
// The request as it goes on the wire: checksum in byte 47, bytes 1-47 scrambled.
[[nodiscard]] Frame wireFrame(const Frame& request, const FrameKey& key);

} // namespace lx730
