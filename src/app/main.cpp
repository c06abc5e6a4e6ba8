// lx730-console: the LX730 management console. Only one copy runs per user; a
// later copy brings that one to the front and quits without a window.
#include "app/application.h"
#include "app/command_line.h"
#include "app/run_once.h"
#include "console/main_form.h"

#include <iostream>
#include <memory>
#include <string_view>
#include <vector>

namespace {

std::vector<std::string_view> argumentsOf(int argc, char* argv[]) {
    return {argv + 1, argv + argc};
}

int finish(const lx730::app::StartDecision& decision) {
    (decision.exitCode == 0 ? std::cout : std::cerr) << decision.text;
    return decision.exitCode;
}

} // namespace

int main(int argc, char* argv[]) {
    using namespace lx730::app;
    // Answered before any window system is needed.
    if (const auto answer = answerWithoutDisplay(argumentsOf(argc, argv)))
        return finish(*answer);
    if (const auto message = missingDisplay(argumentsOf(argc, argv))) {
        std::cerr << *message << '\n';
        return 2;
    }
    TApplication application(argc, argv);
    // Qt has taken its own options out of argv; whatever is left is not ours either.
    if (const StartDecision decision = decideStart(argumentsOf(argc, argv));
        decision.action != StartAction::OpenWindow)
        return finish(decision);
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
