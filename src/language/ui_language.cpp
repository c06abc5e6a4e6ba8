/*
 * Decides the UI language: a setting whose language code is "zh" or "en" wins, otherwise the first
 * of the system's UI languages decides. Both are reduced to a lowercase code by cutting at the
 * first separator, so regions and encodings such as "en_GB.UTF-8" are ignored.
 */
#include "language/ui_language.h"

#include "settings/console_settings.h"

#include <QLocale>
#include <QRegularExpression>

#include <optional>

namespace lx730 {

namespace {

// "zh-Hans-CN", "en_GB.UTF-8", "C.UTF-8" -> "zh", "en", "c".
QString languageCode(const QString& name) {
    // Built once and reused on every call.
    static const QRegularExpression separators(QStringLiteral("[-_.@]"));
    return name.section(separators, 0, 0).toLower();
}

std::optional<UiLanguage> settingLanguage(const QString& setting) {
    const QString code = languageCode(setting);
    if (code == u"zh")
        return UiLanguage::Chinese;
    if (code == u"en")
        return UiLanguage::English;
    return std::nullopt;
}

UiLanguage systemLanguage(const QStringList& uiLanguages) {
    // With no UI languages at all the fallback is Chinese.
    if (uiLanguages.isEmpty())
        return UiLanguage::Chinese;
    const QString code = languageCode(uiLanguages.first());
    // "C.UTF-8" becomes "c", so the plain C or POSIX locale counts as Chinese.
    const bool chinese = code == u"zh" || code == u"c" || code == u"posix";
    return chinese ? UiLanguage::Chinese : UiLanguage::English;
}

} // namespace

UiLanguage chooseLanguage(const QString& setting, const QStringList& uiLanguages) {
    return settingLanguage(setting).value_or(systemLanguage(uiLanguages));
}

QString languageSetting() {
    // An absent entry becomes an empty string, which settingLanguage turns into no choice.
    return QString::fromStdString(settings::ConsoleSettings::load().value(settings::kLanguage, ""));
}

UiLanguage configuredLanguage() {
    return chooseLanguage(languageSetting(), QLocale::system().uiLanguages());
}

} // namespace lx730
