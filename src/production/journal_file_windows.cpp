// On Windows the journal lives in the user's profile, which the system keeps
// the user's own; a named journal's access is the folder's ACL's business.
#include "production/journal_file.h"

namespace lx730::production {

void claimDefaultJournalFile(const std::filesystem::path& path) {
    std::error_code ignored; // a folder that cannot be made fails the open
    std::filesystem::create_directories(path.parent_path(), ignored);
}

void claimNamedJournalFile(const std::filesystem::path&) {}

} // namespace lx730::production
