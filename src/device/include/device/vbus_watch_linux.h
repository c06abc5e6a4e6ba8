// Tells when keys may have come to or gone from the virtual key bus: sockets
// made or removed in the bus directory, which may itself be made after the
// watch starts, and removed again. Linux: inotify.
#pragma once

#include "device/platform.h"

#include <functional>
#include <memory>
#include <string>

namespace lx730::vbus {

// Null when the system refuses a watch. The listener is called on a thread of
// the watch's own, never after the subscription is destroyed.
[[nodiscard]] std::unique_ptr<ChangeSubscription> watchBusDirectory(const std::string& directory,
                                                                    std::function<void()> listener);

} // namespace lx730::vbus
