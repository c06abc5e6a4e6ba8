// Kernel device events as the uevent netlink socket delivers them.
#pragma once

#include <string_view>

namespace lx730 {

// Whether a kernel message ("action@devpath" and NUL-separated KEY=value
// fields) is about a hidraw node, the only nodes HID enumeration lists.
[[nodiscard]] bool ueventConcernsHidraw(std::string_view message);

} // namespace lx730
