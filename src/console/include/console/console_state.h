// The console's shared state (the current key and the management password
// last accepted) and the two flows of the main window that change it, kept
// apart from the widgets so they are tested without a screen.
#pragma once

#include "device/exchange_lock_trouble.h"
#include "lx730/lx730.h"

#include <QString>

namespace lx730::console {

struct ConsoleState {
    // Written by every search; entry 0 is the current key.
    KeyHandle keyHandles[LX730_MAX_KEYS] = {};
    int32_t keyCount = 0;
    // Result of the last search or verification.
    int32_t lastResult = 0;
    // Whether the exchange lock stood in the way of the last search.
    LockTrouble searchLockTrouble = LockTrouble::None;
    QString modelText;
    QString zoneSizeText;
    QString serialText;
    QString idCodeText;
    QString productionDateText;
    // As typed at the last successful verification or change.
    QString verifiedPassword;

    KeyHandle currentKey() const { return keyHandles[0]; }
};

// Searches for keys and, when one is found, reads the current key's texts.
// Returns the search's result, also left in lastResult.
int32_t findCurrentKey(ConsoleState& state);

// Logs in to the current key with the password exactly as typed; on success
// it becomes verifiedPassword. Returns the result, also left in lastResult.
int32_t verifyManagementPassword(ConsoleState& state, const QString& typed);

} // namespace lx730::console
