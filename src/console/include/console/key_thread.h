// The console's key operations run on one thread of their own, one at a time,
// so that a slow or stalled key never freezes a window. The GUI thread waits
// for each call as for a modal operation: windows repaint and timers fire, the
// whole application shows the busy cursor, and user input to every window is
// held back, so that no second operation can start before the first has ended.
#pragma once

#include <QObject>

class QWidget;

#include <functional>
#include <optional>
#include <type_traits>

namespace lx730::console {

// Runs call on the key thread and returns once it has ended. Callable from the
// GUI thread only.
void runOnKeyThread(const std::function<void()>& call);

template <typename Call> auto onKeyThread(Call&& call) -> std::invoke_result_t<Call&> {
    using Result = std::invoke_result_t<Call&>;
    if constexpr (std::is_void_v<Result>) {
        runOnKeyThread(call);
    } else {
        std::optional<Result> result;
        runOnKeyThread([&] { result.emplace(call()); });
        return std::move(*result);
    }
}

// Runs action on the GUI thread and waits for it (at once when called there).
// While it runs, input is not held back: it may show a message box for the user.
// What action throws is thrown here.
void runOnGuiThread(const std::function<void()>& action);

// Runs action on the GUI thread with user input reaching every window, as
// runOnGuiThread does: for a question asked while a call holds input back.
void withInputLetThrough(const std::function<void()>& action);

// The close box of window reaches it even while a call holds input back, so
// that a window running a long flow can offer to stop it.
void letCloseThrough(QWidget* window);

// Marks a flow of several key calls (a production run): work deferred with
// whenKeysIdle waits until the whole flow has ended, not just its current call.
class KeyFlow {
  public:
    KeyFlow();
    ~KeyFlow();
    KeyFlow(const KeyFlow&) = delete;
    KeyFlow& operator=(const KeyFlow&) = delete;
};

// True while a key call or a KeyFlow runs.
[[nodiscard]] bool keysBusy();

// Runs action on the GUI thread once no key call or flow runs: at once when
// none does, otherwise right after the last one ends. Dropped if context is
// destroyed first. For plug notifications, which must not start a search in
// the middle of another operation.
void whenKeysIdle(QObject* context, std::function<void()> action);

} // namespace lx730::console
