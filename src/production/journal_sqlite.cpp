// The journal in one SQLite file, the default for a single station.
#include "production/journal.h"
#include "production/journal_query.h"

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
        sqlite3* database = nullptr;
        const int opened = sqlite3_open_v2(path.string().c_str(), &database,
                                           SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        database_.reset(database);
        if (opened != SQLITE_OK)
            fail("cannot open");
        sqlite3_busy_timeout(database_.get(), kBusyTimeoutMs);
        distrustTheSchema();
        refuseForeignObjects();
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
        // A trigger added since the journal was opened may drop the row without an error.
        if (sqlite3_changes(database_.get()) != 1)
            throw JournalError(path_.string() + ": cannot write: the record was not stored");
    }

    void read(const JournalQuery& query, const JournalSink& sink) override {
        const Statement select = prepare(recordsSql(query));
        int step = SQLITE_ROW;
        while ((step = sqlite3_step(select.get())) == SQLITE_ROW) {
            JournalRecord record;
            std::string* texts[] = {&record.time, &record.station, &record.operator_, &record.batch,
                                    &record.serial};
            int column = 0;
            for (std::string* text : texts)
                *text = columnText(select.get(), column++);
            record.steps = sqlite3_column_int(select.get(), column++);
            record.resultCode = sqlite3_column_int(select.get(), column++);
            record.result = columnText(select.get(), column++);
            record.verification = columnText(select.get(), column++);
            const JournalPosition position{record.time, sqlite3_column_int64(select.get(), column)};
            if (!sink(record, position))
                return;
        }
        if (step != SQLITE_DONE)
            fail("cannot read");
    }

    JournalStats stats(const JournalFilter& filter) override {
        JournalStats stats;
        eachRow(countSql(filter),
                [&](sqlite3_stmt* row) { stats.records = sqlite3_column_int64(row, 0); });
        const std::pair<const char*, std::vector<JournalCount>*> groups[] = {
            {"batch", &stats.byBatch}, {"station", &stats.byStation}, {"result", &stats.byResult}};
        for (const auto& [column, target] : groups) {
            std::vector<JournalCount>* counts = target; // clang 14 cannot capture a binding
            eachRow(countBySql(filter, column), [&](sqlite3_stmt* row) {
                counts->push_back({columnText(row, 0), sqlite3_column_int64(row, 1)});
            });
        }
        eachRow(producedPerHourSql(filter), [&](sqlite3_stmt* row) {
            stats.producedPerHour.push_back(
                {columnText(row, 0), columnText(row, 1), sqlite3_column_int64(row, 2)});
        });
        eachRow(failuresSql(filter), [&](sqlite3_stmt* row) {
            stats.failures.push_back({sqlite3_column_int(row, 0), sqlite3_column_int64(row, 1)});
        });
        return stats;
    }

    // data_version changes when another connection commits; this connection's
    // own writes are seen by the writer already.
    bool changedSinceLastAsked() override {
        const Statement version = prepare("PRAGMA data_version");
        if (sqlite3_step(version.get()) != SQLITE_ROW)
            fail("cannot read");
        const int64_t current = sqlite3_column_int64(version.get(), 0);
        const bool changed = lastDataVersion_ && *lastDataVersion_ != current;
        lastDataVersion_ = current;
        return changed;
    }

  private:
    // The file may come from elsewhere: its schema calls no function with side
    // effects and cannot be made to corrupt the file.
    void distrustTheSchema() {
        sqlite3_db_config(database_.get(), SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
        sqlite3_db_config(database_.get(), SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    }

    // The program creates no trigger or view: one there could record nothing
    // (a trigger dropping rows) or change what it records.
    void refuseForeignObjects() {
        Statement found =
            prepare("SELECT type || ' ' || name FROM sqlite_master WHERE type IN ('trigger', "
                    "'view') ORDER BY type, name");
        std::string foreign;
        while (sqlite3_step(found.get()) == SQLITE_ROW)
            foreign += (foreign.empty() ? "" : ", ") + columnText(found.get(), 0);
        if (!foreign.empty())
            throw JournalError(path_.string() + ": has " + foreign +
                               ", which this program did not create; refusing to use it");
    }

    void prepareSchema() {
        const int current = schemaVersion();
        if (current > kSchemaVersion)
            throw JournalError(path_.string() + ": journal schema version " +
                               std::to_string(current) + " is newer than this program's " +
                               std::to_string(kSchemaVersion));
        execute(kCreateSchema);
        execute(journalIndexesSql());
    }

    // Finished before the schema changes: an index cannot go while a statement reads.
    int schemaVersion() {
        const Statement version = prepare("PRAGMA user_version");
        return sqlite3_step(version.get()) == SQLITE_ROW ? sqlite3_column_int(version.get(), 0) : 0;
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

    Statement prepare(const JournalSql& query) {
        Statement statement = prepare(query.sql.c_str());
        int column = 1;
        for (const std::string& value : query.values)
            bindText(statement.get(), column++, value);
        return statement;
    }

    void eachRow(const JournalSql& query, const std::function<void(sqlite3_stmt*)>& use) {
        const Statement statement = prepare(query);
        int step = SQLITE_ROW;
        while ((step = sqlite3_step(statement.get())) == SQLITE_ROW)
            use(statement.get());
        if (step != SQLITE_DONE)
            fail("cannot read");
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
    std::optional<int64_t> lastDataVersion_;
};

} // namespace

std::unique_ptr<Journal> openSqliteJournal(const std::filesystem::path& path) {
    return std::make_unique<SqliteJournal>(path);
}

} // namespace lx730::production
