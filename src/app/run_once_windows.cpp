// The guard on Windows: a four-byte shared memory slot named after the guard,
// holding the owner's application window. The system drops the slot with the
// last handle to it, so a crashed copy never locks the console out.
#include "app/run_once.h"

#include <windows.h>

namespace lx730::app {

namespace {

HANDLE mapping = nullptr;
// Zero until the owner has written its window.
volatile DWORD* slot = nullptr;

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
        // Window handles are 32 bits wide on 64-bit Windows too.
        *slot = HandleToULong(window);
        return false;
    }
    SendMessageA(static_cast<HWND>(ULongToHandle(*slot)), WM_SYSCOMMAND, SC_RESTORE, 0);
    const auto owner = static_cast<HWND>(ULongToHandle(*slot));
    const HWND lastActive = GetLastActivePopup(owner);
    if (lastActive != nullptr && lastActive != owner && IsWindowVisible(lastActive) &&
        IsWindowEnabled(lastActive))
        SetForegroundWindow(lastActive);
    return true;
}

void RunOnceDetach() {
    if (slot != nullptr)
        UnmapViewOfFile(const_cast<DWORD*>(slot));
    if (mapping != nullptr)
        CloseHandle(mapping);
    slot = nullptr;
    mapping = nullptr;
}

} // namespace lx730::app
