// Whether the exchange lock stood in the way of the last public key operation
// of this process, so that a program can name the lock as the cause even where
// the result code is another's (a key search that lists no key returns 1).
#pragma once

#include <string>

namespace lx730 {

enum class LockTrouble {
    None,
    Unusable, // no regular file that can be opened at the lock's path (19)
    Held,     // another program held it past an exchange's time-out (27)
};

[[nodiscard]] LockTrouble lastOperationLockTrouble();

// The system-wide lock, as a person finds it: its path ($LX730_EXCHANGE_LOCK
// when that is absolute, for tests) or the mutex's name.
[[nodiscard]] std::string exchangeLockName();

} // namespace lx730
