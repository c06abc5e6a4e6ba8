// The production run: every attached key gets the same new management
// password, login password, identification code, zone contents and 3DES key.
// Shared by the production window and the lx730 tool, so it knows no Qt: what
// either does around a run (boxes, focus, cursor, status) goes through
// ProductionObserver.
#pragma once

#include "lx730/lx730.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace lx730::production {

inline constexpr int kProductionSteps = 8;

// What a run writes into each key.
struct ProductionParameters {
    // Texts as typed, in UTF-8; they reach the key as GBK, trimmed.
    std::string managementPassword; // the keys' current one
    std::string newManagementPassword;
    std::string seedCode;
    std::string identificationCode;
    std::array<uint8_t, LX730_ZONE0_SIZE> zone0{};
    std::array<uint8_t, LX730_ZONE1_SIZE> zone1{};
    std::array<uint8_t, LX730_ZONE2_SIZE> zone2{};
    std::array<uint8_t, LX730_TDES_KEY_SIZE> tdesKey{};
};

// The text a refused run points the user at.
enum class ProductionField {
    ManagementPassword,
    NewManagementPassword,
    SeedCode,
    IdentificationCode,
};

// One key's part of a run.
struct KeyTally {
    int32_t index = 0;  // in the list of the run's key search
    std::string serial; // empty unless serials are read, or when the read failed
    int succeeded = 0;  // steps whose result was 0
    std::array<int32_t, kProductionSteps> results{};

    [[nodiscard]] bool complete() const { return succeeded == kProductionSteps; }
    // The result of the first step that failed; 0 when none did.
    [[nodiscard]] int32_t firstFailure() const;
};

// What the window or the tool does around a run. Texts are UTF-8.
class ProductionObserver {
  public:
    virtual ~ProductionObserver() = default;
    // A modal error box: the run goes on once it is closed.
    virtual void showError(const std::string& text) = 0;
    virtual void focus(ProductionField field) = 0;
    // The busy cursor, over the whole application.
    virtual void setBusy(bool busy) = 0;
    // Shown at once, before the run goes on.
    virtual void setStatus(const std::string& text) = 0;
    // Before each of a key's eight steps (0 to 7) on key keyIndex of keyCount.
    virtual void stepStarting(int32_t /*keyIndex*/, int32_t /*keyCount*/, int /*step*/) {}
    // After each key's eight steps.
    virtual void keyDone(const KeyTally& tally) = 0;
};

// Reading a key's serial costs one more channel command per key (two frames).
enum class SerialReading { Off, BeforeEachKey };

struct RunResult {
    enum class End { Refused, NoKey, KeysDone };
    End end = End::Refused;
    // NoKey: KeyFind's result. KeysDone: the first failing step's result on the
    // key that ended the loop, 0 when every key succeeded.
    int32_t result = 0;

    bool operator==(const RunResult&) const = default;
};

// Lives as long as the window: the success counter is never reset.
class ProductionRun {
  public:
    explicit ProductionRun(ProductionObserver& observer,
                           SerialReading serials = SerialReading::Off);

    // KeyFind into the run's key handle list; its result.
    int32_t findKeys();
    RunResult run(const ProductionParameters& parameters);

    [[nodiscard]] int32_t successCount() const { return successCount_; }

  private:
    // The texts as the key takes them: trimmed GBK.
    struct KeyTexts {
        std::string managementPassword;
        std::string newManagementPassword;
        std::string seedCode;
        std::string identificationCode;
    };

    [[nodiscard]] std::optional<KeyTexts> checkedTexts(const ProductionParameters& parameters);
    [[nodiscard]] int32_t produceKeys(const KeyTexts& texts,
                                      const ProductionParameters& parameters);
    [[nodiscard]] KeyTally produce(int32_t index, const KeyTexts& texts,
                                   const ProductionParameters& parameters);

    ProductionObserver& observer_;
    SerialReading serials_;
    KeyHandle handles_[LX730_MAX_KEYS] = {};
    int32_t count_ = 0;
    int32_t successCount_ = 0;
    // Receives the derived login password; not shown.
    std::array<char, 33> loginPassword_{};
};

} // namespace lx730::production
