#include "console/console_state.h"

#include "console/key_text_input.h"
#include "console/key_thread.h"

namespace lx730::console {

int32_t findCurrentKey(ConsoleState& state) {
    // Read results are not checked: a read that fails leaves its text empty.
    uint8_t production[8] = {};
    char idCode[LX730_ID_CODE_SIZE] = {};
    char serial[33] = {};
    // One call: a search deferred by a plug notice never lands between the
    // search and the reads of the key it found.
    state.lastResult = onKeyThread([&] {
        const int32_t found = KeyFind(state.keyHandles, &state.keyCount);
        if (found != 0)
            return found;
        uint32_t unusedInfo[4] = {};
        const KeyHandle key = state.currentKey();
        KeyGetInfo(key, &unusedInfo[0], &unusedInfo[1], &unusedInfo[2], &unusedInfo[3], production);
        KeyGetIdentificationCode(key, idCode);
        KeyGetSerialNumber(key, serial);
        return found;
    });
    if (state.lastResult != 0)
        return state.lastResult;

    state.modelText = QStringLiteral("LX730");
    state.zoneSizeText = QStringLiteral("2048 Bytes");
    state.serialText = fromKeyText(serial, sizeof serial);
    state.idCodeText = fromKeyText(idCode, sizeof idCode);
    state.productionDateText =
        QString::asprintf("20%u-%u-%u", production[0], production[1], production[2]);
    return state.lastResult;
}

int32_t verifyManagementPassword(ConsoleState& state, const QString& typed) {
    // As typed, blanks and all: a password that some other tool stored with
    // blanks around it can be verified only that way.
    const auto password = toKeyText(typed);
    const KeyHandle key = state.currentKey();
    state.lastResult =
        password ? onKeyThread([&] { return KeyVerifyManagementPassword(key, password->c_str()); })
                 : LX730_E_ARGUMENT;
    if (state.lastResult == 0)
        state.verifiedPassword = typed;
    return state.lastResult;
}

} // namespace lx730::console
