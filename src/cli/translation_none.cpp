// A build without Qt (the Windows cross build): the tool speaks English.
#include "cli/message.h"

namespace lx730::cli {

std::string translatedText(const char* source) {
    return source;
}

void speakConfiguredLanguage() {}

} // namespace lx730::cli
