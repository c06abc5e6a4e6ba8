// The platform of a Windows system: the system's HID interfaces and the
// system-wide named mutex as exchange lock.
#include "device/exchange_lock_windows.h"
#include "device/hid_windows.h"
#include "device/platform.h"

namespace lx730 {

const Platform& defaultPlatform() {
    static WindowsHidBackend hid;
    static WindowsExchangeLock exchangeLock;
    static SystemClock clock;
    static const Platform platform{{&hid}, &exchangeLock, &clock};
    return platform;
}

} // namespace lx730
