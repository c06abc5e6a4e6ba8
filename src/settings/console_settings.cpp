/*
 * Wraps the console's INI file for reading and writing settings, placing it under the user's
 * config folder. load records either the path or, when no folder can be found, the error text, and
 * keeps what reading the file reported; save depends on that state.
 */
#include "settings/console_settings.h"

#include "base/user_folders.h"

namespace lx730::settings {

namespace {

constexpr char kTrue[] = "true";

std::filesystem::path settingsPathIn(const std::filesystem::path& configFolder) {
    return configFolder / "lx730" / "console.ini";
}

} // namespace

std::optional<std::filesystem::path> consoleSettingsPath() {
    try {
        return settingsPathIn(userFolder(UserFolder::Config));
    } catch (const UserFolderError&) {
        return std::nullopt;
    }
}

ConsoleSettings ConsoleSettings::load() {
    ConsoleSettings settings;
    try {
        settings.path_ = settingsPathIn(userFolder(UserFolder::Config));
    } catch (const UserFolderError& error) {
        settings.noPlace_ = error.what();
        return settings;
    }
    settings.problem_ = settings.file_.read(*settings.path_);
    return settings;
}

std::optional<std::string> ConsoleSettings::value(SettingKey key) const {
    return file_.value(key.section, key.name);
}

std::string ConsoleSettings::value(SettingKey key, std::string_view fallback) const {
    return value(key).value_or(std::string(fallback));
}

bool ConsoleSettings::flag(SettingKey key) const {
    // An absent key compares unequal, so a missing flag reads as false; setFlag writes the same
    // "true" or "false".
    return value(key) == kTrue;
}

void ConsoleSettings::setValue(SettingKey key, std::string_view value) {
    file_.setValue(key.section, key.name, value);
}

void ConsoleSettings::setFlag(SettingKey key, bool value) {
    setValue(key, value ? kTrue : "false");
}

Status ConsoleSettings::save() const {
    if (!problem_)
        return problem_;
    if (!path_)
        return Status::failure(noPlace_);
    return file_.write(*path_);
}

} // namespace lx730::settings
