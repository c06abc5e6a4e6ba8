/*
 * Derives the guard's lock-file and socket paths; the lock file is the socket path plus .lock.
 */
#include "app/run_once_paths.h"

#include "app/run_once.h"

namespace lx730::app {

RunOncePaths runOncePaths(const char* runtimeDirectory, unsigned uid) {
    const QString name = QString::fromLatin1(kRunOnceName);
    QString base;
    // A relative or empty runtime directory falls back to /tmp.
    if (runtimeDirectory != nullptr && runtimeDirectory[0] == '/')
        base = QString::fromLocal8Bit(runtimeDirectory) + u'/' + name;
    else
        base = QStringLiteral("/tmp/") + name + u'-' + QString::number(uid);
    return {base + QStringLiteral(".lock"), base};
}

} // namespace lx730::app
