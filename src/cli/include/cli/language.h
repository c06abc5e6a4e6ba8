// The language the tool speaks, in a build with translations.
#pragma once

#include "language/ui_language.h"

namespace lx730::cli {

// From now on the tool's texts are in `language`: English as written, or
// Chinese from the translation built into the program.
void speak(UiLanguage language);

} // namespace lx730::cli
