#include "console/language.h"

#include "console/console_settings.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QTranslator>

#include <optional>

namespace lx730::console {

namespace {

// "zh-Hans-CN", "en_GB.UTF-8", "C.UTF-8" -> "zh", "en", "c".
QString languageCode(const QString& name) {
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
    if (uiLanguages.isEmpty())
        return UiLanguage::Chinese;
    const QString code = languageCode(uiLanguages.first());
    const bool chinese = code == u"zh" || code == u"c" || code == u"posix";
    return chinese ? UiLanguage::Chinese : UiLanguage::English;
}

const QString kTranslatorName = QStringLiteral("lx730-translation");

void removeTranslations(QCoreApplication& application) {
    for (QTranslator* translator : application.findChildren<QTranslator*>(kTranslatorName)) {
        QCoreApplication::removeTranslator(translator);
        delete translator;
    }
}

bool installTranslator(QCoreApplication& application, const QString& name,
                       const QStringList& folders) {
    auto* translator = new QTranslator(&application);
    translator->setObjectName(kTranslatorName);
    for (const QString& folder : folders) {
        if (translator->load(name, folder))
            return QCoreApplication::installTranslator(translator);
    }
    delete translator;
    return false;
}

} // namespace

UiLanguage chooseLanguage(const QString& setting, const QStringList& uiLanguages) {
    return settingLanguage(setting).value_or(systemLanguage(uiLanguages));
}

UiLanguage configuredLanguage() {
    return chooseLanguage(languageSetting(), QLocale::system().uiLanguages());
}

bool installTranslations(QCoreApplication& application, UiLanguage language) {
    removeTranslations(application);
    if (language == UiLanguage::English)
        return installTranslator(application, QStringLiteral("lx730_en"),
                                 {QStringLiteral(":/i18n")});
    return installTranslator(
        application, QStringLiteral("qtbase_zh_CN"),
        {QLibraryInfo::path(QLibraryInfo::TranslationsPath),
         QCoreApplication::applicationDirPath() + QStringLiteral("/translations")});
}

} // namespace lx730::console
