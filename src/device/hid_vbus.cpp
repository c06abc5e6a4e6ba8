#include "device/hid_vbus.h"

#include "base/private_files.h"
#include "base/unique_fd.h"
#include "device/diagnostics.h"
#include "device/vbus.h"
#include "device/vbus_watch_linux.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <span>
#include <string>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>

namespace lx730 {

namespace {

using SteadyClock = std::chrono::steady_clock;
using vbus::Bytes;

enum class CallOutcome { Answered, Refused, TimedOut, Broken };

// The largest feature report the library exchanges, and so the largest reply
// a call takes; a server that sends more is broken.
constexpr size_t kMaxReplyPayload = 256;

bool timedOut() {
    return errno == EAGAIN || errno == EWOULDBLOCK;
}

struct Reply {
    uint8_t status = 0;
    std::span<const uint8_t> payload;
};

// One connection to a key's socket. A call sends all its requests in one
// write and reads the replies as they come, in as few reads as they arrive
// in, all within one deadline.
class VbusConnection {
  public:
    // Not connected.
    VbusConnection() = default;
    VbusConnection(const std::string& socketPath, uint32_t timeoutMs)
        : fd_(vbus::connectSocket(socketPath)), timeoutMs_(timeoutMs) {
        if (fd_.valid() && !vbus::setTimeouts(fd_.get(), timeoutMs))
            fd_.reset();
    }

    [[nodiscard]] bool valid() const { return fd_.valid(); }

    CallOutcome attributes(std::span<uint8_t, vbus::kAttributesSize> out) {
        requests_.clear();
        vbus::appendMessage(requests_, vbus::op::kAttributes, {});
        Reply reply;
        const CallOutcome outcome = call({&reply, 1});
        if (outcome != CallOutcome::Answered)
            return outcome;
        if (reply.status != vbus::kStatusOk || reply.payload.size() != out.size())
            return CallOutcome::Refused;
        std::copy(reply.payload.begin(), reply.payload.end(), out.begin());
        return CallOutcome::Answered;
    }

    // The requests queued with appendMessage since the last call, and their replies.
    [[nodiscard]] Bytes& requests() { return requests_; }
    // Replies that came whole, those of a call that failed included.
    [[nodiscard]] size_t repliesReceived() const { return repliesReceived_; }

    CallOutcome call(std::span<Reply> replies) {
        const auto deadline = SteadyClock::now() + std::chrono::milliseconds(timeoutMs_);
        repliesReceived_ = 0;
        if (!fd_.valid())
            return CallOutcome::Broken;
        if (!vbus::sendAll(fd_.get(), requests_))
            return timedOut() ? CallOutcome::TimedOut : CallOutcome::Broken;
        size_t received = 0;
        for (;;) {
            repliesReceived_ = parseReplies({input_.data(), received}, replies);
            if (repliesReceived_ == replies.size())
                return CallOutcome::Answered;
            if (received == input_.size())
                return CallOutcome::Broken;
            if (received > 0 && !waitForMore(deadline))
                return CallOutcome::TimedOut;
            const ssize_t count =
                ::recv(fd_.get(), input_.data() + received, input_.size() - received, 0);
            if (count < 0 && errno == EINTR)
                continue;
            if (count < 0 && timedOut())
                return CallOutcome::TimedOut;
            if (count <= 0)
                return CallOutcome::Broken;
            received += static_cast<size_t>(count);
        }
    }

    // How many of replies the bytes hold whole, filled in order.
    static size_t parseReplies(std::span<const uint8_t> bytes, std::span<Reply> replies) {
        size_t parsed = 0;
        while (parsed < replies.size() && bytes.size() >= vbus::kHeaderSize) {
            const vbus::Header header = vbus::decodeHeader(bytes.first<vbus::kHeaderSize>());
            if (bytes.size() < vbus::kHeaderSize + header.length)
                break;
            replies[parsed++] = {header.code, bytes.subspan(vbus::kHeaderSize, header.length)};
            bytes = bytes.subspan(vbus::kHeaderSize + header.length);
        }
        return parsed;
    }

  private:
    // The first read waits on the socket's time-out; the rest of a reply that
    // comes in pieces only as long as the call has left.
    bool waitForMore(SteadyClock::time_point deadline) const {
        for (;;) {
            const auto left =
                std::chrono::ceil<std::chrono::milliseconds>(deadline - SteadyClock::now());
            if (left.count() <= 0)
                return false;
            pollfd readable{fd_.get(), POLLIN, 0};
            const int ready = ::poll(&readable, 1, static_cast<int>(left.count()));
            if (ready > 0)
                return true;
            if (ready == 0 || errno != EINTR)
                return false;
        }
    }

    UniqueFd fd_;
    uint32_t timeoutMs_ = 0;
    size_t repliesReceived_ = 0;
    Bytes requests_;
    // Room for the two largest replies a call can get.
    std::array<uint8_t, 2 * (vbus::kHeaderSize + kMaxReplyPayload)> input_{};
};

// A closed or reset connection means the key has gone, and every later call
// fails. After a time-out an answer may still be on its way, so the connection
// is dropped; the key is still there, so the next call connects again.
class VbusDevice : public HidDevice {
  public:
    VbusDevice(std::string socketPath, uint32_t timeoutMs)
        : socketPath_(std::move(socketPath)), timeoutMs_(timeoutMs),
          connection_(std::make_unique<VbusConnection>(socketPath_, timeoutMs)) {}

    [[nodiscard]] bool connected() const { return connection_->valid(); }

    bool setFeature(const uint8_t* report, size_t length) override {
        if (length > vbus::kMaxPayloadSize || !ensureConnection())
            return false;
        queueSet(report, length);
        Reply reply;
        return settle(connection_->call({&reply, 1})) && reply.status == vbus::kStatusOk &&
               reply.payload.empty();
    }

    bool getFeature(uint8_t* report, size_t length) override {
        if (length == 0 || length > kMaxReplyPayload || !ensureConnection())
            return false;
        connection_->requests().clear();
        queueGet(report[0], length);
        Reply reply;
        return settle(connection_->call({&reply, 1})) && copyAnswer(reply, report, length);
    }

    // Both requests in one write, both replies in (usually) one read.
    FeatureExchange exchangeFeature(const uint8_t* request, uint8_t* answer,
                                    size_t length) override {
        if (length == 0 || length > kMaxReplyPayload || !ensureConnection())
            return FeatureExchange::SetFailed;
        queueSet(request, length);
        queueGet(answer[0], length);
        std::array<Reply, 2> replies;
        const CallOutcome outcome = connection_->call(replies);
        // The replies live in the connection, which settle may drop.
        const size_t received = connection_->repliesReceived();
        const bool set =
            received >= 1 && replies[0].status == vbus::kStatusOk && replies[0].payload.empty();
        const bool got = received == 2 && copyAnswer(replies[1], answer, length);
        settle(outcome);
        if (!set)
            return FeatureExchange::SetFailed;
        return got ? FeatureExchange::Done : FeatureExchange::GetFailed;
    }

  private:
    void queueSet(const uint8_t* report, size_t length) {
        connection_->requests().clear();
        vbus::appendMessage(connection_->requests(), vbus::op::kSetFeature, {report, length});
    }

    void queueGet(uint8_t reportId, size_t length) {
        const auto request = vbus::encodeGetRequest({reportId, static_cast<uint16_t>(length)});
        vbus::appendMessage(connection_->requests(), vbus::op::kGetFeature, request);
    }

    static bool copyAnswer(const Reply& reply, uint8_t* report, size_t length) {
        if (reply.status != vbus::kStatusOk || reply.payload.size() != length)
            return false;
        std::copy(reply.payload.begin(), reply.payload.end(), report);
        return true;
    }

    bool ensureConnection() {
        if (reconnect_)
            connection_ = std::make_unique<VbusConnection>(socketPath_, timeoutMs_);
        reconnect_ = false;
        return connection_->valid();
    }

    // True when the call was answered.
    bool settle(CallOutcome outcome) {
        if (outcome == CallOutcome::TimedOut || outcome == CallOutcome::Broken) {
            connection_ = std::make_unique<VbusConnection>();
            reconnect_ = outcome == CallOutcome::TimedOut;
        }
        return outcome == CallOutcome::Answered;
    }

    std::string socketPath_;
    uint32_t timeoutMs_;
    std::unique_ptr<VbusConnection> connection_;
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
        reportDiagnostic("ignoring the virtual key bus " + problem);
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
    enumerateUntil([&out](const HidInterfaceInfo& info) {
        out.push_back(info);
        return true;
    });
}

std::string VbusHidBackend::directory() const {
    return directory_ ? *directory_ : vbus::busDirectory();
}

void VbusHidBackend::enumerateUntil(const std::function<bool(const HidInterfaceInfo&)>& visit) {
    std::error_code error;
    const std::filesystem::path busDirectory = std::filesystem::absolute(directory(), error);
    for (const std::string& name : socketNames(busDirectory)) {
        const std::string socketPath = (busDirectory / name).string();
        VbusConnection connection(socketPath, receiveTimeoutMs_);
        std::array<uint8_t, vbus::kAttributesSize> attributes{};
        // Sockets nobody serves, or whose server does not answer, are no devices.
        if (connection.attributes(attributes) != CallOutcome::Answered)
            continue;
        HidInterfaceInfo info = vbus::decodeAttributes(attributes);
        info.path = vbus::kDevicePathPrefix + socketPath;
        info.instanceId = socketInstanceId(socketPath);
        info.openChecked = true;
        if (!visit(info))
            return;
    }
}

bool VbusHidBackend::ownsPath(const std::string& path) const {
    return path.starts_with(vbus::kDevicePathPrefix);
}

std::unique_ptr<HidDevice> VbusHidBackend::open(const std::string& path) {
    if (!ownsPath(path))
        return nullptr;
    auto device = std::make_unique<VbusDevice>(
        path.substr(std::char_traits<char>::length(vbus::kDevicePathPrefix)), receiveTimeoutMs_);
    return device->connected() ? std::move(device) : nullptr;
}

// The system reports no socket made or removed in the bus directory.
std::unique_ptr<ChangeSubscription> VbusHidBackend::subscribe(std::function<void()> listener) {
    return vbus::watchBusDirectory(directory(), std::move(listener));
}

} // namespace lx730
