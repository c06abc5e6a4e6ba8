// A key's flash on disk, so that it outlives the simulator. The file is text,
// one field a line, its name, a space and its value in lowercase hexadecimal:
//
//   lx730-keysim-state 1
//   device-type 00000053
//   management-digest ab74892dbae1fcc82c028d6ace0da6e7
//   ...
//
// The first line names the format and its version (1 is the only one). Then
// every field of KeyState comes once, in any order: device-type as 8 digits,
// the byte fields as two digits a byte, exactly as many as the field holds.
#pragma once

#include "keysim/emulated_key.h"

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace lx730::keysim {

[[nodiscard]] std::string formatKeyState(const KeyState& state);
// Throws std::runtime_error saying what is wrong with the text.
[[nodiscard]] KeyState parseKeyState(std::string_view text);

#ifndef _WIN32
// The file is this user's alone (mode 0600). It is written as a temporary file
// beside it, flushed to disk and renamed over the old one, so that no crash
// leaves half a state; whatever was planted under the temporary name is
// replaced, never written through. Throws std::runtime_error when it cannot.
void saveKeyState(const std::filesystem::path& file, const KeyState& state);
// Nothing when the file does not exist; throws std::runtime_error when it is
// no regular file of this user's, cannot be read or is no valid state.
[[nodiscard]] std::optional<KeyState> loadKeyState(const std::filesystem::path& file);
#endif

} // namespace lx730::keysim
