// The production journal: one record for every key a run reaches, so that a
// batch never goes unrecorded. It holds no password, seed code, 3DES key or
// zone byte: the batch is known by a fingerprint of what identifies it.
#pragma once

#include "production/run.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace lx730::production {

// Result texts of a record.
inline constexpr char kProduced[] = "produced";
inline constexpr char kFailed[] = "failed";
inline constexpr char kAlreadyProduced[] = "already produced";
// Verification texts of a record.
inline constexpr char kVerified[] = "verified";
inline constexpr char kMismatch[] = "mismatch";
inline constexpr char kNotChecked[] = "not checked";

struct JournalRecord {
    std::string time;      // UTC, "YYYY-MM-DDTHH:MM:SSZ"
    std::string station;   // host name
    std::string operator_; // login name
    std::string batch;     // batchFingerprint()
    std::string serial;    // empty when it could not be read
    int32_t steps = 0;     // steps that succeeded
    int32_t resultCode = 0;
    std::string result;       // kProduced, kFailed or kAlreadyProduced
    std::string verification; // verificationText()

    bool operator==(const JournalRecord&) const = default;
};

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
struct JournalStats {
    int64_t records = 0;
    std::vector<JournalCount> byBatch;
    std::vector<JournalCount> byStation;
    std::vector<JournalCount> byResult;
    std::vector<JournalHourCount> producedPerHour; // by hour, then station
    std::vector<JournalCodeCount> failures;        // the most frequent code first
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
    // Throws JournalError when the record was not stored.
    virtual void append(const JournalRecord& record) = 0;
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

// $XDG_DATA_HOME/lx730/journal.sqlite, else ~/.local/share/lx730/journal.sqlite
// (%LOCALAPPDATA%\lx730 on Windows). Throws JournalError when the environment
// names no absolute folder: the journal never lands in the working folder.
[[nodiscard]] std::filesystem::path defaultJournalPath();

// Opens the journal a location names: empty for the default file, a
// "postgresql://" or "postgres://" URL, a "sqlite:" URL or a file path.
// Creates the file, its folder and its tables as needed; throws JournalError.
[[nodiscard]] std::unique_ptr<Journal> openJournal(const std::string& location);

// MD5 of the identification code's 32-byte block and the three zones, as hex.
[[nodiscard]] std::string batchFingerprint(const std::string& identificationCodeGbk,
                                           const ProductionParameters& parameters);

// Who and where, read once for a run.
struct Station {
    std::string station;
    std::string operator_;
};
[[nodiscard]] Station thisStation();

[[nodiscard]] std::string utcNow();


} // namespace lx730::production
