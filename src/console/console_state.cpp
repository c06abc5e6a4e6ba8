#include "console/console_state.h"

#include "console/key_text_input.h"
#include "console/key_thread.h"
#include "device/key_summary.h"

namespace lx730::console {

int32_t findCurrentKey(ConsoleState& state) {
    KeySummary summary;
    // One call: a search deferred by a plug notice never lands between the
    // search and the reads of the key it found.
    state.lastResult = onKeyThread([&] {
        const int32_t found = KeyFind(state.keyHandles, &state.keyCount);
        state.searchLockTrouble = lastOperationLockTrouble();
        // A read that fails leaves its text empty.
        if (found == 0)
            summary = readKeySummary(state.currentKey(), OnReadFailure::GoOn);
        return found;
    });
    if (state.lastResult != 0)
        return state.lastResult;

    state.modelText = QString::fromStdString(summary.model);
    state.zoneSizeText = QString::fromStdString(summary.storageSize);
    state.serialText = QString::fromStdString(summary.serial);
    state.idCodeText = fromKeyText(summary.idCode.data(), summary.idCode.size());
    state.productionDateText = QString::fromStdString(summary.productionDate);
    return state.lastResult;
}

int32_t verifyManagementPassword(ConsoleState& state, const QString& typed) {
    // As typed, blanks and all: a password that some other tool stored with
    // blanks around it can be verified only that way.
    const KeyText password = checkedKeyText(typed, KeyTextUse::AsTyped);
    const KeyHandle key = state.currentKey();
    state.lastResult =
        password.ok()
            ? onKeyThread([&] { return KeyVerifyManagementPassword(key, password.gbk.c_str()); })
            : LX730_E_ARGUMENT;
    if (state.lastResult == 0)
        state.verifiedPassword = typed;
    return state.lastResult;
}

} // namespace lx730::console
