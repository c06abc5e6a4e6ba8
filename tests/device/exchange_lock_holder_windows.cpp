// Another program taking the exchange lock, for the Windows platform tests:
//   exchange_lock_holder LOCK HELD_EVENT RELEASE_EVENT
// takes the lock named LOCK, sets the event HELD_EVENT, and unlocks and exits
// once RELEASE_EVENT is set (unless it is killed first). Exits with 2 when the
// lock cannot be taken at once.
#include "device/exchange_lock_windows.h"

#include <windows.h>

int main(int argc, char** argv) {
    if (argc != 4)
        return 1;
    lx730::WindowsExchangeLock lock(argv[1]);
    if (!lock.create() || !lock.lock(0))
        return 2;
    const HANDLE held = OpenEventA(EVENT_MODIFY_STATE, FALSE, argv[2]);
    const HANDLE release = OpenEventA(SYNCHRONIZE, FALSE, argv[3]);
    if (held == nullptr || release == nullptr || !SetEvent(held))
        return 3;
    WaitForSingleObject(release, INFINITE);
    lock.unlock();
    return 0;
}
