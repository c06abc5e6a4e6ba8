/*
 * Installs the console's translator for the chosen language and remembers the choice. The device
 * library is told the same choice through libraryLanguage.
 */
#include "console/language.h"

#include "lx730/lx730.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace lx730::console {

namespace {

// Every translator installed here carries this name, so removeTranslations finds these and leaves
// any others alone.
const QString kTranslatorName = QStringLiteral("lx730-translation");

void removeTranslations(QCoreApplication& application) {
    for (QTranslator* translator : application.findChildren<QTranslator*>(kTranslatorName)) {
        QCoreApplication::removeTranslator(translator);
        delete translator;
    }
}

bool installTranslator(QCoreApplication& application, const QString& name,
                       const QStringList& folders) {
    // Parented to the application, which is where findChildren searches. The first folder that
    // loads wins, and a translator found in no folder is deleted.
    auto* translator = new QTranslator(&application);
    translator->setObjectName(kTranslatorName);
    for (const QString& folder : folders) {
        if (translator->load(name, folder))
            return QCoreApplication::installTranslator(translator);
    }
    delete translator;
    return false;
}

UiLanguage& currentLanguage() {
    static UiLanguage language = UiLanguage::Chinese;
    return language;
}

} // namespace

bool installTranslations(QCoreApplication& application, UiLanguage language) {
    // Recorded even when no translation is found, so libraryLanguage still follows the request.
    currentLanguage() = language;
    removeTranslations(application);
    if (language == UiLanguage::English)
        return installTranslator(application, QStringLiteral("lx730_en"),
                                 {QStringLiteral(":/i18n")});
    // The console's own texts are already Chinese, so only Qt's built-in texts need a translation.
    return installTranslator(
        application, QStringLiteral("qtbase_zh_CN"),
        {QLibraryInfo::path(QLibraryInfo::TranslationsPath),
         QCoreApplication::applicationDirPath() + QStringLiteral("/translations")});
}

UiLanguage installedLanguage() {
    return currentLanguage();
}

int32_t libraryLanguage() {
    return installedLanguage() == UiLanguage::English ? LX730_LANGUAGE_ENGLISH
                                                      : LX730_LANGUAGE_CHINESE;
}

} // namespace lx730::console
