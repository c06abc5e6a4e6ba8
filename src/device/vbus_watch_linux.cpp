/*
 * Watches the bus directory for sockets coming or going and calls a listener, on a thread of its
 * own, whenever that may have happened. Through inotify it watches the directory itself or, while
 * that does not yet exist, its nearest existing ancestor, moving the watch as directories appear
 * or vanish. The thread polls the inotify descriptor together with an eventfd that the destructor
 * writes to wake it for shutdown. Each batch of events calls the listener at most once.
 */
#include "device/vbus_watch_linux.h"

#include "base/unique_fd.h"
#include "device/vbus.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <thread>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace lx730::vbus {

namespace {

std::filesystem::path nearestExistingDirectory(std::filesystem::path path) {
    std::error_code error;
    // Errors count as not a directory; the loop stops at the root, which has no relative part.
    while (!std::filesystem::is_directory(path, error) && path.has_relative_path())
        path = path.parent_path();
    return path;
}

std::filesystem::path absolutePath(const std::string& path) {
    std::error_code error;
    // On error the result is empty, which watchBusDirectory rejects as not absolute.
    return std::filesystem::absolute(path, error);
}

bool isBusSocketName(std::string_view name) {
    return name.ends_with(kSocketSuffix);
}

constexpr uint32_t kWatchGone = IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED;
// On the bus directory, entries made, removed or renamed matter; IN_ONLYDIR refuses a path that is
// not a directory.
constexpr uint32_t kBusDirectoryEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                         IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
// On an ancestor, only the appearance of a deeper directory, or the ancestor's own loss, matters.
constexpr uint32_t kParentEvents =
    IN_CREATE | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

// Until the bus directory exists, its nearest existing parent is watched for
// its making.
class BusDirectoryWatch : public ChangeSubscription {
  public:
    BusDirectoryWatch(std::filesystem::path directory, UniqueFd inotify, UniqueFd wake,
                      std::function<void()> listener)
        : directory_(std::move(directory)), fd_(std::move(inotify)), wake_(std::move(wake)),
          listener_(std::move(listener)) {
        // The watch is set before the thread starts, so serve never sees an unset watch_.
        watch();
        thread_ = std::thread([this] { serve(); });
    }
    ~BusDirectoryWatch() override {
        const uint64_t one = 1;
        // Cannot fail short of a full counter, which one write a watch never reaches.
        [[maybe_unused]] const ssize_t written = ::write(wake_.get(), &one, sizeof one);
        thread_.join();
    }
    BusDirectoryWatch(const BusDirectoryWatch&) = delete;
    BusDirectoryWatch& operator=(const BusDirectoryWatch&) = delete;

  private:
    bool watchingBusDirectory() const { return watched_ == directory_; }

    void unwatch() {
        if (watch_ >= 0)
            inotify_rm_watch(fd_.get(), watch_);
        watch_ = -1;
    }

    void watch() {
        // Events for the old descriptor may still be queued; takeEvents skips them by descriptor.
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
            // Keeps the watch only if no deeper directory appeared while it was being added.
            if (watch_ >= 0 && nearestExistingDirectory(directory_) == watched_)
                return;
            unwatch();
        }
    }

    void serve() {
        // Index 0 is inotify and index 1 the wake eventfd; a pending wake is checked first, so
        // shutdown wins over events.
        std::array<pollfd, 2> sources{{{fd_.get(), POLLIN, 0}, {wake_.get(), POLLIN, 0}}};
        for (;;) {
            if (poll(sources.data(), sources.size(), -1) < 0) {
                if (errno == EINTR)
                    continue;
                return;
            }
            if (sources[1].revents != 0)
                return;
            if (sources[0].revents != 0)
                readPending();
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
        // The inotify descriptor is non-blocking, so this loop ends once the queue is drained.
        while ((length = read(fd_.get(), buffer.data(), buffer.size())) > 0)
            takeEvents(std::string_view(buffer.data(), static_cast<size_t>(length)), batch);
        const bool wasWatchingBusDirectory = watchingBusDirectory();
        // A deeper directory may appear without a reported event, so the path is compared as well.
        if (batch.watchGone || nearestExistingDirectory(directory_) != watched_) {
            watch();
            // A bus directory that appears may hold sockets already; one that goes took its own.
            batch.socketsChanged |= wasWatchingBusDirectory || watchingBusDirectory();
        }
        if (batch.socketsChanged)
            listener_();
    }

    // Each record is an inotify_event followed by len bytes of zero-padded name. The memcpy reads
    // the header without relying on its alignment in the buffer.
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

    const std::filesystem::path directory_;
    // The directory now watched: the bus directory or one of its ancestors.
    std::filesystem::path watched_;
    UniqueFd fd_;
    UniqueFd wake_;
    // inotify watch descriptor, -1 when no watch is set.
    int watch_ = -1;
    std::function<void()> listener_;
    std::thread thread_;
};

} // namespace

std::unique_ptr<ChangeSubscription> watchBusDirectory(const std::string& directory,
                                                      std::function<void()> listener) {
    // Made absolute so the upward walk ends at the root.
    std::filesystem::path absolute = absolutePath(directory);
    UniqueFd inotify(inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    UniqueFd wake(eventfd(0, EFD_CLOEXEC));
    // Null when either descriptor cannot be made or the path cannot be made absolute.
    if (!inotify.valid() || !wake.valid() || !absolute.is_absolute())
        return nullptr;
    return std::make_unique<BusDirectoryWatch>(std::move(absolute), std::move(inotify),
                                               std::move(wake), std::move(listener));
}

} // namespace lx730::vbus
