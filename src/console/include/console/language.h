// The language the console speaks. Its texts are written in Chinese; English
// comes from the translation built into the program.
#pragma once

#include "language/ui_language.h"

#include <cstdint>

class QCoreApplication;

namespace lx730::console {

// Makes the windows created afterwards speak language, in place of what an
// earlier call installed: the console's English translation, or Qt's own texts
// (standard buttons, Qt's dialogs) in Chinese from Qt's translations folder or
// a "translations" folder beside the program. False when the translation is
// nowhere to be found.
bool installTranslations(QCoreApplication& application, UiLanguage language);
// The language of the last installTranslations; Chinese before any.
[[nodiscard]] UiLanguage installedLanguage();

// The language (LX730_LANGUAGE_*) in which to ask the key library for a text:
// English where the console's English translation is installed.
[[nodiscard]] int32_t libraryLanguage();

} // namespace lx730::console
