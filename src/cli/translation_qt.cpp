// The tool's Chinese, and the console's English for the production texts the
// tool shows, come from translations built in as resources (src/cli/CMakeLists.txt).
// QTranslators used directly need no application object.
#include "cli/language.h"
#include "cli/message.h"

#include <QTranslator>

#include <memory>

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

} // namespace

void speak(UiLanguage language) {
    const bool chinese = language == UiLanguage::Chinese;
    translators().tool = chinese ? loaded(QStringLiteral("lx730_cli_zh_CN")) : nullptr;
    translators().console = chinese ? nullptr : loaded(QStringLiteral("lx730_en"));
}

void speakConfiguredLanguage() {
    speak(configuredLanguage());
}

std::string translatedText(const char* source) {
    return translation(translators().tool, "lx730::cli", source);
}

std::string consoleText(const char* context, const char* source) {
    return translation(translators().console, context, source);
}

} // namespace lx730::cli
