// A build without a database library: every journal it cannot open is refused,
// so production stops rather than going unrecorded.
#include "production/journal.h"
#include "production/journal_url.h"

namespace lx730::production {

#ifndef LX730_HAVE_SQLITE
std::unique_ptr<Journal> openSqliteJournal(const std::filesystem::path& path) {
    throw JournalError(path.string() + ": this build has no SQLite journal");
}
#endif

#ifndef LX730_HAVE_POSTGRESQL
std::unique_ptr<Journal> openPostgresJournal(const std::string& url) {
    throw JournalError(redactedJournalUrl(url) + ": this build has no PostgreSQL journal");
}
#endif

} // namespace lx730::production
