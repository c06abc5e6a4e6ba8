// Backend for the HID interfaces of a Windows system, through the HID and
// device set-up libraries. Both are loaded at start, so that a system without
// them gets a result code instead of a program that does not load.
#pragma once

#include "device/platform.h"

#include <memory>
#include <string>

namespace lx730 {

inline constexpr char kHidLibraryName[] = "hid.dll";
inline constexpr char kSetupLibraryName[] = "SetupApi.dll";

class WindowsHidBackend : public HidBackend {
  public:
    explicit WindowsHidBackend(std::string hidLibrary = kHidLibraryName,
                               std::string setupLibrary = kSetupLibraryName);
    ~WindowsHidBackend() override;
    WindowsHidBackend(const WindowsHidBackend&) = delete;
    WindowsHidBackend& operator=(const WindowsHidBackend&) = delete;

    // 3 or 4: the HID or set-up library did not load; 5 or 6: it lacks an entry point.
    int start() override;
    void enumerate(std::vector<HidInterfaceInfo>& out) override;
    bool ownsPath(const std::string& path) const override;
    std::unique_ptr<HidDevice> open(const std::string& path) override;

    struct Entries; // the loaded libraries and the entry points taken from them

  private:
    std::string hidLibrary_;
    std::string setupLibrary_;
    // Null until a start succeeds; kept from then on, so that a restart loads nothing.
    std::unique_ptr<Entries> entries_;
};

} // namespace lx730
