/*
 * Shared pieces of a socket bus. The bus directory is located from the environment, and messages
 * are framed as a code byte followed by a 16-bit little-endian payload length and the payload.
 * Interface attributes and get requests travel as fixed-size little-endian records. Unix stream
 * sockets are connected to, given time-outs, and read or written to the last byte.
 */
#include "device/vbus.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace lx730::vbus {

namespace {

// Low byte first: 0x1234 is stored as 34 12.
void putLittleEndian(uint8_t* out, uint16_t value) {
    out[0] = static_cast<uint8_t>(value);
    out[1] = static_cast<uint8_t>(value >> 8);
}

uint16_t littleEndianAt(const uint8_t* in) {
    return static_cast<uint16_t>(in[0] | in[1] << 8);
}

bool isSetAndNotEmpty(const char* value) {
    return value != nullptr && value[0] != '\0';
}

} // namespace

std::string busDirectory(const EnvironmentLookup& lookUp) {
    // LX730_VBUS_DIR wins, then a subdirectory of XDG_RUNTIME_DIR, then a per-user directory under
    // /tmp.
    if (const char* configured = lookUp("LX730_VBUS_DIR"); isSetAndNotEmpty(configured))
        return configured;
    // An empty XDG variable counts as unset, as the XDG base directory rules have it.
    if (const char* runtime = lookUp("XDG_RUNTIME_DIR"); isSetAndNotEmpty(runtime))
        return std::string(runtime) + "/lx730-vbus";
    return "/tmp/lx730-vbus-" + std::to_string(getuid());
}

Bytes encodeMessage(uint8_t code, std::span<const uint8_t> payload) {
    Bytes message;
    appendMessage(message, code, payload);
    return message;
}

// Code 5 with a 3-byte payload appends 05 03 00 and the payload; the length is cast to 16 bits, so
// a payload must not exceed 65535 bytes.
void appendMessage(Bytes& out, uint8_t code, std::span<const uint8_t> payload) {
    uint8_t header[kHeaderSize] = {code};
    putLittleEndian(&header[1], static_cast<uint16_t>(payload.size()));
    out.insert(out.end(), std::begin(header), std::end(header));
    out.insert(out.end(), payload.begin(), payload.end());
}

Header decodeHeader(std::span<const uint8_t, kHeaderSize> bytes) {
    return {bytes[0], littleEndianAt(&bytes[1])};
}

// Four 16-bit fields at offsets 0, 2, 4 and 6; any further bytes of the record stay zero.
std::array<uint8_t, kAttributesSize> encodeAttributes(const HidInterfaceInfo& info) {
    std::array<uint8_t, kAttributesSize> bytes{};
    putLittleEndian(&bytes[0], info.vendorId);
    putLittleEndian(&bytes[2], info.productId);
    putLittleEndian(&bytes[4], info.versionNumber);
    putLittleEndian(&bytes[6], info.featureReportLength);
    return bytes;
}

// Only these four fields are filled; the other fields of the result keep their defaults.
HidInterfaceInfo decodeAttributes(std::span<const uint8_t, kAttributesSize> bytes) {
    HidInterfaceInfo info;
    info.vendorId = littleEndianAt(&bytes[0]);
    info.productId = littleEndianAt(&bytes[2]);
    info.versionNumber = littleEndianAt(&bytes[4]);
    info.featureReportLength = littleEndianAt(&bytes[6]);
    return info;
}

// Report ID in byte 0, length at bytes 1 and 2.
std::array<uint8_t, kGetRequestSize> encodeGetRequest(const GetRequest& request) {
    std::array<uint8_t, kGetRequestSize> bytes{request.reportId};
    putLittleEndian(&bytes[1], request.length);
    return bytes;
}

GetRequest decodeGetRequest(std::span<const uint8_t, kGetRequestSize> bytes) {
    return {bytes[0], littleEndianAt(&bytes[1])};
}

std::optional<sockaddr_un> socketAddress(const std::string& path) {
    sockaddr_un address{};
    // sun_path needs room for the terminating zero.
    if (path.empty() || path.size() >= sizeof address.sun_path)
        return std::nullopt;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return address;
}

UniqueFd connectSocket(const std::string& path) {
    const std::optional<sockaddr_un> address = socketAddress(path);
    if (!address) {
        // Set for the empty path too, so callers find errno set on every refused path.
        errno = ENAMETOOLONG;
        return {};
    }
    // A blocking connect would wait for as long as the server's queue stays full.
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd.valid())
        return {};
    // With a full listen queue, the non-blocking connect fails at once rather than waiting.
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0)
        return {};
    // Calls wait on the time-outs of setTimeouts from here on.
    const int flags = ::fcntl(fd.get(), F_GETFL);
    if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0)
        return {};
    return fd;
}

namespace {

bool setTimeout(int fd, int option, uint32_t timeoutMs) {
    // 2500 ms becomes 2 s and 500000 µs; 0 gives the socket no time-out, so calls block.
    const timeval timeout{static_cast<time_t>(timeoutMs / 1000),
                          static_cast<suseconds_t>(timeoutMs % 1000 * 1000)};
    return setsockopt(fd, SOL_SOCKET, option, &timeout, sizeof timeout) == 0;
}

} // namespace

bool setReceiveTimeout(int fd, uint32_t timeoutMs) {
    return setTimeout(fd, SO_RCVTIMEO, timeoutMs);
}

bool setTimeouts(int fd, uint32_t timeoutMs) {
    return setTimeout(fd, SO_RCVTIMEO, timeoutMs) && setTimeout(fd, SO_SNDTIMEO, timeoutMs);
}

bool sendAll(int fd, std::span<const uint8_t> bytes) {
    while (!bytes.empty()) {
        // MSG_NOSIGNAL turns a closed peer into an EPIPE failure instead of SIGPIPE.
        const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        // A time-out or error returns false, leaving an unknown part already sent.
        if (sent <= 0)
            return false;
        bytes = bytes.subspan(static_cast<size_t>(sent));
    }
    return true;
}

bool receiveAll(int fd, std::span<uint8_t> bytes) {
    while (!bytes.empty()) {
        const ssize_t received = ::recv(fd, bytes.data(), bytes.size(), 0);
        if (received < 0 && errno == EINTR)
            continue;
        // 0 means the peer closed; bytes already received are lost to the caller.
        if (received <= 0)
            return false;
        bytes = bytes.subspan(static_cast<size_t>(received));
    }
    return true;
}

} // namespace lx730::vbus
