// The platform of a Linux or other POSIX system: hidraw devices, then the
// emulated keys on the virtual key bus, and the system-wide flock-based
// exchange lock.
#include "device/exchange_lock_posix.h"
#include "device/exchange_lock_trouble.h"
#include "device/hid_linux.h"
#include "device/hid_vbus.h"
#include "device/platform.h"

namespace lx730 {

const Platform& defaultPlatform() {
    static LinuxHidBackend hid;
    static VbusHidBackend emulatedKeys;
    static PosixExchangeLock exchangeLock(exchangeLockName());
    static SystemClock clock;
    static const Platform platform{{&hid, &emulatedKeys}, &exchangeLock, &clock};
    return platform;
}

} // namespace lx730
