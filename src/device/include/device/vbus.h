// The virtual key bus: emulated keys attached as Unix stream sockets in one
// directory, and the messages spoken on them. The library's client backend and
// the key simulator that serves the keys both build on this file.
//
// A request is op (1 byte), length (2 bytes), payload; a reply is status
// (1 byte, 0 ok), length (2 bytes), payload. Integers are little-endian.
#pragma once

#include "base/unique_fd.h"
#include "base/user_folders.h"
#include "device/platform.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <sys/un.h>

namespace lx730::vbus {

inline constexpr char kDevicePathPrefix[] = "vbus:";
inline constexpr char kSocketSuffix[] = ".sock";

// LX730_VBUS_DIR when set and not empty, else $XDG_RUNTIME_DIR/lx730-vbus,
// else /tmp/lx730-vbus-<uid>.
[[nodiscard]] std::string busDirectory(const EnvironmentLookup& lookUp = processEnvironment);

namespace op {
inline constexpr uint8_t kAttributes = 'I';
inline constexpr uint8_t kSetFeature = 'S';
inline constexpr uint8_t kGetFeature = 'G';
} // namespace op

inline constexpr uint8_t kStatusOk = 0;
inline constexpr uint8_t kStatusFailed = 1;

inline constexpr size_t kHeaderSize = 3;
inline constexpr size_t kMaxPayloadSize = UINT16_MAX;
inline constexpr size_t kAttributesSize = 8;
inline constexpr size_t kGetRequestSize = 3;

using Bytes = std::vector<uint8_t>;

// code: the op of a request or the status of a reply.
struct Header {
    uint8_t code = 0;
    uint16_t length = 0;
};

// Header and payload; the payload must fit kMaxPayloadSize.
[[nodiscard]] Bytes encodeMessage(uint8_t code, std::span<const uint8_t> payload);
// The same, appended to out, so that several messages go in one write.
void appendMessage(Bytes& out, uint8_t code, std::span<const uint8_t> payload);
[[nodiscard]] Header decodeHeader(std::span<const uint8_t, kHeaderSize> bytes);

// The ids and the feature report length; the path does not travel.
[[nodiscard]] std::array<uint8_t, kAttributesSize> encodeAttributes(const HidInterfaceInfo& info);
[[nodiscard]] HidInterfaceInfo decodeAttributes(std::span<const uint8_t, kAttributesSize> bytes);

// What a get-feature call asks for: the report ID and the whole report's length.
struct GetRequest {
    uint8_t reportId = 0;
    uint16_t length = 0;
};
[[nodiscard]] std::array<uint8_t, kGetRequestSize> encodeGetRequest(const GetRequest& request);
[[nodiscard]] GetRequest decodeGetRequest(std::span<const uint8_t, kGetRequestSize> bytes);

// Nothing when the path does not fit a socket address.
[[nodiscard]] std::optional<sockaddr_un> socketAddress(const std::string& path);
// A connected stream socket, or an invalid one (errno says why). Never waits:
// a server whose queue of connections is full refuses with EAGAIN.
[[nodiscard]] UniqueFd connectSocket(const std::string& path);
// Makes a receive that waits longer than that fail with EAGAIN.
[[nodiscard]] bool setReceiveTimeout(int fd, uint32_t timeoutMs);
// The same for receiving and for sending.
[[nodiscard]] bool setTimeouts(int fd, uint32_t timeoutMs);
// Whole buffers or failure: a closed or reset connection, or a time-out, fails.
// Sending never raises SIGPIPE.
[[nodiscard]] bool sendAll(int fd, std::span<const uint8_t> bytes);
[[nodiscard]] bool receiveAll(int fd, std::span<uint8_t> bytes);

} // namespace lx730::vbus
