// A HID backend listing whatever the test puts in it. It reports no changes of
// its own: only the system's notifications make a controller look again.
#pragma once

#include "device/platform.h"

#include <memory>
#include <string>
#include <vector>

namespace lx730::testing {

class ListedBackend : public HidBackend {
  public:
    void enumerate(std::vector<HidInterfaceInfo>& out) override {
        out.insert(out.end(), interfaces.begin(), interfaces.end());
    }
    bool ownsPath(const std::string&) const override { return false; }
    std::unique_ptr<HidDevice> open(const std::string&) override { return nullptr; }

    std::vector<HidInterfaceInfo> interfaces;
};

} // namespace lx730::testing
