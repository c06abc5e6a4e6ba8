/*
 * Finds the folder for this user's configuration, data or state files from environment variables.
 * absoluteFolder reads a variable through the lookup passed in and accepts only a non-empty
 * absolute path. On Windows one variable per kind is tried; elsewhere the XDG variable comes
 * first, then HOME with a fixed subfolder. When nothing qualifies, refuse throws UserFolderError
 * naming the variables to set.
 */
#include "base/user_folders.h"

#include <cstdlib>
#include <optional>
#include <string>

namespace lx730 {

namespace {

std::optional<std::filesystem::path> absoluteFolder(const EnvironmentLookup& lookUp,
                                                    const char* name) {
    const char* value = lookUp(name);
    if (value == nullptr || *value == '\0')
        return std::nullopt;
    std::filesystem::path folder(value);
    if (!folder.is_absolute())
        return std::nullopt;
    return folder;
}

// Never returns, so callers may end on it without a return value.
[[noreturn]] void refuse(const std::string& variables) {
    throw UserFolderError("no folder for this user's files: set " + variables +
                          " to an absolute path");
}

#ifdef _WIN32
std::filesystem::path windowsFolder(UserFolder kind, const EnvironmentLookup& lookUp) {
    const char* name = kind == UserFolder::Config ? "APPDATA" : "LOCALAPPDATA";
    if (auto folder = absoluteFolder(lookUp, name))
        return *folder;
    refuse(name);
}
#else
struct XdgFolder {
    const char* variable;
    const char* underHome;
};

XdgFolder xdgFolder(UserFolder kind) {
    switch (kind) {
    case UserFolder::Config:
        return {"XDG_CONFIG_HOME", ".config"};
    case UserFolder::Data:
        return {"XDG_DATA_HOME", ".local/share"};
    case UserFolder::State:
        // State breaks to the return below, which also answers any value outside the listed ones.
        break;
    }
    return {"XDG_STATE_HOME", ".local/state"};
}

std::filesystem::path xdgFolder(UserFolder kind, const EnvironmentLookup& lookUp) {
    const XdgFolder xdg = xdgFolder(kind);
    if (auto folder = absoluteFolder(lookUp, xdg.variable))
        return *folder;
    // Reached when the XDG variable is unset, empty or relative: with XDG_CONFIG_HOME="cfg" and
    // HOME="/home/u" the config folder is "/home/u/.config".
    if (auto home = absoluteFolder(lookUp, "HOME"))
        return *home / xdg.underHome;
    refuse(std::string("HOME (or ") + xdg.variable + ")");
}
#endif

} // namespace

const char* processEnvironment(const char* name) {
    return std::getenv(name);
}

std::filesystem::path userFolder(UserFolder kind, const EnvironmentLookup& lookUp) {
#ifdef _WIN32
    return windowsFolder(kind, lookUp);
#else
    return xdgFolder(kind, lookUp);
#endif
}

} // namespace lx730
