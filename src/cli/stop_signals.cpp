/*
 * StopSignals catches SIGINT, SIGTERM and, where it exists, SIGHUP, and stores the first signal in
 * caught for requested() to poll. A second signal takes the default action at once. The
 * constructor saves the earlier handlers and the destructor puts them back.
 */
#include "cli/stop_signals.h"

#include <array>
#include <csignal>

namespace lx730::cli {

namespace {

constexpr std::array kSignals = {
    SIGINT,
    SIGTERM,
#ifdef SIGHUP
    SIGHUP,
#endif
};

volatile std::sig_atomic_t caught = 0;

using Handler = void (*)(int);
std::array<Handler, kSignals.size()> earlier{};

extern "C" void onStopSignal(int signal) {
    // A second stop signal restores the default action and raises itself again, so a repeated stop
    // ends the program.
    if (caught != 0) {
        std::signal(signal, SIG_DFL);
        std::raise(signal);
        return;
    }
    caught = signal;
    // Some systems reset the handling before calling the handler.
    std::signal(signal, onStopSignal);
}

} // namespace

StopSignals::StopSignals() {
    // Cleared so that a new object starts with no pending stop.
    caught = 0;
    for (size_t i = 0; i < kSignals.size(); ++i) {
        earlier[i] = std::signal(kSignals[i], onStopSignal);
        // A signal ignored on purpose (nohup) stays ignored.
        if (earlier[i] == SIG_IGN)
            std::signal(kSignals[i], SIG_IGN);
    }
}

StopSignals::~StopSignals() {
    for (size_t i = 0; i < kSignals.size(); ++i)
        std::signal(kSignals[i], earlier[i] == SIG_ERR ? SIG_DFL : earlier[i]);
}

bool StopSignals::requested() {
    return caught != 0;
}

} // namespace lx730::cli
