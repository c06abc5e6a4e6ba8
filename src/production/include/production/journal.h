// The production journal: one record for every key a run reaches, so that a
// batch never goes unrecorded. It holds no password, seed code, 3DES key or
// zone byte: the batch is known by a fingerprint of what identifies it.
#pragma once

#include "production/run.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace lx730::production {

// Result texts of a record. A key's row is "started" from before its first
// write until its steps are done; a row left "started" marks a key a crash or
// an outage interrupted. The run that finishes such a key marks that row
// "interrupted" and records its own as "resumed".
inline constexpr char kStarted[] = "started";
inline constexpr char kInterrupted[] = "interrupted";
inline constexpr char kProduced[] = "produced";
inline constexpr char kResumed[] = "resumed";
inline constexpr char kFailed[] = "failed";
inline constexpr char kAlreadyProduced[] = "already produced";
// Every result, in the order a filter offers them.
inline constexpr const char* kJournalResults[] = {kProduced, kResumed,  kFailed,
                                                  kAlreadyProduced, kStarted, kInterrupted};
// Verification texts of a record.
inline constexpr char kVerified[] = "verified";
inline constexpr char kMismatch[] = "mismatch";
inline constexpr char kNotChecked[] = "not checked";

struct JournalRecord {
    std::string time;      // UTC, "YYYY-MM-DDTHH:MM:SSZ"
    std::string station;   // --station, the setting, else the host name
    std::string operator_; // login name
    std::string batch;     // batchFingerprint()
    std::string serial;    // empty when it could not be read
    int32_t steps = 0;     // steps that succeeded
    int32_t resultCode = 0;
    std::string result;       // kStarted, kProduced, kResumed, kFailed or kAlreadyProduced
    std::string verification; // verificationText()
    int32_t batchSize = 0;    // the most keys of the batch the run allowed; 0: no limit
    // Unique in every journal and spool: a started row and its completion share
    // it, and a row forwarded twice is stored once.
    std::string rowId;

    bool operator==(const JournalRecord&) const = default;
};

// What the journal says of a key when a run comes to it, decided and recorded
// in one transaction.
struct Claim {
    enum class Outcome {
        Fresh,           // the run's started row is stored: the key is the run's
        Resume,          // the same for a key a run left half-made (see claimOutcome)
        AlreadyProduced, // produced for this batch, by any station
        Held,            // another run is producing it now
        BatchFull,       // the batch has its size
    };
    Outcome outcome = Outcome::Fresh;
    // The key's latest row before the claim (who, where and when); empty when none.
    JournalRecord latest;
    // Keys of the batch produced or in progress, this one included when claimed.
    int32_t batchCount = 0;

    [[nodiscard]] bool claimed() const {
        return outcome == Outcome::Fresh || outcome == Outcome::Resume;
    }
};

// What a claim makes of a key, from its latest row, before the batch's size
// is counted. Produced for this batch: left alone. Half-made: its row still
// started (a crash or an outage; the claim marks such rows interrupted), or
// failed for this batch after its login went through, so that it may hold the
// batch's new password: resumed. Anything else: fresh.
[[nodiscard]] Claim::Outcome claimOutcome(const JournalRecord& latest, const std::string& batch);

// Which records to read; every condition given must hold.
struct JournalFilter {
    std::optional<std::string> serial; // lowercase; shorter than a serial: a prefix of it
    std::optional<std::string> batch;
    std::optional<std::string> station;
    std::optional<std::string> result;
    std::optional<std::string> since; // UTC time text, as recorded: at or after it
    std::optional<std::string> until; // UTC time text: before it

    bool operator==(const JournalFilter&) const = default;
};

// Where a record stands in the journal's order (time, then the order of storing).
struct JournalPosition {
    std::string time;
    int64_t row = 0;
};

struct JournalQuery {
    JournalFilter filter;
    bool newestFirst = false;
    std::optional<int64_t> last;          // only the newest N of the matching records
    std::optional<JournalPosition> after; // only the records past this one, in the order read
};

// Called for each record read, with its place; returns false to stop reading.
using JournalSink = std::function<bool(const JournalRecord&, const JournalPosition&)>;

// How a filtered part of the journal went.
struct JournalCount {
    std::string value; // a batch, a station or a result
    int64_t count = 0;

    bool operator==(const JournalCount&) const = default;
};
struct JournalHourCount {
    std::string hour; // UTC, "YYYY-MM-DDTHH"
    std::string station;
    int64_t produced = 0;

    bool operator==(const JournalHourCount&) const = default;
};
struct JournalCodeCount {
    int32_t code = 0;
    int64_t count = 0;

    bool operator==(const JournalCodeCount&) const = default;
};
// How far a batch with a size has come: keys produced or resumed for it, of its size.
struct JournalBatchProgress {
    int64_t done = 0;
    int32_t size = 0; // as its latest run with a size set it

    bool operator==(const JournalBatchProgress&) const = default;
};
struct JournalStats {
    int64_t records = 0;
    std::vector<JournalCount> byBatch;
    std::vector<JournalCount> byStation;
    std::vector<JournalCount> byResult;
    std::vector<JournalHourCount> producedPerHour; // by hour, then station
    std::vector<JournalCodeCount> failures;        // the most frequent code first
    // When the filter names a batch that has a size: the whole batch's progress,
    // whatever else the filter says, since the size counts all of its keys.
    std::optional<JournalBatchProgress> batchProgress;
};

class JournalError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class Journal {
  public:
    virtual ~Journal() = default;
    // Proves the journal can take a record now; throws JournalError otherwise.
    virtual void checkWritable() = 0;
    // Looks the serial up, counts the batch (when started.batchSize > 0) and,
    // when the key is the run's to produce, stores started (result kStarted)
    // and holds the key for this journal object until complete(). A key with no
    // serial is always the run's. Throws JournalError; nothing is held then.
    [[nodiscard]] virtual Claim claim(const JournalRecord& started) = 0;
    // Stores the row of record.rowId, over the one there is (a started row, or
    // the same row forwarded before), and releases the key's hold. Durable when
    // it returns; throws JournalError when the row was not stored.
    virtual void store(const JournalRecord& record) = 0;
    // Reads the records a query names, one at a time, without holding them;
    // throws JournalError.
    virtual void read(const JournalQuery& query, const JournalSink& sink) = 0;
    [[nodiscard]] virtual JournalStats stats(const JournalFilter& filter) = 0;
    // True when a record was stored or changed, by any process, since the last call
    // (the first call only starts watching).
    [[nodiscard]] virtual bool changedSinceLastAsked() = 0;

    // Oldest first, all in memory: for a few records.
    [[nodiscard]] std::vector<JournalRecord> records(const JournalFilter& filter);
};

// Rows the journal could not take, kept in an SQLite file of the user's (mode
// 0600) until they are forwarded to it.
class Spool {
  public:
    virtual ~Spool() = default;
    // Throws JournalError when the row could not be kept either.
    virtual void keep(const JournalRecord& record) = 0;
    // Stores every kept row in journal, oldest first, each forgotten once
    // stored; a row stored twice is there once (its id), so a forward cut
    // short is simply done again. The count forwarded; throws JournalError.
    virtual int forwardTo(Journal& journal) = 0;
    [[nodiscard]] virtual const std::filesystem::path& path() const = 0;
};

// Creates the file at the first row kept.
[[nodiscard]] std::unique_ptr<Spool> openSpool(const std::filesystem::path& path);

// Beside the default journal: spool.sqlite in its folder.
[[nodiscard]] std::filesystem::path defaultSpoolPath();

// $XDG_DATA_HOME/lx730/journal.sqlite, else ~/.local/share/lx730/journal.sqlite
// (%LOCALAPPDATA%\lx730 on Windows). Throws JournalError when the environment
// names no absolute folder: the journal never lands in the working folder.
[[nodiscard]] std::filesystem::path defaultJournalPath();

enum class JournalAccess {
    Write, // creates the file, its folder and its tables, or brings them up to date
    Read,  // writes nothing: a missing file reads as an empty journal
};

// Called once each time a wait for another program's hold on a journal file
// has lasted 2 s; the wait goes on up to journalTimeout(). A server queues
// its clients itself, and a slow one meets the timeout instead.
using JournalWaitNotice = std::function<void()>;

// Opens the journal a location names: empty for the default file, a
// "postgresql://" or "postgres://" URL, a "sqlite:" URL or a file path.
// Throws JournalError.
[[nodiscard]] std::unique_ptr<Journal> openJournal(const std::string& location,
                                                   JournalAccess access = JournalAccess::Write,
                                                   JournalWaitNotice waitNotice = {});

// How long the journal may keep a run waiting (a lock, a connection, an
// answer): the setting [production] journal_timeout in seconds, else 10 s.
[[nodiscard]] std::chrono::milliseconds journalTimeout();

// A new row id: 32 hexadecimal digits, unique across processes and stations.
[[nodiscard]] std::string newRowId();

// MD5 of the identification code's 32-byte block and the three zones, as hex.
[[nodiscard]] std::string batchFingerprint(const std::string& identificationCodeGbk,
                                           const ProductionParameters& parameters);

// Who and where, read once for a run.
struct Station {
    std::string station;
    std::string operator_;
};
// stationName names the station when not empty; else the setting
// [production] station, else the host name.
[[nodiscard]] Station thisStation(const std::string& stationName = {});

[[nodiscard]] std::string utcNow();


} // namespace lx730::production
