#include "device/exchange_lock_windows.h"
#include "device/exchange_lock_trouble.h"

#include <windows.h>

namespace lx730 {

std::string exchangeLockName() {
    return kDefaultExchangeLockName;
}

WindowsExchangeLock::WindowsExchangeLock(std::string name) : name_(std::move(name)) {}

WindowsExchangeLock::~WindowsExchangeLock() {
    destroy();
}

bool WindowsExchangeLock::create() {
    if (mutex_ != nullptr)
        return true;
    // A null DACL: programs that talk to the keys open this mutex under other
    // user accounts too, and any narrower access would lock them out.
    SECURITY_DESCRIPTOR descriptor{};
    if (!InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION) ||
        !SetSecurityDescriptorDacl(&descriptor, TRUE, nullptr, FALSE))
        return false;
    SECURITY_ATTRIBUTES attributes{static_cast<DWORD>(sizeof(SECURITY_ATTRIBUTES)), &descriptor,
                                   FALSE};
    mutex_ = CreateMutexA(&attributes, FALSE, name_.c_str());
    return mutex_ != nullptr;
}

void WindowsExchangeLock::destroy() {
    if (mutex_ == nullptr)
        return;
    unlock();
    CloseHandle(mutex_);
    mutex_ = nullptr;
}

bool WindowsExchangeLock::lock(uint32_t timeoutMs) {
    if (mutex_ == nullptr)
        return false;
    switch (WaitForSingleObject(mutex_, timeoutMs)) {
    case WAIT_OBJECT_0:
    // The previous holder died holding it. The wait made us the owner all the
    // same, and unless we release it no other program gets it while we run.
    case WAIT_ABANDONED:
        held_ = true;
        return true;
    default:
        return false;
    }
}

void WindowsExchangeLock::unlock() {
    if (!held_)
        return;
    ReleaseMutex(mutex_);
    held_ = false;
}

} // namespace lx730
