// The platform of a Linux or other POSIX system: hidraw devices and the
// system-wide flock-based exchange lock.
#include "exchange_lock_posix.h"
#include "hid_linux.h"
#include "platform.h"

namespace lx730 {

const Platform& defaultPlatform() {
    static LinuxHidBackend hid;
    static PosixExchangeLock exchangeLock(kDefaultExchangeLockPath);
    static SystemClock clock;
    static const Platform platform{{&hid}, &exchangeLock, &clock};
    return platform;
}

} // namespace lx730
