// Which language the console and the lx730 tool speak: the settings file's
// choice, else the system's UI language. No widgets, so that the tool shares it.
#pragma once

#include <QString>
#include <QStringList>

namespace lx730 {

enum class UiLanguage { Chinese, English };

// setting: the settings file's ui/language, "zh" or "en" (a region may follow:
// "en_GB"); empty or anything else leaves the choice to the system. The first
// of the system's UI languages decides then: Chinese for a Chinese one, for the
// plain C/POSIX locale and when there is none, English for every other.
[[nodiscard]] UiLanguage chooseLanguage(const QString& setting, const QStringList& uiLanguages);

// The settings file's [ui] language; empty when it has none.
[[nodiscard]] QString languageSetting();

// The language chosen by the settings file and the system's locale (which
// follows LANGUAGE, LC_ALL, LC_MESSAGES and LANG).
[[nodiscard]] UiLanguage configuredLanguage();

} // namespace lx730
