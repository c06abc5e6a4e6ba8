// What the tests of the hex byte editor and of the dialogs built on it share.
#pragma once

#include "console/hex_byte_editor.h"

#include <cstdint>
#include <vector>

namespace lx730::console::testing {

inline std::vector<uint8_t> contents(const THexByteEditor& editor) {
    std::vector<uint8_t> bytes(static_cast<size_t>(editor.DataSize()));
    // All of its bytes: never out of bounds.
    (void)editor.CopyBytesOut(bytes.data(), 0, editor.DataSize());
    return bytes;
}

inline bool anyMarked(const HexEditModel& model) {
    for (int32_t offset = 0; offset < model.dataSize(); ++offset)
        if (model.isMarked(offset))
            return true;
    return false;
}

} // namespace lx730::console::testing
