/*
 * Brings the console to the front: restores a minimised main window, then restores, raises and
 * activates the top window.
 */
#include "app/come_forward.h"

#include <QApplication>
#include <QWidget>

namespace lx730::app {

namespace {

void showNormalIfMinimised(QWidget* window) {
    if (window->isMinimized())
        window->showNormal();
}

} // namespace

void comeForward(QWidget* mainWindow) {
    if (mainWindow)
        showNormalIfMinimised(mainWindow);
    // An open modal dialog is the one raised; the main window only when there is none.
    QWidget* lastActive = QApplication::activeModalWidget();
    if (!lastActive)
        lastActive = mainWindow;
    if (!lastActive)
        return;
    showNormalIfMinimised(lastActive);
    lastActive->raise();
    lastActive->activateWindow();
}

} // namespace lx730::app
