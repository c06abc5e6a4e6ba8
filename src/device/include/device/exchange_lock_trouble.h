// Whether the exchange lock stood in the way of the last public key operation
// of this process, so that a program can name the lock as the cause even where
// the result code is another's (a key search that lists no key returns 1).
#pragma once

#include <cstdint>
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

// What the lock did, naming it, in `language` (LX730_LANGUAGE_*): the one text
// of it for every program, beside the result codes' messages. Empty for None.
[[nodiscard]] std::string lockTroubleMessage(LockTrouble trouble, int32_t language);

} // namespace lx730
