// The key state file: any text is parsed or refused with a reason, and what
// parses writes back to text that parses to the same state.
#include "keysim/key_state_file.h"

#include <cstdlib>
#include <stdexcept>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        const lx730::keysim::KeyState state = lx730::keysim::parseKeyState(text);
        if (lx730::keysim::parseKeyState(lx730::keysim::formatKeyState(state)) != state)
            std::abort();
    } catch (const std::runtime_error&) {
    }
    return 0;
}
