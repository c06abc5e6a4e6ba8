// The settings file the console and the lx730 tool share,
// lx730/console.ini in the user's configuration folder, and the name of
// each setting in it, spelled here only.
#pragma once

#include "base/ini_file.h"
#include "base/status.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace lx730::settings {

struct SettingKey {
    std::string_view section;
    std::string_view name;
};

// The language the console and the tool speak: "zh" or "en" (a region may follow).
inline constexpr SettingKey kLanguage{"ui", "language"};
// The management password pre-filled in the main window.
inline constexpr SettingKey kManagementPassword{"defaults", "managementPassword"};
// The seed code pre-filled in the login-password dialog.
inline constexpr SettingKey kSeedCode{"defaults", "seedCode"};
// The key of production profiles.
inline constexpr SettingKey kProfileKey{"production", "profileKey"};
// Where the production journal is: a file or a postgresql:// URL.
inline constexpr SettingKey kJournal{"production", "journal"};
// Whether production reads back what it wrote: "true" or "false".
inline constexpr SettingKey kVerify{"production", "verify"};
// The name this station records in the journal; empty: the host's name.
inline constexpr SettingKey kStation{"production", "station"};
// Seconds a journal write may take before production stops: a whole number from 1.
inline constexpr SettingKey kJournalTimeout{"production", "journal_timeout"};

// lx730/console.ini in the user's configuration folder; nothing when the
// environment names no absolute one (then there are no settings).
[[nodiscard]] std::optional<std::filesystem::path> consoleSettingsPath();

// The file as read now: missing, refused or unplaceable, it has no values.
class ConsoleSettings {
  public:
    [[nodiscard]] static ConsoleSettings load();

    [[nodiscard]] std::optional<std::string> value(SettingKey key) const;
    [[nodiscard]] std::string value(SettingKey key, std::string_view fallback) const;
    // A yes-or-no setting as QSettings writes it: "true" or "false".
    [[nodiscard]] bool flag(SettingKey key) const;

    void setValue(SettingKey key, std::string_view value);
    void setFlag(SettingKey key, bool value);
    // Writes the file back; fails when it was refused or has no place.
    [[nodiscard]] Status save() const;

    // Why the file was refused; ok when it was read or is missing.
    [[nodiscard]] const Status& problem() const { return problem_; }

  private:
    std::optional<std::filesystem::path> path_;
    IniFile file_;
    Status problem_;
    std::string noPlace_; // why the file has no place, when it has none
};

} // namespace lx730::settings
