// The production run: every attached key gets the same new management
// password, login password, identification code, zone contents and 3DES key.
// Shared by the production window and the lx730 tool, so it knows no Qt: what
// either does around a run (boxes, focus, cursor, status) goes through
// ProductionObserver.
#pragma once

#include "lx730/lx730.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace lx730::production {

class Journal;
struct JournalRecord;

inline constexpr int kProductionSteps = 8;
// The stage after the steps, as ProductionObserver::stepStarting names it.
inline constexpr int kReadBackStage = kProductionSteps;
// The result code of a key whose steps all succeeded but whose read-back
// differs from what was written, or could not be done.
inline constexpr int32_t kVerificationMismatch = 120;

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
    // After the eight steps, log in with the new password and read back what
    // they wrote.
    bool verify = false;
};

// The text a refused run points the user at.
enum class ProductionField {
    ManagementPassword,
    NewManagementPassword,
    SeedCode,
    IdentificationCode,
};

// The read-back after the eight steps.
enum class Verification { NotChecked, Passed, Mismatch };
// As the journal stores it: "not checked", "verified" or "mismatch".
[[nodiscard]] const char* verificationText(Verification verification);

// One key's part of a run.
struct KeyTally {
    int32_t index = 0;  // in the list of the run's key search
    std::string serial; // empty when the read failed
    // Produced by an earlier run of the same window or tool: left alone.
    bool alreadyProduced = false;
    int sent = 0;      // steps sent, in order; a failed login ends them
    int succeeded = 0; // steps whose result was 0
    std::array<int32_t, kProductionSteps> results{};
    Verification verification = Verification::NotChecked;

    [[nodiscard]] bool complete() const {
        return succeeded == kProductionSteps && verification != Verification::Mismatch;
    }
    // The result of the first step that failed, else kVerificationMismatch when
    // the read-back differed; 0 when neither.
    [[nodiscard]] int32_t firstFailure() const;
};

// What the window or the tool does around a run. Texts are UTF-8.
// An error of the run: in the observer's language, and in the Chinese the run
// writes it in, for a program that keeps one form whatever it speaks.
struct RunText {
    std::string shown;
    std::string source;

    bool operator==(const RunText&) const = default;
};

class ProductionObserver {
  public:
    virtual ~ProductionObserver() = default;
    // A modal error box: the run goes on once it is closed.
    virtual void showError(const RunText& text) = 0;
    virtual void focus(ProductionField field) = 0;
    // The busy cursor, over the whole application.
    virtual void setBusy(bool busy) = 0;
    // Shown at once, before the run goes on.
    virtual void setStatus(const std::string& text) = 0;
    // Before each of a key's eight steps (0 to 7) on key keyIndex of keyCount,
    // and before its read-back (kReadBackStage).
    virtual void stepStarting(int32_t /*keyIndex*/, int32_t /*keyCount*/, int /*step*/) {}
    // After each key's eight steps, with the record the journal took of it.
    virtual void keyDone(const KeyTally& tally, const JournalRecord& record) = 0;
    // The run's texts are written in Chinese (UTF-8, "%1" standing for a value);
    // a program speaking another language gives its translation of source.
    [[nodiscard]] virtual std::string translated(const char* source) const { return source; }
};

struct RunResult {
    // NoJournal: the journal could not be opened or written; production stopped.
    enum class End { Refused, NoJournal, NoKey, KeysDone };
    End end = End::Refused;
    // NoKey: KeyFind's result. KeysDone: the first failing step's result on the
    // key that ended the loop, 0 when every key succeeded.
    int32_t result = 0;
    // Keys attached that the loop never reached: beyond the search's 8, silent
    // at the search, or after the key that ended the loop.
    int32_t keysLeft = 0;

    bool operator==(const RunResult&) const = default;
};

// Opens the journal for a run; throws JournalError when it cannot.
using JournalOpener = std::function<std::unique_ptr<Journal>()>;

// Lives as long as the window: the success counter is never reset.
class ProductionRun {
  public:
    ProductionRun(ProductionObserver& observer, JournalOpener openJournal);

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
    // The failing key's first failure (0 when none failed) and the keys reached.
    struct LoopEnd {
        int32_t failure = 0;
        int32_t reached = 0;
        bool journalFailed = false;
    };
    [[nodiscard]] std::unique_ptr<Journal> writableJournal();
    [[nodiscard]] LoopEnd produceKeys(const KeyTexts& texts, const ProductionParameters& parameters,
                                      Journal& journal);
    [[nodiscard]] JournalRecord recordOf(const KeyTally& tally, const std::string& batch) const;
    [[nodiscard]] KeyTally produce(int32_t index, const KeyTexts& texts,
                                   const ProductionParameters& parameters);

    void sendSteps(KeyHandle handle, const KeyTexts& texts, const ProductionParameters& parameters,
                   KeyTally& tally);
    [[nodiscard]] static Verification readBack(KeyHandle handle, const KeyTexts& texts,
                                               const ProductionParameters& parameters);

    ProductionObserver& observer_;
    JournalOpener openJournal_;
    KeyHandle handles_[LX730_MAX_KEYS] = {};
    int32_t count_ = 0;
    int32_t successCount_ = 0;
    // Serials of the keys this run object has produced, never produced again.
    std::set<std::string> producedSerials_;
    // Receives the derived login password; not shown.
    std::array<char, 33> loginPassword_{};
};

} // namespace lx730::production
