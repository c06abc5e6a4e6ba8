// Reads on the channel a key's last search or operation opened, sparing the
// frame that opens a new one. For our own programs: not part of lx730.h.
#pragma once

#include "lx730/lx730.h"

#include <cstdint>

namespace lx730 {

// As KeyGetSerialNumber, in one frame instead of two. Fails when the key no
// longer knows that channel (another program opened one since), after the
// retries any command gets.
[[nodiscard]] int32_t readSerialOnLastChannel(KeyHandle handle, char serial[33]);

} // namespace lx730
