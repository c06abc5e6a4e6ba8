/*
 * Gives the console its default texts and switches: two come from the console settings file with
 * built-in fallbacks, and three pass production settings through as Qt types. Changing the verify
 * flag loads the file afresh, sets the one flag and saves. Other values are written back as they
 * were just loaded.
 */
#include "console/console_settings.h"

#include "production/production_settings.h"
#include "settings/console_settings.h"

namespace lx730::console {

namespace {

// The settings file is loaded again on each call, and the fallback is handed to its value lookup
// for the key.
QString setting(settings::SettingKey key, std::string_view fallback) {
    return QString::fromStdString(settings::ConsoleSettings::load().value(key, fallback));
}

} // namespace

QString defaultManagementPassword() {
    return setting(settings::kManagementPassword, "kavol");
}

QString defaultSeedCode() {
    return setting(settings::kSeedCode, "5F3C9A0E7B21D846");
}

QString profileKey() {
    return QString::fromStdString(production::profileKeySetting());
}

QString journalLocation() {
    return QString::fromStdString(production::journalSetting());
}

bool verifyAfterWriting() {
    return production::verifySetting();
}

void setVerifyAfterWriting(bool verify) {
    settings::ConsoleSettings file = settings::ConsoleSettings::load();
    file.setFlag(settings::kVerify, verify);
    // Unsaved, the box is as it was for the next window only: nothing to stop for.
    (void)file.save();
}

} // namespace lx730::console
