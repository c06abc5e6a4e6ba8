// lx730-console: the LX730 management console. Only one copy runs per user; a
// later copy brings that one to the front and quits without a window.
#include "app/application.h"
#include "app/run_once.h"
#include "console/main_form.h"

#include <memory>

int main(int argc, char* argv[]) {
    using namespace lx730::app;
    TApplication application(argc, argv);
    RunOnceAttach();
    std::unique_ptr<lx730::console::TMainForm> mainForm;
    int exitCode = 0;
    if (!RunOnceFindRunning([&mainForm] { return mainForm.get(); })) {
        mainForm = std::make_unique<lx730::console::TMainForm>();
        mainForm->show();
        // Every other window is owned by the main form, so the loop ends when it closes.
        exitCode = application.exec();
        mainForm.reset();
    }
    RunOnceDetach();
    return exitCode;
}
