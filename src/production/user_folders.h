// Where a user's files of this program live, as each system names the place.
#pragma once

#include <filesystem>

namespace lx730::production {

enum class UserFolder {
    Config, // %APPDATA%, else $XDG_CONFIG_HOME, else ~/.config
    Data,   // %LOCALAPPDATA%, else $XDG_DATA_HOME, else ~/.local/share
};

// The folder's "lx730" subfolder; relative when the environment names no folder.
[[nodiscard]] std::filesystem::path programFolder(UserFolder folder);

} // namespace lx730::production
