// The console's settings file, read without Qt so that the lx730 tool takes
// the same settings as the windows (an INI file as QSettings writes it).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace lx730::production {

// Where QSettings keeps the console's user settings: lx730/console.ini under
// $XDG_CONFIG_HOME (else ~/.config), or under %APPDATA% on Windows.
[[nodiscard]] std::filesystem::path consoleSettingsPath();

// The value as UTF-8; nothing when the file, its section or the key is missing.
[[nodiscard]] std::optional<std::string> consoleSetting(std::string_view section,
                                                        std::string_view key);

// One value as QSettings writes it: quoted or bare, with its escapes.
[[nodiscard]] std::string iniValue(std::string_view written);

// The key of production profiles that the console's setting names, else the default.
[[nodiscard]] std::string profileKeySetting();

// Whether production reads back what it wrote, as the production window last had it.
[[nodiscard]] bool verifySetting();

} // namespace lx730::production
