// lx730-console: the LX730 management console. Only one copy runs per user; a
// later copy brings that one to the front and quits without a window.
#include "app/application.h"
#include "app/run_once.h"
#include "console/main_form.h"

#include <cstring>
#include <iostream>
#include <memory>

int main(int argc, char* argv[]) {
    using namespace lx730::app;
    // Answered before any window system is needed.
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::cout << "lx730-console " LX730_VERSION "\n";
        return 0;
    }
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
