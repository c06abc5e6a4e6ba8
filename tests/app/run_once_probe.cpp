// Stands in for a later copy of the console: attaches the guard, then exits 0
// when another copy runs (which it asked to come forward) or 1 when this copy
// would run.
#include "app/run_once.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    using namespace lx730::app;
    QApplication application(argc, argv);
    RunOnceAttach();
    const bool otherCopyRuns = RunOnceFindRunning([] { return nullptr; });
    RunOnceDetach();
    return otherCopyRuns ? 0 : 1;
}
