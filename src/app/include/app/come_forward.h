// What the running copy does when a later copy asks for it, on every system.
#pragma once

class QWidget;

namespace lx730::app {

// Restores the main window (may be null) and brings the window last active,
// an open modal dialog if any, to the front.
void comeForward(QWidget* mainWindow);

} // namespace lx730::app
