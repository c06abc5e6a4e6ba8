#include "monitor/device_notify_window_windows.h"

#include <windows.h>

#include <dbt.h>

#include <system_error>

namespace lx730 {

namespace {

constexpr char kWindowClassName[] = "LX730DeviceNotifyWindow";

using Callback = std::function<void()>;

// Nothing goes to the default window procedure: the window never shows, so no
// message may make it close, paint or otherwise act. The one exception is
// WM_NCCREATE, which must answer TRUE or the window is not created.
LRESULT CALLBACK notifyWindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_NCCREATE: {
        const auto* creation = reinterpret_cast<const CREATESTRUCTA*>(lParam);
        SetWindowLongPtrA(window, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(creation->lpCreateParams));
        return TRUE;
    }
    case WM_DEVICECHANGE:
        if (wParam == DBT_DEVNODES_CHANGED) {
            if (auto* callback =
                    reinterpret_cast<const Callback*>(GetWindowLongPtrA(window, GWLP_USERDATA)))
                (*callback)();
        }
        return 0;
    case WM_QUERYENDSESSION:
        // Never holds up the end of the session.
        return 1;
    default:
        return 0;
    }
}

std::system_error lastError(const char* what) {
    return {static_cast<int>(GetLastError()), std::system_category(), what};
}

// Once per process; the class outlives every window of it.
ATOM registerWindowClass() {
    WNDCLASSEXA windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = notifyWindowProcedure;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = kWindowClassName;
    const ATOM atom = RegisterClassExA(&windowClass);
    if (atom == 0)
        throw lastError("RegisterClassExA");
    return atom;
}

} // namespace

DeviceNotifyWindow::DeviceNotifyWindow(std::function<void()> onDeviceNodesChanged)
    : onDeviceNodesChanged_(std::move(onDeviceNodesChanged)) {
    static const ATOM windowClass = registerWindowClass();
    // No parent and no WS_VISIBLE: top-level and hidden.
    window_ = CreateWindowExA(0, MAKEINTATOM(windowClass), "", WS_OVERLAPPED, 0, 0, 0, 0, nullptr,
                              nullptr, GetModuleHandleA(nullptr), &onDeviceNodesChanged_);
    if (window_ == nullptr)
        throw lastError("CreateWindowExA");
}

DeviceNotifyWindow::~DeviceNotifyWindow() {
    DestroyWindow(window_);
}

} // namespace lx730
