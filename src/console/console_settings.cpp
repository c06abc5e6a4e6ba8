#include "console/console_settings.h"

#include "production/profile.h"

#include <QSettings>

namespace lx730::console {

namespace {

const QString kVerifyKey = QStringLiteral("production/verify");

QSettings consoleSettings() {
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("lx730"),
                     QStringLiteral("console"));
}

QString setting(const QString& key, const QString& fallback) {
    return consoleSettings().value(key, fallback).toString();
}

} // namespace

QString defaultManagementPassword() {
    return setting(QStringLiteral("defaults/managementPassword"), QStringLiteral("kavol"));
}

QString defaultSeedCode() {
    return setting(QStringLiteral("defaults/seedCode"), QStringLiteral("5F3C9A0E7B21D846"));
}

QString profileKey() {
    return setting(QStringLiteral("production/profileKey"),
                   QString::fromUtf8(production::kDefaultProfileKey));
}

QString journalLocation() {
    return setting(QStringLiteral("production/journal"), QString());
}

bool verifyAfterWriting() {
    return consoleSettings().value(kVerifyKey, false).toBool();
}

void setVerifyAfterWriting(bool verify) {
    consoleSettings().setValue(kVerifyKey, verify);
}

} // namespace lx730::console
