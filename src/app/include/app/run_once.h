// The single-instance guard. The first copy of the console to attach owns it;
// a later copy finds that one, brings it to the front and quits without a
// window. When the guard cannot be set up, every copy runs unguarded.
//
// Attach last in start-up; detach before anything else is finalised.
#pragma once

#include <functional>

class QWidget;

namespace lx730::app {

inline constexpr char kRunOnceName[] = "{730A7740-D358-4447-BBB8-AF031EA0A79A}";

// The main window, looked up when a later copy asks for it (the first copy
// finds the running one before its main window exists); may return null.
using RunOnceWindow = std::function<QWidget*()>;

void RunOnceAttach();
// False when this copy is to run: it owns the guard (and from now on answers
// later copies with window) or runs unguarded. True when another copy runs;
// that one has been asked to come to the front.
bool RunOnceFindRunning(RunOnceWindow window);
void RunOnceDetach();

} // namespace lx730::app
