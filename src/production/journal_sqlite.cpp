// The journal in one SQLite file, the default for a single station.
#include "production/journal.h"

#include <sqlite3.h>

#include <system_error>

namespace lx730::production {

namespace {

constexpr int kSchemaVersion = 1;
// Another station's process may hold the write lock for a moment.
constexpr int kBusyTimeoutMs = 10000;

constexpr char kCreateSchema[] = R"(
CREATE TABLE IF NOT EXISTS production_journal (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    time TEXT NOT NULL,
    station TEXT NOT NULL,
    operator TEXT NOT NULL,
    batch TEXT NOT NULL,
    serial TEXT NOT NULL,
    steps INTEGER NOT NULL,
    result_code INTEGER NOT NULL,
    result TEXT NOT NULL,
    verification TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS production_journal_serial ON production_journal (serial);
CREATE INDEX IF NOT EXISTS production_journal_time ON production_journal (time);
PRAGMA user_version = 1;
)";

struct DatabaseCloser {
    void operator()(sqlite3* database) const { sqlite3_close(database); }
};
struct StatementFinalizer {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

class SqliteJournal : public Journal {
  public:
    explicit SqliteJournal(const std::filesystem::path& path) : path_(path) {
        createFolder();
        sqlite3* database = nullptr;
        const int opened = sqlite3_open_v2(path.string().c_str(), &database,
                                           SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        database_.reset(database);
        if (opened != SQLITE_OK)
            fail("cannot open");
        sqlite3_busy_timeout(database_.get(), kBusyTimeoutMs);
        prepareSchema();
    }

    void checkWritable() override {
        // Takes the write lock without changing anything: a read-only file, a
        // full disk's lock file or a locked database all show here.
        execute("BEGIN IMMEDIATE");
        execute("ROLLBACK");
    }

    void append(const JournalRecord& record) override {
        Statement insert = prepare(
            "INSERT INTO production_journal (time, station, operator, batch, serial, steps, "
            "result_code, result, verification) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
        const std::string* texts[] = {&record.time, &record.station, &record.operator_,
                                      &record.batch, &record.serial};
        int column = 1;
        for (const std::string* text : texts)
            bindText(insert.get(), column++, *text);
        sqlite3_bind_int(insert.get(), column++, record.steps);
        sqlite3_bind_int(insert.get(), column++, record.resultCode);
        bindText(insert.get(), column++, record.result);
        bindText(insert.get(), column++, record.verification);
        if (sqlite3_step(insert.get()) != SQLITE_DONE)
            fail("cannot write");
    }

    std::vector<JournalRecord> records(const JournalFilter& filter) override {
        Statement query =
            prepare("SELECT time, station, operator, batch, serial, steps, result_code, result, "
                    "verification FROM production_journal WHERE (?1 IS NULL OR serial = ?1) AND "
                    "(?2 IS NULL OR time >= ?2) ORDER BY time, id");
        if (filter.serial)
            bindText(query.get(), 1, *filter.serial);
        if (filter.since)
            bindText(query.get(), 2, *filter.since);
        std::vector<JournalRecord> found;
        int step = SQLITE_ROW;
        while ((step = sqlite3_step(query.get())) == SQLITE_ROW) {
            JournalRecord record;
            std::string* texts[] = {&record.time, &record.station, &record.operator_, &record.batch,
                                    &record.serial};
            int column = 0;
            for (std::string* text : texts)
                *text = columnText(query.get(), column++);
            record.steps = sqlite3_column_int(query.get(), column++);
            record.resultCode = sqlite3_column_int(query.get(), column++);
            record.result = columnText(query.get(), column++);
            record.verification = columnText(query.get(), column++);
            found.push_back(std::move(record));
        }
        if (step != SQLITE_DONE)
            fail("cannot read");
        return found;
    }

  private:
    void createFolder() {
        const std::filesystem::path folder = path_.parent_path();
        std::error_code error;
        if (!folder.empty() && !std::filesystem::exists(folder, error)) {
            std::filesystem::create_directories(folder, error);
            if (!error)
                std::filesystem::permissions(folder, std::filesystem::perms::owner_all, error);
            if (error)
                throw JournalError(path_.string() + ": " + error.message());
        }
    }

    void prepareSchema() {
        Statement version = prepare("PRAGMA user_version");
        const int current =
            sqlite3_step(version.get()) == SQLITE_ROW ? sqlite3_column_int(version.get(), 0) : 0;
        if (current > kSchemaVersion)
            throw JournalError(path_.string() + ": journal schema version " +
                               std::to_string(current) + " is newer than this program's " +
                               std::to_string(kSchemaVersion));
        execute(kCreateSchema);
    }

    [[noreturn]] void fail(const char* what) const {
        const char* reason = database_ ? sqlite3_errmsg(database_.get()) : "out of memory";
        throw JournalError(path_.string() + ": " + what + ": " + reason);
    }

    void execute(const char* sql) {
        if (sqlite3_exec(database_.get(), sql, nullptr, nullptr, nullptr) != SQLITE_OK)
            fail("cannot write");
    }

    Statement prepare(const char* sql) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(database_.get(), sql, -1, &statement, nullptr) != SQLITE_OK)
            fail("cannot use");
        return Statement(statement);
    }

    static void bindText(sqlite3_stmt* statement, int column, const std::string& text) {
        sqlite3_bind_text(statement, column, text.data(), static_cast<int>(text.size()),
                          SQLITE_TRANSIENT);
    }

    static std::string columnText(sqlite3_stmt* statement, int column) {
        const auto* text = sqlite3_column_text(statement, column);
        return text ? std::string(reinterpret_cast<const char*>(text)) : std::string();
    }

    std::filesystem::path path_;
    std::unique_ptr<sqlite3, DatabaseCloser> database_;
};

} // namespace

std::unique_ptr<Journal> openSqliteJournal(const std::filesystem::path& path) {
    return std::make_unique<SqliteJournal>(path);
}

} // namespace lx730::production
