// How the main window opens single-key production. The production window is
// built on this library, so it cannot be named here: the program registers it.
#pragma once

#include <functional>

class QWidget;

namespace lx730::console {

// Shows the window modally over owner and returns when it has closed.
using ProductionWindowOpener = std::function<void(QWidget* owner)>;
void setProductionWindowOpener(ProductionWindowOpener opener);

// Does nothing while no window is registered.
void openProductionWindow(QWidget* owner);

} // namespace lx730::console
