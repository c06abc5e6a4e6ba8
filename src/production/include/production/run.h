// The production run: every attached key gets the same new management
// password, login password, identification code, zone contents and 3DES key.
// Shared by the production window and the lx730 tool, so it knows no Qt: what
// either does around a run (boxes, focus, cursor, status) goes through
// ProductionObserver.
#pragma once

#include "lx730/lx730.h"
#include "production/key_contents.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace lx730::production {

class Journal;
class Spool;
struct JournalRecord;
struct Station;

inline constexpr int kProductionSteps = 8;
// The stage after the steps, as ProductionObserver::stepStarting names it.
inline constexpr int kReadBackStage = kProductionSteps;
// The result code of a key whose steps all succeeded but whose read-back
// differs from what was written, or could not be done.
inline constexpr int32_t kVerificationMismatch = 120;

// What a run writes into each key: the contents and these.
struct ProductionParameters : KeyContents {
    // Texts as typed, in UTF-8; they reach the key as GBK, trimmed.
    std::string managementPassword; // the keys' current one
    std::string newManagementPassword;
    std::string seedCode;
    std::string identificationCode;
    // After the eight steps, log in with the new password and read back what
    // they wrote.
    bool verify = false;
    // Names the station in the journal; empty: the setting, else the host name.
    std::string station;
    // The most keys of this batch produced across every station; 0: no limit.
    int32_t batchSize = 0;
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
    // Produced for this batch before, by any station: left alone.
    bool alreadyProduced = false;
    // Another run is producing it: left to that run, counted neither as failed nor as left.
    bool held = false;
    // Interrupted before (its latest row was left started): produced again.
    bool resumed = false;
    // Its row could not go to the journal and waits in the spool.
    bool spooled = false;
    // The key's latest row before this run came to it: who and when.
    std::string previousStation;
    std::string previousTime;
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
    // Why the run is held up, told while it waits: a window shows it as its
    // status; a terminal, which gets no status, as a line of its own.
    virtual void notice(const std::string& text) { setStatus(text); }
    // Before each of a key's eight steps (0 to 7) on key keyIndex of keyCount,
    // and before its read-back (kReadBackStage).
    virtual void stepStarting(int32_t /*keyIndex*/, int32_t /*keyCount*/, int /*step*/) {}
    // After each of the eight steps, with its result.
    virtual void stepDone(int32_t /*keyIndex*/, int /*step*/, int32_t /*result*/) {}
    // Asked before each key: true ends the run there, the keys after untouched.
    [[nodiscard]] virtual bool stopRequested() { return false; }
    // After each key's eight steps, with the record the journal took of it.
    virtual void keyDone(const KeyTally& tally, const JournalRecord& record) = 0;
    // The run's texts are written in Chinese (UTF-8, "%1" standing for a value);
    // a program speaking another language gives its translation of source.
    [[nodiscard]] virtual std::string translated(const char* source) const { return source; }
};

struct RunResult {
    // NoJournal: the journal could not be opened or written; production stopped.
    // Stopped: the observer asked to stop. BatchFull: the batch has its size.
    enum class End { Refused, NoJournal, NoKey, KeysDone, Stopped, BatchFull };
    End end = End::Refused;
    // NoKey: KeyFind's result. Otherwise the first failing step's result on the
    // key that ended the loop, 0 when no key failed.
    int32_t result = 0;
    // Keys attached that the loop never reached: beyond the search's 8, silent
    // at the search, or after the key that ended the loop.
    int32_t keysLeft = 0;
    // Keys another run was producing.
    int32_t keysHeld = 0;
    // With a batch size: the batch's keys produced or in progress, across stations.
    int32_t batchCount = 0;

    bool operator==(const RunResult&) const = default;
};

// Opens the journal for a run, telling waitNotice (a JournalWaitNotice, which
// journal.h declares) of a long wait on it; throws JournalError when it cannot.
using JournalOpener =
    std::function<std::unique_ptr<Journal>(const std::function<void()>& waitNotice)>;
// Opens the spool for the rows the journal cannot take (created only when one is kept).
using SpoolOpener = std::function<std::unique_ptr<Spool>()>;
[[nodiscard]] std::unique_ptr<Spool> openDefaultSpool();

// Lives as long as the window: the success counter is never reset.
class ProductionRun {
  public:
    ProductionRun(ProductionObserver& observer, JournalOpener openJournal,
                  SpoolOpener openSpool = openDefaultSpool);
    ~ProductionRun();
    ProductionRun(const ProductionRun&) = delete;
    ProductionRun& operator=(const ProductionRun&) = delete;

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
    // How the loop ended: the failing key's first failure (0 when none failed)
    // and the keys reached, by serial, so that a later search skips them.
    struct LoopEnd {
        RunResult::End end = RunResult::End::KeysDone;
        int32_t failure = 0;
        int32_t reached = 0;
        int32_t held = 0;
        int32_t batchCount = 0;
        std::set<std::string> serials;
    };
    // What every row of a run shares.
    struct RowStart;
    [[nodiscard]] std::unique_ptr<Journal> writableJournal();
    // The keys of the last search that loop has not reached yet; false when
    // the loop ends before the last of them.
    [[nodiscard]] bool produceKeys(const KeyTexts& texts, const ProductionParameters& parameters,
                                   Journal& journal, LoopEnd& loop);
    // One key, from its claim to its completed row; false when the loop ends with it.
    [[nodiscard]] bool produceKey(int32_t index, const std::string& serial, const KeyTexts& texts,
                                  const ProductionParameters& parameters, const RowStart& row,
                                  Journal& journal, LoopEnd& loop);
    [[nodiscard]] std::optional<RunText> record(Journal& journal, const JournalRecord& row,
                                                KeyTally& tally);
    [[nodiscard]] JournalRecord completedRow(const KeyTally& tally, JournalRecord row) const;
    void produce(KeyHandle handle, const KeyTexts& texts, const ProductionParameters& parameters,
                 KeyTally& tally);

    void sendSteps(KeyHandle handle, const KeyTexts& texts, const ProductionParameters& parameters,
                   KeyTally& tally);
    [[nodiscard]] static Verification readBack(KeyHandle handle, const KeyTexts& texts,
                                               const ProductionParameters& parameters);

    ProductionObserver& observer_;
    JournalOpener openJournal_;
    SpoolOpener openSpool_;
    std::unique_ptr<Spool> spool_; // of the run in progress
    KeyHandle handles_[LX730_MAX_KEYS] = {};
    int32_t count_ = 0;
    int32_t successCount_ = 0;
    // Receives the derived login password; not shown.
    std::array<char, 33> loginPassword_{};
};

} // namespace lx730::production
