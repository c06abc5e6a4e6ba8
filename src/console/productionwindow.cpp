/*
 * Keeps one process-wide opener, replaced by each registration; openProductionWindow calls it only
 * once one has been set.
 */
#include "productionwindow.h"

namespace lx730::console {

namespace {

ProductionWindowOpener& registeredOpener() {
    static ProductionWindowOpener opener;
    return opener;
}

} // namespace

void setProductionWindowOpener(ProductionWindowOpener opener) {
    registeredOpener() = std::move(opener);
}

void openProductionWindow(QWidget* owner) {
    if (const auto& opener = registeredOpener())
        opener(owner);
}

} // namespace lx730::console
