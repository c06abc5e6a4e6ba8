#include "device/hid_vbus.h"

#include "device/private_files.h"
#include "device/vbus.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <set>
#include <span>
#include <string>

#include <sys/stat.h>

namespace lx730 {

namespace {

using vbus::UniqueFd;

enum class CallOutcome { Answered, Refused, TimedOut, Broken };

UniqueFd connectToKey(const std::string& socketPath, uint32_t receiveTimeoutMs) {
    UniqueFd fd = vbus::connectSocket(socketPath);
    if (!fd.valid() || !vbus::setReceiveTimeout(fd.get(), receiveTimeoutMs))
        return {};
    return fd;
}

CallOutcome failedReceive() {
    return errno == EAGAIN || errno == EWOULDBLOCK ? CallOutcome::TimedOut : CallOutcome::Broken;
}

// One request and its reply; the answer is filled only by an ok reply of exactly its size.
CallOutcome callKey(int fd, uint8_t op, std::span<const uint8_t> payload,
                    std::span<uint8_t> answer) {
    if (!vbus::sendAll(fd, vbus::encodeMessage(op, payload)))
        return CallOutcome::Broken;
    std::array<uint8_t, vbus::kHeaderSize> headerBytes{};
    if (!vbus::receiveAll(fd, headerBytes))
        return failedReceive();
    const vbus::Header header = vbus::decodeHeader(headerBytes);
    vbus::Bytes reply(header.length);
    if (!vbus::receiveAll(fd, reply))
        return failedReceive();
    if (header.code != vbus::kStatusOk || reply.size() != answer.size())
        return CallOutcome::Refused;
    std::copy(reply.begin(), reply.end(), answer.begin());
    return CallOutcome::Answered;
}

// A closed or reset connection means the key has gone, and every later call
// fails. After a time-out an answer may still be on its way, so the connection
// is dropped; the key is still there, so the next call connects again.
class VbusDevice : public HidDevice {
  public:
    VbusDevice(std::string socketPath, UniqueFd connection, uint32_t receiveTimeoutMs)
        : socketPath_(std::move(socketPath)), connection_(std::move(connection)),
          receiveTimeoutMs_(receiveTimeoutMs) {}

    bool setFeature(const uint8_t* report, size_t length) override {
        return length <= vbus::kMaxPayloadSize && call(vbus::op::kSetFeature, {report, length}, {});
    }

    bool getFeature(uint8_t* report, size_t length) override {
        if (length == 0 || length > vbus::kMaxPayloadSize)
            return false;
        const auto request = vbus::encodeGetRequest({report[0], static_cast<uint16_t>(length)});
        return call(vbus::op::kGetFeature, request, {report, length});
    }

  private:
    bool call(uint8_t op, std::span<const uint8_t> payload, std::span<uint8_t> answer) {
        if (reconnect_)
            connection_ = connectToKey(socketPath_, receiveTimeoutMs_);
        reconnect_ = false;
        if (!connection_.valid())
            return false;
        const CallOutcome outcome = callKey(connection_.get(), op, payload, answer);
        if (outcome == CallOutcome::TimedOut || outcome == CallOutcome::Broken) {
            connection_.reset();
            reconnect_ = outcome == CallOutcome::TimedOut;
        }
        return outcome == CallOutcome::Answered;
    }

    std::string socketPath_;
    UniqueFd connection_;
    uint32_t receiveTimeoutMs_;
    bool reconnect_ = false;
};

bool hasSocketSuffix(const std::string& name) {
    return name.ends_with(vbus::kSocketSuffix);
}

// Keys in a bus folder that another user could have filled would get our
// passwords and 3DES keys: such a folder is no bus. Said once per folder, as
// the bus is scanned at every search.
bool isPrivateBus(const std::filesystem::path& directory) {
    std::error_code error;
    if (!std::filesystem::exists(std::filesystem::symlink_status(directory, error)))
        return false;
    const std::string problem = privateFolderProblem(directory.string());
    if (problem.empty())
        return true;
    static std::mutex reportedMutex;
    static std::set<std::string> reported;
    const std::lock_guard lock(reportedMutex);
    if (reported.insert(problem).second)
        std::cerr << "lx730: ignoring the virtual key bus " << problem << '\n';
    return false;
}

// In byte order; a missing directory has none. Only sockets count: a link
// could lead anywhere.
std::vector<std::string> socketNames(const std::filesystem::path& directory) {
    std::vector<std::string> names;
    if (!isPrivateBus(directory))
        return names;
    std::error_code error;
    for (std::filesystem::directory_iterator it(directory, error), end; !error && it != end;
         it.increment(error)) {
        std::string name = it->path().filename().string();
        std::error_code typeError;
        if (hasSocketSuffix(name) &&
            it->symlink_status(typeError).type() == std::filesystem::file_type::socket)
            names.push_back(std::move(name));
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A key plugged in again gets a new socket: its inode, and the time it was
// made, since some file systems hand a freed inode out again at once. Empty
// when the socket is gone already.
std::string socketInstanceId(const std::string& socketPath) {
    struct stat node {};
    std::error_code error;
    const auto madeAt = std::filesystem::last_write_time(socketPath, error);
    if (error || stat(socketPath.c_str(), &node) != 0)
        return {};
    return socketPath + "#" + std::to_string(node.st_ino) + "#" +
           std::to_string(madeAt.time_since_epoch().count());
}

} // namespace

VbusHidBackend::VbusHidBackend(std::string directory, uint32_t receiveTimeoutMs)
    : directory_(std::move(directory)), receiveTimeoutMs_(receiveTimeoutMs) {}

void VbusHidBackend::enumerate(std::vector<HidInterfaceInfo>& out) {
    std::error_code error;
    const std::filesystem::path directory =
        std::filesystem::absolute(directory_ ? *directory_ : vbus::busDirectory(), error);
    for (const std::string& name : socketNames(directory)) {
        const std::string socketPath = (directory / name).string();
        const UniqueFd connection = connectToKey(socketPath, receiveTimeoutMs_);
        std::array<uint8_t, vbus::kAttributesSize> attributes{};
        // Sockets nobody serves, or whose server does not answer, are no devices.
        if (!connection.valid() || callKey(connection.get(), vbus::op::kAttributes, {},
                                           attributes) != CallOutcome::Answered)
            continue;
        HidInterfaceInfo info = vbus::decodeAttributes(attributes);
        info.path = vbus::kDevicePathPrefix + socketPath;
        info.instanceId = socketInstanceId(socketPath);
        out.push_back(std::move(info));
    }
}

bool VbusHidBackend::ownsPath(const std::string& path) const {
    return path.starts_with(vbus::kDevicePathPrefix);
}

std::unique_ptr<HidDevice> VbusHidBackend::open(const std::string& path) {
    if (!ownsPath(path))
        return nullptr;
    std::string socketPath = path.substr(std::char_traits<char>::length(vbus::kDevicePathPrefix));
    UniqueFd connection = connectToKey(socketPath, receiveTimeoutMs_);
    if (!connection.valid())
        return nullptr;
    return std::make_unique<VbusDevice>(std::move(socketPath), std::move(connection),
                                        receiveTimeoutMs_);
}

} // namespace lx730
