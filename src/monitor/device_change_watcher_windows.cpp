// Windows: the system broadcasts DBT_DEVNODES_CHANGED to top-level windows
// whenever a device node changes; the hidden notification window hears it on
// the GUI thread, whose Qt event loop pumps its messages.
#include "monitor/device_change_watcher.h"
#include "monitor/device_notify_window_windows.h"

#include <system_error>

namespace lx730 {

class DeviceChangeWatcher::Sources {
  public:
    explicit Sources(std::function<void()> onChange) {
        try {
            window_ = std::make_unique<DeviceNotifyWindow>(std::move(onChange));
        } catch (const std::system_error&) {
            // Without the window the controller hears nothing, as with a missing source.
        }
    }

  private:
    std::unique_ptr<DeviceNotifyWindow> window_;
};

DeviceChangeWatcher::DeviceChangeWatcher()
    : sources_(std::make_unique<Sources>([this] { emit deviceNodesChanged(); })) {}

DeviceChangeWatcher::~DeviceChangeWatcher() = default;

} // namespace lx730
