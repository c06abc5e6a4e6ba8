// A build without Qt (the Windows cross build): the tool's texts stay English
// and the console's Chinese.
#include "cli/message.h"

namespace lx730::cli {

std::string translatedText(const char* source) {
    return source;
}

std::string consoleText(const char*, const char* source) {
    return source;
}

void speakConfiguredLanguage() {}

bool speaksChinese() {
    return false;
}

} // namespace lx730::cli
