/*
 * Holds one process-wide diagnostics callback and its context, set through the C entry point and
 * called by reportDiagnostic for each message. The mutex guards only the pair itself.
 */
#include "device/diagnostics.h"

#include "lx730/lx730.h"

#include <mutex>

namespace lx730 {

namespace {

struct Receiver {
    KeyDiagnosticsCallback callback = nullptr;
    void* context = nullptr;
};

std::mutex receiverMutex;
Receiver receiver;

} // namespace

void reportDiagnostic(const std::string& message) {
    // Copying the pair under the lock keeps the callback and its context matched while another
    // thread replaces them.
    Receiver current;
    {
        const std::scoped_lock lock(receiverMutex);
        current = receiver;
    }
    // Called unlocked, so that the callback may set another one.
    if (current.callback)
        current.callback(message.c_str(), current.context);
}

} // namespace lx730

extern "C" void KeySetDiagnosticsCallback(KeyDiagnosticsCallback callback, void* context) {
    const std::scoped_lock lock(lx730::receiverMutex);
    lx730::receiver = {callback, context};
}
