// The production journal: one record for every key a run reaches, so that a
// batch never goes unrecorded. It holds no password, seed code, 3DES key or
// zone byte: the batch is known by a fingerprint of what identifies it.
#pragma once

#include "production/run.h"

#include <cstdint>
#include <filesystem>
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

struct JournalFilter {
    std::optional<std::string> serial;
    std::optional<std::string> since; // records at or after this UTC time text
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
    // Oldest first.
    [[nodiscard]] virtual std::vector<JournalRecord> records(const JournalFilter& filter) = 0;
};

// $XDG_DATA_HOME/lx730/journal.sqlite, else ~/.local/share/lx730/journal.sqlite
// (%LOCALAPPDATA%\lx730 on Windows).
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

// Records as CSV (RFC 4180) with a header line.
[[nodiscard]] std::string journalCsv(const std::vector<JournalRecord>& records);

} // namespace lx730::production
