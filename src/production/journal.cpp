/*
 * Turns a journal location into an opened journal and supplies what each row carries: a random row
 * id, the batch fingerprint, the station and operator, and the UTC time. openJournal picks the
 * store by the location's scheme, and before handing a file to SQLite it claims it through
 * claimDefaultJournalFile or claimNamedJournalFile. claimOutcome decides from a serial's latest
 * row whether a run skips the key, resumes it or starts it fresh.
 */
#include "production/journal.h"

#include "base/hex.h"
#include "base/user_folders.h"
#include "device/md5.h"
#include "production/journal_file.h"
#include "production/journal_url.h"
#include "settings/console_settings.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <random>

#ifdef _WIN32
#include <process.h>
#include <windows.h>
#else
#include <pwd.h>
#include <unistd.h>
#endif

namespace lx730::production {

std::unique_ptr<Journal> openSqliteJournal(const std::filesystem::path& path, JournalAccess access,
                                           JournalWaitNotice waitNotice);
std::unique_ptr<Journal> openPostgresJournal(const std::string& url, JournalAccess access);

namespace {

std::string hostName() {
#ifdef _WIN32
    char name[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD size = sizeof name;
    // On success GetComputerNameA sets size to the name's length without its terminating zero, so
    // the string takes exactly the name.
    return GetComputerNameA(name, &size) ? std::string(name, size) : std::string();
#else
    char name[256] = {};
    // Passing one byte less than the buffer keeps the last zero in place, so the name stays
    // terminated even when gethostname cuts it.
    return ::gethostname(name, sizeof name - 1) == 0 ? std::string(name) : std::string();
#endif
}

std::string loginName() {
#ifdef _WIN32
    const char* name = std::getenv("USERNAME");
#else
    // The account the process runs as, not whatever the terminal was opened by.
    if (const passwd* account = ::getpwuid(::geteuid()))
        return account->pw_name;
    const char* name = std::getenv("USER");
#endif
    return name != nullptr ? name : "";
}

// A named journal's folder is made when missing, closed to others.
void makeMissingFolder(const std::filesystem::path& journal) {
    const std::filesystem::path folder = journal.parent_path();
    std::error_code error;
    // An existing folder keeps its mode and is never tightened here; only a missing one is
    // created.
    if (folder.empty() || std::filesystem::exists(folder, error))
        return;
    std::filesystem::create_directories(folder, error);
    if (!error)
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all, error);
    if (error)
        throw JournalError(journal.string() + ": " + error.message());
}

} // namespace

std::filesystem::path defaultJournalPath() {
    try {
        return userFolder(UserFolder::Data) / "lx730" / "journal.sqlite";
    } catch (const UserFolderError& error) {
        throw JournalError(error.what());
    }
}

std::filesystem::path defaultSpoolPath() {
    return defaultJournalPath().parent_path() / "spool.sqlite";
}

std::unique_ptr<Journal> openJournal(const std::string& location, JournalAccess access,
                                     JournalWaitNotice waitNotice) {
    // Only the scheme is repeated, since the rest of a URL may hold a password.
    if (const auto scheme = unknownJournalScheme(location))
        throw JournalError("a journal is a file, sqlite:///PATH or postgresql://HOST/DB; '" +
                           *scheme + "://' is none of them");
    if (location.starts_with("postgresql://") || location.starts_with("postgres://"))
        return openPostgresJournal(location, access);
    constexpr std::string_view kSqliteScheme = "sqlite://";
    std::filesystem::path path = location;
    if (location.empty())
        path = defaultJournalPath();
    else if (location.starts_with(kSqliteScheme))
        path = location.substr(kSqliteScheme.size());
    // Reading creates nothing and changes nothing, but checks what is there.
    if (access == JournalAccess::Read) {
        std::error_code error;
        // For the default journal the folder's presence decides, for a named one the file's;
        // symlink_status does not follow links, so a link counts as there even when it points
        // nowhere.
        const std::filesystem::path place = location.empty() ? path.parent_path() : path;
        const bool there = std::filesystem::symlink_status(place, error).type() !=
                           std::filesystem::file_type::not_found;
        if (there && location.empty())
            claimDefaultJournalFile(path);
        else if (there)
            claimNamedJournalFile(path);
        return openSqliteJournal(path, access, std::move(waitNotice));
    }
    if (location.empty()) {
        claimDefaultJournalFile(path);
    } else {
        // The folder must exist before the claim, which creates the file inside it.
        makeMissingFolder(path);
        claimNamedJournalFile(path);
    }
    return openSqliteJournal(path, access, std::move(waitNotice));
}

std::chrono::milliseconds journalTimeout() {
    constexpr std::chrono::seconds kDefault{10};
    const std::optional<std::string> setting = settings::ConsoleSettings::load().value(settings::kJournalTimeout);
    if (!setting)
        return kDefault;
    int seconds = 0;
    const auto [end, error] =
        std::from_chars(setting->data(), setting->data() + setting->size(), seconds);
    // The whole setting must be a number and above zero: "30" gives 30 seconds, while "30s", "0"
    // or "-5" give the default of 10.
    const bool whole = error == std::errc() && end == setting->data() + setting->size();
    return whole && seconds > 0 ? std::chrono::seconds(seconds) : kDefault;
}

// A digest of where and when, and of whatever randomness the system gives: a
// random_device alone may be deterministic on some systems.
std::string newRowId() {
    // The counter makes two ids of the same process and clock tick still differ.
    static std::atomic<uint64_t> counter{0};
    std::random_device random;
    const auto now = std::chrono::system_clock::now().time_since_epoch().count();
    const auto tick = std::chrono::steady_clock::now().time_since_epoch().count();
#ifdef _WIN32
    const long long process = _getpid();
#else
    const long long process = ::getpid();
#endif
    const std::string seed = hostName() + "/" + std::to_string(process) + "/" +
                             std::to_string(now) + "/" + std::to_string(tick) + "/" +
                             std::to_string(counter++) + "/" + std::to_string(random()) + "/" +
                             std::to_string(random());
    uint8_t digest[16];
    Md5Bytes(reinterpret_cast<const uint8_t*>(seed.data()), static_cast<int32_t>(seed.size()),
             digest);
    // 16 digest bytes come back as 32 hexadecimal digits.
    return toHex(digest);
}

std::string batchFingerprint(const std::string& identificationCodeGbk,
                             const ProductionParameters& parameters) {
    // The code is cut or zero-padded to one text field, so two codes that share that block, such
    // as "abc" and "abc" followed by zero bytes, give the same fingerprint.
    std::array<uint8_t, LX730_TEXT_FIELD_SIZE> code{};
    std::copy_n(identificationCodeGbk.begin(), std::min(identificationCodeGbk.size(), code.size()),
                code.begin());
    Md5State state;
    Md5Begin(&state);
    Md5Feed(&state, code.data(), static_cast<int32_t>(code.size()));
    // The zones are fed in the order 0, 1, 2; the 3DES key and the passwords never enter the
    // fingerprint.
    Md5Feed(&state, parameters.zone0.data(), static_cast<int32_t>(parameters.zone0.size()));
    Md5Feed(&state, parameters.zone1.data(), static_cast<int32_t>(parameters.zone1.size()));
    Md5Feed(&state, parameters.zone2.data(), static_cast<int32_t>(parameters.zone2.size()));
    uint8_t digest[16];
    Md5End(&state, digest);
    return toHex(digest);
}

Station thisStation(const std::string& stationName) {
    // An explicit name wins; otherwise a non-empty station setting, else the host name. The
    // operator is always the process's login name.
    if (!stationName.empty())
        return {stationName, loginName()};
    const std::optional<std::string> setting = settings::ConsoleSettings::load().value(settings::kStation);
    return {setting && !setting->empty() ? *setting : hostName(), loginName()};
}

std::string utcNow() {
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm utc{};
#ifdef _WIN32
    gmtime_s(&utc, &now);
#else
    gmtime_r(&now, &utc);
#endif
    char text[32];
    // The format yields 20 characters, well within the 32-byte buffer.
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

Claim::Outcome claimOutcome(const JournalRecord& latest, const std::string& batch) {
    const bool thisBatch = latest.batch == batch;
    // Traced: a produced or resumed row of this batch skips the key; a started row of any batch,
    // or a failed row of this batch after at least one step, resumes it; anything else, such as a
    // failure before any step or a row of another batch, starts fresh.
    if (thisBatch && (latest.result == kProduced || latest.result == kResumed))
        return Claim::Outcome::AlreadyProduced;
    if (latest.result == kStarted || (thisBatch && latest.result == kFailed && latest.steps > 0))
        return Claim::Outcome::Resume;
    return Claim::Outcome::Fresh;
}

std::vector<JournalRecord> Journal::records(const JournalFilter& filter) {
    std::vector<JournalRecord> found;
    JournalQuery query;
    query.filter = filter;
    // The callback keeps every record it is given and returns true each time.
    read(query, [&](const JournalRecord& record, const JournalPosition&) {
        found.push_back(record);
        return true;
    });
    return found;
}

} // namespace lx730::production
