// Byte-range locks of LockFileEx: held by the handle, released when it closes
// or the process ends.
#include "production/key_holds.h"

#include "production/journal.h"

#include <windows.h>

namespace lx730::production {

// Opened by the constructor and closed by the destructor; every byte lock lives on this handle.
struct KeyHolds::File {
    HANDLE handle = INVALID_HANDLE_VALUE;
};

namespace {

OVERLAPPED at(uint64_t offset) {
    OVERLAPPED overlapped = {};
    overlapped.Offset = static_cast<DWORD>(offset);
    // LockFileEx takes the offset as low and high 32-bit halves of the 64-bit value.
    overlapped.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return overlapped;
}

} // namespace

KeyHolds::KeyHolds(const std::filesystem::path& path) : file_(std::make_unique<File>()) {
    // OPEN_ALWAYS creates the file when missing; the share flags let other processes open it too,
    // so they contend for the same bytes.
    file_->handle = CreateFileW(path.wstring().c_str(), GENERIC_READ | GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file_->handle == INVALID_HANDLE_VALUE)
        throw JournalError(path.string() + ": cannot open (error " +
                           std::to_string(GetLastError()) + ")");
}

KeyHolds::~KeyHolds() {
    CloseHandle(file_->handle);
}

bool KeyHolds::tryHold(const std::string& serial) {
    OVERLAPPED overlapped = at(holdOffset(serial));
    // One byte at the serial's offset, exclusive, failing at once rather than waiting; a nonzero
    // return means held.
    return LockFileEx(file_->handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                      &overlapped) != 0;
}

void KeyHolds::release(const std::string& serial) {
    OVERLAPPED overlapped = at(holdOffset(serial));
    UnlockFileEx(file_->handle, 0, 1, 0, &overlapped);
}

} // namespace lx730::production
