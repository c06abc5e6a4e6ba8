// Where this user's files of this program live, one policy for every program:
// only an absolute folder counts, so a missing or relative setting never puts
// files in the working folder.
#pragma once

#include <filesystem>
#include <functional>
#include <stdexcept>

namespace lx730 {

enum class UserFolder {
    Config, // %APPDATA%, else $XDG_CONFIG_HOME, else $HOME/.config
    Data,   // %LOCALAPPDATA%, else $XDG_DATA_HOME, else $HOME/.local/share
    State,  // %LOCALAPPDATA%, else $XDG_STATE_HOME, else $HOME/.local/state
};

// No absolute folder for the kind asked; what() says which variable to set.
class UserFolderError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The value of an environment variable; nullptr when unset.
using EnvironmentLookup = std::function<const char*(const char*)>;
[[nodiscard]] const char* processEnvironment(const char* name);

// The user's folder of that kind. An XDG variable that is empty or relative is
// ignored, as the XDG base directory rules say; a HOME (or Windows variable)
// that is not an absolute folder is refused. Throws UserFolderError.
[[nodiscard]] std::filesystem::path
userFolder(UserFolder kind, const EnvironmentLookup& lookUp = processEnvironment);

} // namespace lx730
