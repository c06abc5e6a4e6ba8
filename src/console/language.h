// The language the console speaks. Its texts are written in Chinese; English
// comes from the translation built into the program.
#pragma once

#include <QString>
#include <QStringList>

class QCoreApplication;

namespace lx730::console {

enum class UiLanguage { Chinese, English };

// setting: the settings file's ui/language, "zh" or "en" (a region may follow:
// "en_GB"); empty or anything else leaves the choice to the system. The first
// of the system's UI languages decides then: Chinese for a Chinese one, for the
// plain C/POSIX locale and when there is none, English for every other.
[[nodiscard]] UiLanguage chooseLanguage(const QString& setting, const QStringList& uiLanguages);

// The language chosen by the settings file and the system's locale.
[[nodiscard]] UiLanguage configuredLanguage();

// Makes the windows created afterwards speak language, in place of what an
// earlier call installed: the console's English translation, or Qt's own texts
// (standard buttons, Qt's dialogs) in Chinese from Qt's translations folder or
// a "translations" folder beside the program. False when the translation is
// nowhere to be found.
bool installTranslations(QCoreApplication& application, UiLanguage language);

} // namespace lx730::console
