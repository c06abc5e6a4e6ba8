// The guard on Windows: a four-byte shared memory slot named after the guard,
// holding the owner's guard window, a hidden window that brings the main window
// forward when a later copy sends it SC_RESTORE. The system drops the slot with
// the last handle to it, so a crashed copy never locks the console out.
#include "app/come_forward.h"
#include "app/run_once.h"

#include <windows.h>

#include <utility>

namespace lx730::app {

namespace {

constexpr char kGuardWindowClass[] = "LX730RunOnceGuard";

HANDLE mapping = nullptr;
// Zero until the owner has written its guard window.
volatile DWORD* slot = nullptr;
HWND guardWindow = nullptr;
RunOnceWindow mainWindow;

LRESULT CALLBACK guardWindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_SYSCOMMAND && (wParam & 0xFFF0) == SC_RESTORE) {
        comeForward(mainWindow ? mainWindow() : nullptr);
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

// Hidden, and never shown: it only receives the later copies' requests.
HWND createGuardWindow() {
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = guardWindowProcedure;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = kGuardWindowClass;
    // Registering again fails harmlessly: the class is the same.
    RegisterClassA(&windowClass);
    return CreateWindowExA(0, kGuardWindowClass, "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                           windowClass.hInstance, nullptr);
}

} // namespace

void RunOnceAttach() {
    mapping = OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE, kRunOnceName);
    const bool created = mapping == nullptr;
    if (created)
        mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                     sizeof(DWORD), kRunOnceName);
    if (mapping == nullptr)
        return;
    slot = static_cast<volatile DWORD*>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, 0));
    if (slot != nullptr && created)
        *slot = 0;
}

bool RunOnceFindRunning(RunOnceWindow window) {
    if (slot == nullptr)
        return false;
    if (*slot == 0) {
        mainWindow = std::move(window);
        guardWindow = createGuardWindow();
        // Window handles are 32 bits wide on 64-bit Windows too.
        *slot = HandleToULong(guardWindow);
        return false;
    }
    const auto owner = static_cast<HWND>(ULongToHandle(*slot));
    // This copy was just started, so it may hand the foreground on to the owner.
    DWORD ownerProcess = 0;
    if (GetWindowThreadProcessId(owner, &ownerProcess) != 0)
        AllowSetForegroundWindow(ownerProcess);
    SendMessageA(owner, WM_SYSCOMMAND, SC_RESTORE, 0);
    return true;
}

void RunOnceDetach() {
    if (guardWindow != nullptr)
        DestroyWindow(guardWindow);
    if (slot != nullptr)
        UnmapViewOfFile(const_cast<DWORD*>(slot));
    if (mapping != nullptr)
        CloseHandle(mapping);
    guardWindow = nullptr;
    mainWindow = nullptr;
    slot = nullptr;
    mapping = nullptr;
}

} // namespace lx730::app
