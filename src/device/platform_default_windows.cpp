// The platform of a Windows system: the system's HID interfaces and the
// system-wide named mutex as exchange lock.
#include "exchange_lock_windows.h"
#include "hid_windows.h"
#include "platform.h"

namespace lx730 {

const Platform& defaultPlatform() {
    static WindowsHidBackend hid;
    static WindowsExchangeLock exchangeLock;
    static SystemClock clock;
    static const Platform platform{{&hid}, &exchangeLock, &clock};
    return platform;
}

} // namespace lx730
