// A build without a database library: every journal it cannot open is refused,
// so production stops rather than going unrecorded.
#include "production/journal.h"
#include "production/journal_url.h"

namespace lx730::production {

#ifndef LX730_HAVE_SQLITE
std::unique_ptr<Journal> openSqliteJournal(const std::filesystem::path& path, JournalAccess,
                                           JournalWaitNotice) {
    throw JournalError(path.string() + ": this build has no SQLite journal");
}

namespace {

// Keeps nothing: the row is reported as lost, and there is nothing to forward.
class NoSpool : public Spool {
  public:
    explicit NoSpool(std::filesystem::path path) : path_(std::move(path)) {}
    void keep(const JournalRecord&) override {
        throw JournalError(path_.string() + ": this build has no SQLite spool");
    }
    int forwardTo(Journal&) override { return 0; }
    [[nodiscard]] const std::filesystem::path& path() const override { return path_; }

  private:
    std::filesystem::path path_;
};

} // namespace

std::unique_ptr<Spool> openSpool(const std::filesystem::path& path) {
    return std::make_unique<NoSpool>(path);
}
#endif

#ifndef LX730_HAVE_POSTGRESQL
std::unique_ptr<Journal> openPostgresJournal(const std::string& url, JournalAccess) {
    throw JournalError(redactedJournalUrl(url) + ": this build has no PostgreSQL journal");
}
#endif

} // namespace lx730::production
