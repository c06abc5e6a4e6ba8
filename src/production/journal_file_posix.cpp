/*
 * Claims a journal file before SQLite opens it, refusing files this user should not write to. The
 * default journal gets a private folder and a private file, created when missing. A named journal
 * is created exclusively with mode 0600; when it already exists, it must be a regular file owned
 * by the effective user, otherwise JournalError is thrown.
 */
#include "production/journal_file.h"

#include "base/private_files.h"
#include "production/journal.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lx730::production {

namespace {

// Read and write for the owner only, the 0600 a new named journal gets.
constexpr mode_t kPrivateFileMode = S_IRUSR | S_IWUSR;

[[noreturn]] void refuse(const std::filesystem::path& path, const std::string& reason) {
    throw JournalError(path.string() + ": " + reason + "; refusing to use it as the journal");
}

} // namespace

void claimDefaultJournalFile(const std::filesystem::path& path) {
    try {
        makePrivateFolder(path.parent_path().string());
    } catch (const std::runtime_error& refused) {
        // Rethrown as JournalError so that callers of the claim catch one error type.
        throw JournalError(refused.what());
    }
    std::string problem;
    if (!openPrivateFile(path.string(), O_RDWR | O_CREAT, problem).valid())
        throw JournalError(problem + "; refusing to use it as the journal");
}

void claimNamedJournalFile(const std::filesystem::path& path) {
    // Created here, so that SQLite finds it and keeps its mode.
    const UniqueFd created(::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                                  kPrivateFileMode));
    if (created.valid() || errno != EEXIST)
        return; // a path that cannot be created: opening says why
    // stat follows links: O_NOFOLLOW with O_EXCL reports a link as existing, so a link to this
    // user's own regular file passes, while a dangling one returns here for opening to report.
    struct stat node {};
    if (::stat(path.c_str(), &node) != 0)
        return;
    if (!S_ISREG(node.st_mode))
        refuse(path, "is not a regular file");
    if (node.st_uid != ::geteuid())
        refuse(path, "belongs to user " + std::to_string(node.st_uid) + ", not to this user (" +
                         std::to_string(::geteuid()) + ")");
}

} // namespace lx730::production
