/*
 * Builds the per-user lx730 folder from environment variables, choosing the variables by platform
 * and by whether configuration or data is wanted.
 */
#include "production/user_folders.h"

#include <cstdlib>
#include <optional>

namespace lx730::production {

namespace {

std::optional<std::filesystem::path> environmentPath(const char* name) {
    const char* value = std::getenv(name);
    // An empty variable counts as unset, so the lookup falls through to the next choice.
    if (value == nullptr || *value == '\0')
        return std::nullopt;
    return std::filesystem::path(value);
}

} // namespace

std::filesystem::path programFolder(UserFolder folder) {
    const bool config = folder == UserFolder::Config;
#ifdef _WIN32
    const std::filesystem::path base =
        environmentPath(config ? "APPDATA" : "LOCALAPPDATA").value_or(std::filesystem::path());
#else
    std::filesystem::path base;
    if (auto named = environmentPath(config ? "XDG_CONFIG_HOME" : "XDG_DATA_HOME"))
        base = *named;
    else
        base =
            environmentPath("HOME").value_or(std::filesystem::path()) /
            (config ? std::filesystem::path(".config") : std::filesystem::path(".local") / "share");
#endif
    return base / "lx730";
}

} // namespace lx730::production
