// An emulated LX730 key: the key's side of the command protocol, as its
// firmware would answer it, with faults that tests can inject.
#pragma once

#include "device/frame.h"
#include "keysim/hid_emulated.h"
#include "lx730/lx730.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <span>
#include <vector>

namespace lx730::keysim {

// What a key keeps in its flash.
struct KeyState {
    uint32_t deviceType = kDeviceTypeLx730;
    std::array<uint8_t, 16> managementDigest{};  // MD5 of the password's 32-byte block
    std::array<uint8_t, 16> managementDigest2{}; // MD5 of managementDigest (command 0x6B)
    std::array<uint8_t, 16> loginDigest{};       // command 0x60
    std::array<uint8_t, LX730_ID_CODE_SIZE> identificationCode{};
    std::array<uint8_t, LX730_ZONE0_SIZE> zone0{};
    std::array<uint8_t, LX730_ZONE1_SIZE> zone1{};
    std::array<uint8_t, LX730_ZONE2_SIZE> zone2{};
    std::array<uint8_t, LX730_TDES_KEY_SIZE> tdesKey{};
    std::array<uint8_t, 16> serial{};
    std::array<uint8_t, 3> productionDate{}; // year - 2000, month, day
    std::array<uint8_t, 16> infoBlock{};

    bool operator==(const KeyState&) const = default;
};

// A key as it leaves the factory: password "kavol", identification code of 32
// 'F', zones and 3DES key zero, the given serial and production date.
KeyState factoryState(const std::array<uint8_t, 16>& serial,
                      const std::array<uint8_t, 3>& productionDate);
// Factory state with a serial drawn from the generator and today's date.
KeyState factoryState(std::mt19937& random);

// Status bytes this key answers with (any value but 0xAA is an error).
namespace status {
inline constexpr uint8_t kUnknownCommand = 0x01;
inline constexpr uint8_t kBadParameter = 0x02;
inline constexpr uint8_t kNotLoggedIn = 0x04;
inline constexpr uint8_t kWrongPassword = 0x05;
inline constexpr uint8_t kFlashWriteFailed = 0x03;
} // namespace status

enum class FaultKind {
    DropAnswer,      // the get-feature call fails, as if the key never answered
    CorruptChecksum, // answer's checksum byte is wrong
    WrongMarker,     // answer byte 0 differs from the request's
    WrongCommand,    // answer byte 1 differs from the request's
    WrongNonce,      // answer bytes 5-6 differ from the request's
    Status,          // answer carries `status` instead of doing the command
    Stall,           // the key takes `stallMs` (on the key's clock), then the get fails
    Unplug,          // the key is pulled out before it answers this frame
    CorruptWrite,    // the key answers success but stores other bytes than it was sent;
                     // counts only frames that store bytes
};

// Applies to matching frames number `skip`, skip+1, ..., skip+count-1 (0-based,
// counted among matching frames only). command 0 matches every command.
struct Fault {
    FaultKind kind = FaultKind::DropAnswer;
    uint8_t command = 0;
    int skip = 0;
    int count = 1;
    uint8_t status = 0;
    uint32_t stallMs = 0;
};

// One request as the key understood it (frames it could not decode are logged
// with valid false).
struct FrameRecord {
    bool valid = false;
    uint8_t marker = 0;
    uint8_t command = 0;
    uint8_t parameter = 0;
    uint16_t address = 0;
    std::vector<uint8_t> data; // the bytes the command takes (0 for none)
    uint8_t answeredStatus = 0;
};

class EmulatedKey : public EmulatedHidDevice {
  public:
    explicit EmulatedKey(KeyState state, uint32_t randomSeed = std::random_device{}());

    HidInterfaceInfo attributes() const override;
    bool present() const override { return !pulled_; }
    bool setFeature(const uint8_t* report, size_t length) override;
    bool getFeature(uint8_t* report, size_t length) override;

    const KeyState& state() const { return state_; }
    KeyState& state() { return state_; }
    bool loggedIn() const { return loggedIn_; }

    void addFault(const Fault& fault);
    void clearFaults();
    // A pulled key answers nothing until replugged; replugging ends the login.
    void pull();
    void replug();
    // Lets the Stall fault spend time on the host's clock (tests use a fake one).
    void setClock(Clock* clock) { clock_ = clock; }
    // Stores the state after each command that changed it, as the key writes its
    // flash. When it returns false the command fails with kFlashWriteFailed and
    // the state stays as it was, so the key never claims what it did not keep.
    using FlashWriter = std::function<bool(const KeyState&)>;
    void setFlashWriter(FlashWriter writer) { flashWriter_ = std::move(writer); }
    // Overrides the attributes this interface reports (for devices that are not keys).
    void setAttributes(uint16_t vendorId, uint16_t productId, uint16_t featureReportLength);

    // The latest frames received, at most kLogLimit of them, so that a key
    // serving for days keeps a bounded log.
    static constexpr size_t kLogLimit = 1024;
    const std::vector<FrameRecord>& log() const { return log_; }
    void clearLog() {
        log_.clear();
        frameCount_ = 0;
    }
    // Frames received (set-feature calls that carried a frame) since clearLog.
    size_t frameCount() const { return frameCount_; }

  private:
    struct Reply;
    struct ArmedFault {
        Fault fault;
        int matches = 0; // matching frames seen so far
    };

    [[nodiscard]] bool carriesFrame(size_t length) const;
    [[nodiscard]] std::optional<FrameKey> frameKeyFor(uint8_t marker) const;
    void refuseFrame(uint8_t marker);
    [[nodiscard]] std::optional<Fault> takeFault(uint8_t command);
    [[nodiscard]] Reply replyTo(const Frame& request, const std::optional<Fault>& fault);
    [[nodiscard]] Reply executeAndStore(const Frame& request);
    [[nodiscard]] Reply execute(const Frame& request);
    struct CommandRule;
    // The rule of a command code, or nullptr for a command the key does not know.
    [[nodiscard]] static const CommandRule* ruleFor(uint8_t code);
    [[nodiscard]] Reply login(const Frame& request);
    [[nodiscard]] Reply handOutChannelKey();
    [[nodiscard]] Reply accessZone(std::span<uint8_t> zone, bool write, const Frame& request);
    void queueAnswer(const Frame& request, const Reply& reply, const FrameKey& key,
                     const std::optional<Fault>& fault);
    [[nodiscard]] Frame buildAnswer(const Frame& request, const Reply& reply);
    [[nodiscard]] uint8_t randomByte();
    void logFrame(FrameRecord record);

    KeyState state_;
    std::mt19937 random_;
    std::optional<FrameKey> channelKey_;
    bool loggedIn_ = false;
    bool pulled_ = false;
    Clock* clock_ = nullptr;
    FlashWriter flashWriter_;
    uint16_t vendorId_ = LX730_VENDOR_ID;
    uint16_t productId_ = LX730_PRODUCT_ID;
    uint16_t featureReportLength_ = kFrameSize + 1;
    std::vector<ArmedFault> faults_;
    std::optional<Frame> pendingAnswer_; // as it goes on the wire
    std::optional<uint32_t> pendingStallMs_;
    std::vector<FrameRecord> log_;
    size_t frameCount_ = 0;
};

} // namespace lx730::keysim
