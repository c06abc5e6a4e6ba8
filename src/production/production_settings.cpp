/*
 * Reads each production setting afresh from the console settings on every call: the profile key
 * with its default, the verify flag, and the journal location, empty when unset.
 */
#include "production/production_settings.h"

#include "production/profile.h"
#include "settings/console_settings.h"

namespace lx730::production {

std::string profileKeySetting() {
    return settings::ConsoleSettings::load().value(settings::kProfileKey, kDefaultProfileKey);
}

bool verifySetting() {
    return settings::ConsoleSettings::load().flag(settings::kVerify);
}

std::string journalSetting() {
    return settings::ConsoleSettings::load().value(settings::kJournal, "");
}

} // namespace lx730::production
