// The tool's Chinese comes from the translation built in as a resource
// (src/cli/CMakeLists.txt). A QTranslator used directly needs no application object.
#include "cli/language.h"
#include "cli/message.h"

#include <QTranslator>

#include <memory>

namespace lx730::cli {

namespace {

// Nothing while the tool speaks English, its source language.
std::unique_ptr<QTranslator>& translator() {
    static std::unique_ptr<QTranslator> chosen;
    return chosen;
}

} // namespace

void speak(UiLanguage language) {
    translator().reset();
    if (language == UiLanguage::English)
        return;
    auto chinese = std::make_unique<QTranslator>();
    // Built into the program, so it loads; a build that lost it still speaks English.
    if (chinese->load(QStringLiteral(":/i18n/lx730_cli_zh_CN.qm")))
        translator() = std::move(chinese);
}

void speakConfiguredLanguage() {
    speak(configuredLanguage());
}

std::string translatedText(const char* source) {
    if (!translator())
        return source;
    const QString text = translator()->translate("lx730::cli", source);
    return text.isEmpty() ? std::string(source) : text.toStdString();
}

} // namespace lx730::cli
