// Linux: hidraw nodes come and go with kernel uevents, read from the kernel's
// netlink socket so that no udev daemon is needed. Emulated keys are reported
// by their backend's own subscription.
#include "base/unique_fd.h"
#include "monitor/device_change_watcher.h"
#include "monitor/uevent_linux.h"

#include <QSocketNotifier>

#include <algorithm>
#include <array>
#include <cerrno>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <linux/netlink.h>
#include <sys/socket.h>
#include <unistd.h>

namespace lx730 {

namespace {

// The multicast group of the kernel's own messages (udev's rewritten ones are group 2).
constexpr uint32_t kKernelUeventGroup = 1;

UniqueFd openUeventSocket() {
    UniqueFd fd(
        socket(AF_NETLINK, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, NETLINK_KOBJECT_UEVENT));
    sockaddr_nl address{};
    address.nl_family = AF_NETLINK;
    address.nl_groups = kKernelUeventGroup;
    if (fd.valid() &&
        bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        fd.reset();
    return fd;
}

class UeventSource {
  public:
    explicit UeventSource(std::function<void()> onChange)
        : fd_(openUeventSocket()), onChange_(std::move(onChange)) {
        if (!fd_.valid())
            return;
        notifier_ = std::make_unique<QSocketNotifier>(fd_.get(), QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { readPending(); });
    }
    UeventSource(const UeventSource&) = delete;
    UeventSource& operator=(const UeventSource&) = delete;

  private:
    // One plug brings a burst of messages: all that are waiting make one notification.
    void readPending() {
        std::array<char, 8192> message{};
        bool hidrawChanged = false;
        for (;;) {
            const ssize_t length = recv(fd_.get(), message.data(), message.size(), 0);
            if (length >= 0)
                hidrawChanged |= ueventConcernsHidraw(
                    std::string_view(message.data(), static_cast<size_t>(length)));
            else if (errno == ENOBUFS)
                hidrawChanged = true; // messages were lost, hidraw ones perhaps
            else if (errno != EINTR)
                break;
        }
        if (hidrawChanged)
            onChange_();
    }

    UniqueFd fd_;
    std::function<void()> onChange_;
    std::unique_ptr<QSocketNotifier> notifier_;
};

} // namespace

bool ueventConcernsHidraw(std::string_view message) {
    constexpr std::string_view kHidrawField = "SUBSYSTEM=hidraw";
    while (!message.empty()) {
        const size_t end = std::min(message.find('\0'), message.size());
        if (message.substr(0, end) == kHidrawField)
            return true;
        message.remove_prefix(std::min(message.size(), end + 1));
    }
    return false;
}

class DeviceChangeWatcher::Sources {
  public:
    explicit Sources(const std::function<void()>& onChange) : uevents_(onChange) {}

  private:
    UeventSource uevents_;
};

DeviceChangeWatcher::DeviceChangeWatcher()
    : sources_(std::make_unique<Sources>([this] { emit deviceNodesChanged(); })) {}

DeviceChangeWatcher::~DeviceChangeWatcher() = default;

} // namespace lx730
