// Linux: hidraw nodes come and go with kernel uevents, read from the kernel's
// netlink socket so that no udev daemon is needed; virtual bus keys come and go
// as sockets in the bus directory, watched with inotify.
#include "device/unique_fd.h"
#include "device/vbus.h"
#include "monitor/device_change_watcher.h"
#include "monitor/uevent_linux.h"

#include <QSocketNotifier>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <linux/netlink.h>
#include <sys/inotify.h>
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

std::filesystem::path nearestExistingDirectory(std::filesystem::path path) {
    std::error_code error;
    while (!std::filesystem::is_directory(path, error) && path.has_relative_path())
        path = path.parent_path();
    return path;
}

std::filesystem::path absolutePath(const std::string& path) {
    std::error_code error;
    return std::filesystem::absolute(path, error);
}

bool isBusSocketName(std::string_view name) {
    return name.ends_with(vbus::kSocketSuffix);
}

constexpr uint32_t kWatchGone = IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED;
constexpr uint32_t kBusDirectoryEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                         IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
constexpr uint32_t kParentEvents =
    IN_CREATE | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

// The bus directory may be made after us, and removed again: until it exists,
// its nearest existing parent is watched for its making.
class BusDirectorySource {
  public:
    BusDirectorySource(const std::string& directory, std::function<void()> onChange)
        : directory_(absolutePath(directory)), fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)),
          onChange_(std::move(onChange)) {
        if (!fd_.valid() || !directory_.is_absolute())
            return;
        watch();
        notifier_ = std::make_unique<QSocketNotifier>(fd_.get(), QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { readPending(); });
    }
    BusDirectorySource(const BusDirectorySource&) = delete;
    BusDirectorySource& operator=(const BusDirectorySource&) = delete;

  private:
    bool watchingBusDirectory() const { return watched_ == directory_; }

    void unwatch() {
        if (watch_ >= 0)
            inotify_rm_watch(fd_.get(), watch_);
        watch_ = -1;
    }

    void watch() {
        unwatch();
        for (;;) {
            watched_ = nearestExistingDirectory(directory_);
            watch_ =
                inotify_add_watch(fd_.get(), watched_.c_str(),
                                  watchingBusDirectory() ? kBusDirectoryEvents : kParentEvents);
            // A directory that is removed before the watch is set, or made
            // before it takes effect, moves the target: look again.
            if (watch_ < 0 && errno != ENOENT && errno != ENOTDIR)
                return;
            if (watch_ >= 0 && nearestExistingDirectory(directory_) == watched_)
                return;
            unwatch();
        }
    }

    // Whether the batch read touched a bus socket or the watched directory itself.
    struct Batch {
        bool socketsChanged = false;
        bool watchGone = false;
    };

    void readPending() {
        Batch batch;
        std::array<char, 4096> buffer{};
        ssize_t length = 0;
        while ((length = read(fd_.get(), buffer.data(), buffer.size())) > 0)
            takeEvents(std::string_view(buffer.data(), static_cast<size_t>(length)), batch);
        const bool wasWatchingBusDirectory = watchingBusDirectory();
        if (batch.watchGone || nearestExistingDirectory(directory_) != watched_) {
            watch();
            // A bus directory that appears may hold sockets already; one that goes took its own.
            batch.socketsChanged |= wasWatchingBusDirectory || watchingBusDirectory();
        }
        if (batch.socketsChanged)
            onChange_();
    }

    void takeEvents(std::string_view events, Batch& batch) const {
        while (events.size() >= sizeof(inotify_event)) {
            inotify_event event{};
            std::memcpy(&event, events.data(), sizeof event);
            events.remove_prefix(sizeof event);
            const std::string_view name = events.substr(0, event.len);
            events.remove_prefix(name.size());
            // Events of an earlier watch may still be queued.
            if (event.wd != watch_)
                continue;
            if (event.mask & kWatchGone)
                batch.watchGone = true;
            else if (watchingBusDirectory())
                batch.socketsChanged |= isBusSocketName(name.substr(0, name.find('\0')));
        }
    }

    std::filesystem::path directory_;
    std::filesystem::path watched_;
    UniqueFd fd_;
    int watch_ = -1;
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
    explicit Sources(const std::function<void()>& onChange)
        : uevents_(onChange), busDirectory_(vbus::busDirectory(), onChange) {}

  private:
    UeventSource uevents_;
    BusDirectorySource busDirectory_;
};

DeviceChangeWatcher::DeviceChangeWatcher()
    : sources_(std::make_unique<Sources>([this] { emit deviceNodesChanged(); })) {}

DeviceChangeWatcher::~DeviceChangeWatcher() = default;

} // namespace lx730
