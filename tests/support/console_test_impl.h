/*
 * Body of child(): findChild searches all descendants by name and type, and a miss fails the test
 * and returns nullptr.
 */
#pragma once

#include <QTest>

namespace lx730::console::testing {

template <typename T> T* child(QObject* parent, const char* name) {
    T* found = parent->findChild<T*>(QString::fromLatin1(name));
    if (!found)
        QTest::qFail(qPrintable(QStringLiteral("no child named ") + QString::fromLatin1(name)),
                     __FILE__, __LINE__);
    return found;
}

} // namespace lx730::console::testing
