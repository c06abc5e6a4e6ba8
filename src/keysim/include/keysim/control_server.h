// Serves the daemon's control socket (see daemon.h) from one poll loop. Each
// connection has kControlDeadlineMs from its accept to deliver its request
// line and the same again, from then on, to take the reply; a connection that
// misses its deadline is dropped, its request not carried out. So a slow or
// stuck client holds up no other, and a request is carried out and answered,
// or neither.
#pragma once

#include "device/vbus.h"

#include <chrono>
#include <functional>
#include <string>

namespace lx730::keysim {

inline constexpr std::chrono::milliseconds kControlDeadline{2000};
// The longest request line; a longer one is dropped.
inline constexpr size_t kMaxControlRequestLength = 4096;

// Takes a request line without its "\n" and returns the whole reply.
using ControlHandler = std::function<std::string(const std::string& request)>;

// Serves connections to the listening socket until stopFd becomes readable.
// Throws std::runtime_error when polling fails.
void serveControlRequests(int listener, int stopFd, const ControlHandler& handle);

} // namespace lx730::keysim
