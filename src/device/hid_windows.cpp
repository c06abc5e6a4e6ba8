/*
 * Loads the HID and device set-up libraries at run time, takes their entry points into an Entries
 * record, and uses them to list present HID interfaces and exchange feature reports with them. A
 * successful start must come first: until then enumerate adds nothing and open returns null.
 * enumerate walks every present HID device interface, and describe turns each one it can open for
 * read and write into a HidInterfaceInfo with attributes and feature report length. open returns a
 * WindowsHidDevice that owns the file handle and keeps copies of the two feature entry points from
 * Entries.
 */
#include "device/hid_windows.h"

#include "lx730/lx730.h"

#include <windows.h>
// The HID and set-up headers need windows.h first.
#include <hidsdi.h>
#include <setupapi.h>

#include <array>
#include <optional>
#include <type_traits>

namespace lx730 {

namespace {

// Room for the interface detail with its path; a longer path would not fit the
// key table anyway.
constexpr DWORD kInterfaceDetailSize = 1024;

// Deleter that frees the module when a Library is reset or destroyed; unique_ptr does not call it
// on null.
struct LibraryFree {
    void operator()(HMODULE module) const { FreeLibrary(module); }
};
using Library = std::unique_ptr<std::remove_pointer_t<HMODULE>, LibraryFree>;

// Deleter that closes the handle; openShared turns INVALID_HANDLE_VALUE into null, so this runs
// only on a real handle.
struct HandleClose {
    void operator()(HANDLE handle) const { CloseHandle(handle); }
};
using UniqueHandle = std::unique_ptr<void, HandleClose>;

// Looks the name up in the library and stores it as Function; false when the entry point is
// absent, with entry left null.
template <typename Function> bool resolve(HMODULE library, const char* name, Function& entry) {
    // Through void (*)(), the one function pointer type GCC lets convert to any other.
    entry = reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(library, name)));
    return entry != nullptr;
}

// Opens for read and write while letting other handles read and write too, so an interface another
// program already has open can still be opened; empty on failure.
UniqueHandle openShared(const char* path) {
    const HANDLE handle =
        CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_EXISTING, 0, nullptr);
    return UniqueHandle(handle == INVALID_HANDLE_VALUE ? nullptr : handle);
}

} // namespace

// Owns both loaded libraries; each function pointer stays null until its resolve call succeeds.
struct WindowsHidBackend::Entries {
    Library hid;
    Library setup;
    decltype(&HidD_GetPreparsedData) getPreparsedData = nullptr;
    decltype(&HidD_GetFeature) getFeature = nullptr;
    decltype(&HidD_SetFeature) setFeature = nullptr;
    decltype(&HidD_GetAttributes) getAttributes = nullptr;
    decltype(&HidP_GetCaps) getCaps = nullptr;
    decltype(&HidD_FreePreparsedData) freePreparsedData = nullptr;
    decltype(&HidD_GetHidGuid) getHidGuid = nullptr;
    decltype(&SetupDiGetClassDevsA) getClassDevs = nullptr;
    decltype(&SetupDiGetDeviceInterfaceDetailA) getInterfaceDetail = nullptr;
    decltype(&SetupDiDestroyDeviceInfoList) destroyDeviceInfoList = nullptr;
    decltype(&SetupDiEnumDeviceInterfaces) enumDeviceInterfaces = nullptr;

    // The && chain stops at the first missing entry point and leaves the later pointers null;
    // start then discards the whole record.
    bool resolveHidEntries() {
        HMODULE library = hid.get();
        return resolve(library, "HidD_GetPreparsedData", getPreparsedData) &&
               resolve(library, "HidD_GetFeature", getFeature) &&
               resolve(library, "HidD_SetFeature", setFeature) &&
               resolve(library, "HidD_GetAttributes", getAttributes) &&
               resolve(library, "HidP_GetCaps", getCaps) &&
               resolve(library, "HidD_FreePreparsedData", freePreparsedData) &&
               resolve(library, "HidD_GetHidGuid", getHidGuid);
    }

    // Resolved only after the HID entries, so a library lacking entries in both is reported as
    // missing a HID entry.
    bool resolveSetupEntries() {
        HMODULE library = setup.get();
        return resolve(library, "SetupDiGetClassDevsA", getClassDevs) &&
               resolve(library, "SetupDiGetDeviceInterfaceDetailA", getInterfaceDetail) &&
               resolve(library, "SetupDiDestroyDeviceInfoList", destroyDeviceInfoList) &&
               resolve(library, "SetupDiEnumDeviceInterfaces", enumDeviceInterfaces);
    }

    // 0 when the interface has no feature reports or its capabilities cannot be read.
    uint16_t featureReportLength(HANDLE device) const {
        PHIDP_PREPARSED_DATA preparsed = nullptr;
        if (!getPreparsedData(device, &preparsed))
            return 0;
        HIDP_CAPS caps{};
        const bool known = getCaps(preparsed, &caps) == HIDP_STATUS_SUCCESS;
        // Freed before returning, on success and failure alike. The length counts the report ID
        // byte: a 64-byte report gives 65.
        freePreparsedData(preparsed);
        return known ? caps.FeatureReportByteLength : 0;
    }

    // Nothing for an interface that cannot be opened for read and write.
    std::optional<HidInterfaceInfo> describe(HDEVINFO devices,
                                             SP_DEVICE_INTERFACE_DATA& interfaceData) const {
        // The buffer is aligned for the detail struct, and cbSize gets the fixed struct size the
        // set-up API expects, not the buffer size. A path too long for the buffer makes the call
        // fail and the interface is skipped.
        alignas(SP_DEVICE_INTERFACE_DETAIL_DATA_A) std::array<char, kInterfaceDetailSize> buffer{};
        auto* const detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_A*>(buffer.data());
        detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A);
        SP_DEVINFO_DATA deviceData{};
        deviceData.cbSize = sizeof deviceData;
        if (!getInterfaceDetail(devices, &interfaceData, detail, kInterfaceDetailSize, nullptr,
                                &deviceData))
            return std::nullopt;
        const UniqueHandle device = openShared(detail->DevicePath);
        if (!device)
            return std::nullopt;
        HIDD_ATTRIBUTES attributes{};
        attributes.Size = sizeof attributes;
        // Attributes that cannot be read stay zero, which no key has.
        getAttributes(device.get(), &attributes);
        HidInterfaceInfo info;
        info.path = detail->DevicePath;
        info.vendorId = attributes.VendorID;
        info.productId = attributes.ProductID;
        info.versionNumber = attributes.VersionNumber;
        info.featureReportLength = featureReportLength(device.get());
        // The device node is new at every plug, while the path stays the same.
        info.instanceId = std::to_string(deviceData.DevInst);
        return info;
    }
};

namespace {

// The device owns its handle, which closes when the device is destroyed.
class WindowsHidDevice : public HidDevice {
  public:
    WindowsHidDevice(UniqueHandle handle, const WindowsHidBackend::Entries& entries)
        : handle_(std::move(handle)), setFeature_(entries.setFeature),
          getFeature_(entries.getFeature) {}

    bool setFeature(const uint8_t* report, size_t length) override {
        // The driver only reads the report; the declaration just lacks the const.
        return setFeature_(handle_.get(), const_cast<uint8_t*>(report),
                           static_cast<ULONG>(length)) != FALSE;
    }

    // Fills report with up to length bytes; true only when the call succeeds.
    bool getFeature(uint8_t* report, size_t length) override {
        return getFeature_(handle_.get(), report, static_cast<ULONG>(length)) != FALSE;
    }

  private:
    UniqueHandle handle_;
    decltype(WindowsHidBackend::Entries::setFeature) setFeature_;
    decltype(WindowsHidBackend::Entries::getFeature) getFeature_;
};

} // namespace

WindowsHidBackend::WindowsHidBackend(std::string hidLibrary, std::string setupLibrary)
    : hidLibrary_(std::move(hidLibrary)), setupLibrary_(std::move(setupLibrary)) {}

WindowsHidBackend::~WindowsHidBackend() = default;

// A repeated call after success returns 0 at once. On failure the local record frees whatever was
// loaded and entries_ stays null, so start can be retried. The checks run in order, so a missing
// HID library is reported before the set-up library is even tried.
int WindowsHidBackend::start() {
    if (entries_)
        return 0;
    auto entries = std::make_unique<Entries>();
    entries->hid.reset(LoadLibraryA(hidLibrary_.c_str()));
    if (!entries->hid)
        return LX730_E_HID_LIBRARY;
    entries->setup.reset(LoadLibraryA(setupLibrary_.c_str()));
    if (!entries->setup)
        return LX730_E_SETUP_LIBRARY;
    if (!entries->resolveHidEntries())
        return LX730_E_HID_ENTRY;
    if (!entries->resolveSetupEntries())
        return LX730_E_SETUP_ENTRY;
    entries_ = std::move(entries);
    return 0;
}

// Appends to out without clearing it first.
void WindowsHidBackend::enumerate(std::vector<HidInterfaceInfo>& out) {
    if (!entries_)
        return;
    GUID hidGuid{};
    entries_->getHidGuid(&hidGuid);
    const HDEVINFO devices =
        entries_->getClassDevs(&hidGuid, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    if (devices == INVALID_HANDLE_VALUE)
        return;
    SP_DEVICE_INTERFACE_DATA interfaceData{};
    interfaceData.cbSize = sizeof interfaceData;
    // The index rises until enumDeviceInterfaces fails, which ends the list; an interface describe
    // rejects is skipped without ending the loop.
    for (DWORD index = 0;
         entries_->enumDeviceInterfaces(devices, nullptr, &hidGuid, index, &interfaceData);
         ++index) {
        if (auto info = entries_->describe(devices, interfaceData))
            out.push_back(std::move(*info));
    }
    // Destroyed only after the loop; the early returns above happen before the list exists.
    entries_->destroyDeviceInfoList(devices);
}

// Recognises the Win32 device namespace prefixes; it needs no entry points, so it also works
// before start.
bool WindowsHidBackend::ownsPath(const std::string& path) const {
    return path.starts_with(R"(\\?\)") || path.starts_with(R"(\\.\)");
}

// Null before start or when the path cannot be opened for read and write.
std::unique_ptr<HidDevice> WindowsHidBackend::open(const std::string& path) {
    if (!entries_)
        return nullptr;
    UniqueHandle device = openShared(path.c_str());
    if (!device)
        return nullptr;
    return std::make_unique<WindowsHidDevice>(std::move(device), *entries_);
}

} // namespace lx730
