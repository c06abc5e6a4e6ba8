// A hidden top-level window that hears the system's device-node broadcast
// (WM_DEVICECHANGE with DBT_DEVNODES_CHANGED). Broadcasts reach top-level
// windows only, so a message-only window would never get it. Plain Win32, so
// that it builds and is tested without Qt.
#pragma once

#include <functional>

struct HWND__;

namespace lx730 {

// The thread that creates the window must pump its messages and destroy it.
class DeviceNotifyWindow {
  public:
    // Throws std::system_error when the system refuses the window.
    explicit DeviceNotifyWindow(std::function<void()> onDeviceNodesChanged);
    ~DeviceNotifyWindow();
    DeviceNotifyWindow(const DeviceNotifyWindow&) = delete;
    DeviceNotifyWindow& operator=(const DeviceNotifyWindow&) = delete;

    [[nodiscard]] HWND__* handle() const { return window_; }

  private:
    // Its address is handed to the window procedure at creation.
    std::function<void()> onDeviceNodesChanged_;
    HWND__* window_ = nullptr;
};

} // namespace lx730
