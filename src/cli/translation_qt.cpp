// The tool's Chinese, and the console's English for the production texts the
// tool shows, come from translations built in as resources (src/cli/CMakeLists.txt).
// QTranslators used directly need no application object.
#include "cli/language.h"
#include "cli/message.h"

#include <QTranslator>

#include <cstdlib>
#include <memory>
#include <string_view>

namespace lx730::cli {

namespace {

struct Translators {
    std::unique_ptr<QTranslator> tool;    // its English texts in Chinese
    std::unique_ptr<QTranslator> console; // the console's Chinese texts in English
};

Translators& translators() {
    static Translators chosen;
    return chosen;
}

// Built into the program, so it loads; nothing if a build lost it (the texts stay as written).
std::unique_ptr<QTranslator> loaded(const QString& name) {
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(name, QStringLiteral(":/lx730-cli")))
        return nullptr;
    return translator;
}

std::string translation(const std::unique_ptr<QTranslator>& translator, const char* context,
                        const char* source) {
    const QString text = translator ? translator->translate(context, source) : QString();
    return text.isEmpty() ? std::string(source) : text.toStdString();
}

// "C", "POSIX", "C.UTF-8": the locale of no language in particular.
bool isPlainLocale(std::string_view name) {
    const std::string_view language = name.substr(0, name.find_first_of(".@"));
    return language == "C" || language == "POSIX";
}

// The locale messages are asked in, by the variables' precedence; as gettext
// does, a plain one leaves the program's own texts untranslated, whatever
// LANGUAGE or the console's setting say, so that scripts read stable English.
bool messagesInPlainLocale() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0')
            return isPlainLocale(value);
    }
    return true;
}

} // namespace

void speak(UiLanguage language) {
    const bool chinese = language == UiLanguage::Chinese;
    translators().tool = chinese ? loaded(QStringLiteral("lx730_cli_zh_CN")) : nullptr;
    translators().console = chinese ? nullptr : loaded(QStringLiteral("lx730_en"));
}

void speakConfiguredLanguage() {
    speak(messagesInPlainLocale() ? UiLanguage::English : configuredLanguage());
}

bool speaksChinese() {
    return translators().tool != nullptr;
}

std::string translatedText(const char* source) {
    return translation(translators().tool, "lx730::cli", source);
}

std::string consoleText(const char* context, const char* source) {
    return translation(translators().console, context, source);
}

} // namespace lx730::cli
