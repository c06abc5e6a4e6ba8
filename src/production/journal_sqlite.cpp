// The journal in one SQLite file, the default for a single station. Written in
// WAL mode with full sync, so that a row is on the disk before the run goes on;
// the keys being produced are held by locks on a file beside it.
#include "production/journal.h"
#include "production/journal_query.h"
#include "production/journal_file.h"
#include "production/key_holds.h"

#include <sqlite3.h>

#include <chrono>
#include <functional>
#include <system_error>
#include <thread>

namespace lx730::production {

namespace {

// Stored in the file's user_version, where 0 means no table yet. kSchemaSteps[n] takes a file from
// version n to n + 1.
constexpr int kSchemaVersion = 2;

// Each brings the schema from the version before it to its own.
constexpr const char* kSchemaSteps[kSchemaVersion] = {
    R"(
CREATE TABLE production_journal (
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
)",
    // Rows of version 1 get ids no writer makes.
    R"(
ALTER TABLE production_journal ADD COLUMN batch_size INTEGER NOT NULL DEFAULT 0;
ALTER TABLE production_journal ADD COLUMN row_id TEXT;
UPDATE production_journal SET row_id = 'v1-' || id;
CREATE UNIQUE INDEX production_journal_row_id ON production_journal (row_id);
)",
};

// The columns of a record, in JournalRecord's order.
constexpr char kColumns[] = "time, station, operator, batch, serial, steps, result_code, result, "
                            "verification, batch_size, row_id";

// Deleter for the connection handle, so the connection is closed however the journal goes away.
struct DatabaseCloser {
    void operator()(sqlite3* database) const { sqlite3_close(database); }
};
struct StatementFinalizer {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

// SQLITE_TRANSIENT makes SQLite copy the bytes, so text may be a temporary that ends before the
// statement is stepped. The explicit length keeps any embedded zero byte.
void bindText(sqlite3_stmt* statement, int column, const std::string& text) {
    sqlite3_bind_text(statement, column, text.data(), static_cast<int>(text.size()),
                      SQLITE_TRANSIENT);
}

// A NULL column reads as an empty string, and the text ends at its first zero byte.
std::string columnText(sqlite3_stmt* statement, int column) {
    const auto* text = sqlite3_column_text(statement, column);
    return text ? std::string(reinterpret_cast<const char*>(text)) : std::string();
}

// Reads a row selected with kColumns. The column indexes follow that list, so the two must change
// together.
JournalRecord recordAt(sqlite3_stmt* row) {
    JournalRecord record;
    std::string* texts[] = {&record.time, &record.station, &record.operator_, &record.batch,
                            &record.serial};
    int column = 0;
    for (std::string* text : texts)
        *text = columnText(row, column++);
    record.steps = sqlite3_column_int(row, column++);
    record.resultCode = sqlite3_column_int(row, column++);
    record.result = columnText(row, column++);
    record.verification = columnText(row, column++);
    record.batchSize = sqlite3_column_int(row, column++);
    record.rowId = columnText(row, column++);
    return record;
}

class SqliteJournal : public Journal {
  public:
    // Read access only opens an existing file and never creates or migrates it. Write access
    // creates the file if needed, sets WAL and full sync, then brings the schema up to
    // kSchemaVersion.
    SqliteJournal(const std::filesystem::path& path, JournalAccess access,
                  JournalWaitNotice waitNotice = {})
        : path_(path), waitNotice_(std::move(waitNotice)) {
        if (access == JournalAccess::Read) {
            openForReading();
            return;
        }
        open(SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        execute("PRAGMA journal_mode = WAL");
        execute("PRAGMA synchronous = FULL");
        prepareSchema();
    }

    void checkWritable() override {
        // Takes the write lock without changing anything: a read-only file, a
        // full disk's lock file or a locked database all show here.
        execute("BEGIN IMMEDIATE");
        execute("ROLLBACK");
        checkInPlace();
    }

    // A record without a serial is inserted with no hold and no decision. Otherwise the serial's
    // hold is taken before any transaction. When it cannot be taken, the result is Held, with the
    // serial's latest row (or an empty record) and batch count 0, and the database is not written.
    Claim claim(const JournalRecord& started) override {
        if (started.serial.empty()) {
            insert(started);
            return {};
        }
        checkInPlace();
        if (!holds().tryHold(started.serial))
            return {Claim::Outcome::Held, latestRow(started.serial).value_or(JournalRecord{}), 0};
        try {
            // BEGIN IMMEDIATE takes the write lock up front, so the rows decide() reads cannot
            // change before the insert commits.
            execute("BEGIN IMMEDIATE");
            Claim claim = decide(started);
            // Older started rows of the serial are marked interrupted before the new one is
            // inserted; in the other order the new row would be marked too.
            if (claim.outcome == Claim::Outcome::Resume)
                markInterrupted(started.serial);
            if (claim.claimed())
                insert(started);
            execute("COMMIT");
            // A claimed serial keeps its hold after commit, and store() of its finished record
            // releases it.
            if (!claim.claimed())
                holds_->release(started.serial);
            return claim;
        } catch (const JournalError&) {
            // The ROLLBACK result is not checked, so the JournalError that was caught is the one
            // rethrown; the hold is given up either way.
            sqlite3_exec(database_.get(), "ROLLBACK", nullptr, nullptr, nullptr);
            holds_->release(started.serial);
            throw;
        }
    }

    // Writes a finished record keyed by row_id. A row with that row_id, such as the one claim()
    // inserted, gets its steps, result code, result and verification replaced and keeps its time,
    // station and other columns. A new row_id inserts a full row, so storing the same record twice
    // leaves one row.
    void store(const JournalRecord& record) override {
        Statement upsert = prepare(
            "INSERT INTO production_journal (time, station, operator, batch, serial, steps, "
            "result_code, result, verification, batch_size, row_id) VALUES (?, ?, ?, ?, ?, ?, ?, "
            "?, ?, ?, ?) ON CONFLICT (row_id) DO UPDATE SET steps = excluded.steps, "
            "result_code = excluded.result_code, result = excluded.result, "
            "verification = excluded.verification");
        bindRecord(upsert.get(), record);
        const int stepped = sqlite3_step(upsert.get());
        // The hold goes whether or not the write succeeded. holds_ exists only after a claim on
        // this journal, so stores to a spool take and release none.
        if (!record.serial.empty() && holds_)
            holds_->release(record.serial);
        if (stepped != SQLITE_DONE)
            fail("cannot write");
        checkInPlace();
        checkStored();
        // A trigger added since the journal was opened may drop the row without an error.
        if (sqlite3_changes(database_.get()) != 1)
            throw JournalError(path_.string() + ": cannot write: the record was not stored");
    }

    // Returns nothing when there is no file or no table. Columns come in kRecordColumns order,
    // with id at index 9 read into the paging position rather than the record. A false from the
    // sink stops the read without an error.
    void read(const JournalQuery& query, const JournalSink& sink) override {
        if (!database_ || version_ == 0)
            return; // nothing recorded yet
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
            // Pairs time with id, the same keys as the (time, id) paging condition of recordsSql.
            const JournalPosition position{record.time, sqlite3_column_int64(select.get(), column++)};
            record.batchSize = sqlite3_column_int(select.get(), column++);
            record.rowId = columnText(select.get(), column);
            if (!sink(record, position))
                return;
        }
        if (step != SQLITE_DONE)
            fail("cannot read");
    }

    // Runs each grouped query with the same filter. With no file or no table, every count stays
    // empty or zero.
    JournalStats stats(const JournalFilter& filter) override {
        JournalStats stats;
        if (!database_ || version_ == 0)
            return stats;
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
        // Batch progress needs a single batch. It stays unset when no row of that batch recorded a
        // size above 0, since the query then returns no row.
        if (filter.batch)
            eachRow(batchProgressSql(*filter.batch), [&](sqlite3_stmt* row) {
                // Column 0 is the size and column 1 the count, stored count first.
                stats.batchProgress = {sqlite3_column_int64(row, 1), sqlite3_column_int(row, 0)};
            });
        return stats;
    }

    // data_version changes when another connection commits; this connection's
    // own writes are seen by the writer already.
    bool changedSinceLastAsked() override {
        if (!database_)
            return false;
        const Statement version = prepare("PRAGMA data_version");
        if (sqlite3_step(version.get()) != SQLITE_ROW)
            fail("cannot read");
        const int64_t current = sqlite3_column_int64(version.get(), 0);
        // The first call only records the version and answers false; later calls compare with the
        // value seen last. Example: versions 4, 4, 5 answer false, false, true.
        const bool changed = lastDataVersion_ && *lastDataVersion_ != current;
        lastDataVersion_ = current;
        return changed;
    }

  protected:
    // Opened by the first claim, so that a journal only stored to (a spool) has no such file.
    KeyHolds& holds() {
        if (!holds_)
            holds_ = std::make_unique<KeyHolds>(path_.string() + ".holds");
        return *holds_;
    }

    // Every row as stored, ids and all, in the order stored.
    std::vector<JournalRecord> allRows() {
        // Ordered by id, the rows come back in insertion order, which forwardTo keeps when passing
        // them on.
        const Statement query = prepare(selectRows() + " ORDER BY id");
        std::vector<JournalRecord> rows;
        int step = SQLITE_ROW;
        while ((step = sqlite3_step(query.get())) == SQLITE_ROW)
            rows.push_back(recordAt(query.get()));
        if (step != SQLITE_DONE)
            fail("cannot read");
        return rows;
    }

    // Deletes the rows with that row_id, at most one under the unique index. An unknown row_id
    // deletes nothing and is not an error.
    void forget(const std::string& rowId) {
        Statement remove = prepare("DELETE FROM production_journal WHERE row_id = ?");
        bindText(remove.get(), 1, rowId);
        if (sqlite3_step(remove.get()) != SQLITE_DONE)
            fail("cannot write");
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
        // Runs in open() for both read and write access, before the temporary view of a version 1
        // journal is made. The error names every trigger and view found.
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

    // Inside the claim's transaction.
    Claim decide(const JournalRecord& started) {
        // claimOutcome chooses from the serial's latest row and the new batch. An already produced
        // serial, or a batch size of 0, ends the decision here; otherwise the distinct other
        // serials of the batch are counted.
        Claim claim;
        claim.latest = latestRow(started.serial).value_or(JournalRecord{});
        claim.outcome = claimOutcome(claim.latest, started.batch);
        if (claim.outcome == Claim::Outcome::AlreadyProduced || started.batchSize == 0)
            return claim;
        // Interrupted keys count: they are resumed, not replaced.
        Statement count = prepare(
            "SELECT COUNT(DISTINCT serial) FROM production_journal WHERE batch = ?1 AND serial "
            "<> ?2 AND result IN ('started', 'produced', 'resumed')");
        bindText(count.get(), 1, started.batch);
        bindText(count.get(), 2, started.serial);
        if (sqlite3_step(count.get()) != SQLITE_ROW)
            fail("cannot read");
        const int32_t others = sqlite3_column_int(count.get(), 0);
        // Example: a batch of size 3 with 2 other serials gives batch count 3, this serial being
        // the third. With 3 others the outcome is BatchFull, and batchCount reports those 3.
        if (others >= started.batchSize) {
            claim.outcome = Claim::Outcome::BatchFull;
            claim.batchCount = others;
            return claim;
        }
        claim.batchCount = others + 1;
        return claim;
    }

    // The highest id is the row inserted last, whatever its time.
    std::optional<JournalRecord> latestRow(const std::string& serial) {
        Statement query = prepare(selectRows() + " WHERE serial = ? ORDER BY id DESC LIMIT 1");
        bindText(query.get(), 1, serial);
        const int step = sqlite3_step(query.get());
        if (step == SQLITE_ROW)
            return recordAt(query.get());
        if (step != SQLITE_DONE)
            fail("cannot read");
        return std::nullopt;
    }

    // Every started row of the serial changes, whatever its batch; rows with other results are
    // kept.
    void markInterrupted(const std::string& serial) {
        Statement update = prepare("UPDATE production_journal SET result = 'interrupted' WHERE "
                                   "serial = ? AND result = 'started'");
        bindText(update.get(), 1, serial);
        if (sqlite3_step(update.get()) != SQLITE_DONE)
            fail("cannot write");
    }

    // Unlike store(), a duplicate row_id fails here on the unique index and is reported as cannot
    // write.
    void insert(const JournalRecord& record) {
        Statement statement = prepare(
            "INSERT INTO production_journal (time, station, operator, batch, serial, steps, "
            "result_code, result, verification, batch_size, row_id) VALUES (?, ?, ?, ?, ?, ?, ?, "
            "?, ?, ?, ?)");
        bindRecord(statement.get(), record);
        if (sqlite3_step(statement.get()) != SQLITE_DONE)
            fail("cannot write");
        checkStored();
    }

    // A trigger added since the journal was opened may drop the row without an error.
    void checkStored() const {
        if (sqlite3_changes(database_.get()) != 1)
            throw JournalError(path_.string() + ": cannot write: the record was not stored");
    }

    // Binds parameters 1 to 11 in kColumns order, matching the column lists of both insert
    // statements.
    static void bindRecord(sqlite3_stmt* statement, const JournalRecord& record) {
        const std::string* texts[] = {&record.time, &record.station, &record.operator_,
                                      &record.batch, &record.serial};
        int column = 1;
        for (const std::string* text : texts)
            bindText(statement, column++, *text);
        sqlite3_bind_int(statement, column++, record.steps);
        sqlite3_bind_int(statement, column++, record.resultCode);
        bindText(statement, column++, record.result);
        bindText(statement, column++, record.verification);
        sqlite3_bind_int(statement, column++, record.batchSize);
        bindText(statement, column++, record.rowId);
    }

    [[nodiscard]] std::string selectRows() const {
        return std::string("SELECT ") + kColumns + " FROM production_journal";
    }

    // No file leaves no connection and version 0, so read and stats answer empty. An error while
    // checking for the file goes on to open it, leaving any failure to sqlite3_open_v2. This
    // connection never migrates: a file of version 0 reads as empty, and a newer version is
    // refused.
    void openForReading() {
        std::error_code error;
        if (!std::filesystem::exists(path_, error) && !error)
            return; // nothing recorded yet
        open(SQLITE_OPEN_READONLY);
        version_ = schemaVersion();
        if (version_ == 0)
            return;
        checkVersionKnown();
        // Read as it is, an older journal shows the columns it lacks through a
        // view in the connection's own temporary schema, which shadows the table.
        if (version_ == 1)
            execute("CREATE TEMP VIEW production_journal AS SELECT *, 0 AS batch_size, "
                    "'v1-' || id AS row_id FROM main.production_journal");
    }

    // The handle is kept even when opening fails, so fail() can read SQLite's message from it;
    // fail() reports out of memory only when no handle was made.
    void open(int flags) {
        sqlite3* database = nullptr;
        const int opened = sqlite3_open_v2(path_.string().c_str(), &database, flags, nullptr);
        database_.reset(database);
        if (opened != SQLITE_OK)
            fail("cannot open");
        // Another station's process may hold the write lock for a moment.
        sqlite3_busy_handler(database_.get(), &SqliteJournal::waitWhileBusy, this);
        // Set before refuseForeignObjects runs the connection's first query.
        distrustTheSchema();
        refuseForeignObjects();
    }

    // SQLite's own busy timeout, with a word to the user once the wait gets long:
    // a station held up without one looks hung.
    static int waitWhileBusy(void* journal, int attempt) {
        // Bridge for SQLite's C callback. True retries the locked operation; false makes SQLite
        // give up with SQLITE_BUSY.
        return static_cast<SqliteJournal*>(journal)->waitWhileBusy(attempt) ? 1 : 0;
    }

    // Attempt 0 starts a new wait: it records the start, reads journalTimeout() once and rearms
    // the notice. The notice fires at most once per wait, after 2 seconds, and each retry sleeps
    // 10 ms. Example: with a 5 second limit, the user is told after about 2 seconds and the
    // operation fails after about 5.
    bool waitWhileBusy(int attempt) {
        using Clock = std::chrono::steady_clock;
        constexpr std::chrono::seconds kNoticeAfter{2};
        if (attempt == 0) {
            waitStart_ = Clock::now();
            waitLimit_ = journalTimeout();
            waitNoticed_ = false;
        }
        const Clock::duration waited = Clock::now() - waitStart_;
        if (waited >= waitLimit_)
            return false;
        if (waited >= kNoticeAfter && !waitNoticed_) {
            waitNoticed_ = true;
            if (waitNotice_)
                waitNotice_();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return true;
    }

    // A file removed or replaced under the open connection takes rows that no
    // reader will ever see: SQLite itself writes on without a word.
    void checkInPlace() {
        // Throws only when the file control succeeds and answers nonzero; if SQLite cannot tell,
        // the write goes on.
        int moved = 0;
        if (sqlite3_file_control(database_.get(), "main", SQLITE_FCNTL_HAS_MOVED, &moved) ==
                SQLITE_OK &&
            moved != 0)
            throw JournalError(path_.string() +
                               ": cannot write: the file was removed or replaced since it was opened");
    }

    // A new file reads 0.
    int schemaVersion() {
        Statement version = prepare("PRAGMA user_version");
        if (sqlite3_step(version.get()) != SQLITE_ROW)
            fail("cannot read");
        return sqlite3_column_int(version.get(), 0);
    }

    void checkVersionKnown() const {
        if (version_ > kSchemaVersion)
            throw JournalError(path_.string() + ": journal schema version " +
                               std::to_string(version_) + " is newer than this program's " +
                               std::to_string(kSchemaVersion));
    }

    // In one transaction, so that two programs opening a new journal at once
    // each find it whole.
    void prepareSchema() {
        // Version 0 runs every step from creating the table, and version 1 runs only the second.
        // version_ ends equal to kSchemaVersion. A failure in any step rolls them all back and
        // leaves the version as it was.
        execute("BEGIN IMMEDIATE");
        try {
            version_ = schemaVersion();
            checkVersionKnown();
            for (; version_ < kSchemaVersion; ++version_)
                execute(kSchemaSteps[version_]);
            execute(("PRAGMA user_version = " + std::to_string(kSchemaVersion)).c_str());
            execute(journalIndexesSql());
            execute("COMMIT");
        } catch (const JournalError&) {
            sqlite3_exec(database_.get(), "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
    }

    // Every caller relies on this to end the method.
    [[noreturn]] void fail(const char* what) const {
        const char* reason = database_ ? sqlite3_errmsg(database_.get()) : "out of memory";
        throw JournalError(path_.string() + ": " + what + ": " + reason);
    }

    // sqlite3_exec runs each statement of the text in turn, which the schema steps and index list
    // need. Any failure, even of a read, is reported as cannot write.
    void execute(const char* sql) {
        if (sqlite3_exec(database_.get(), sql, nullptr, nullptr, nullptr) != SQLITE_OK)
            fail("cannot write");
    }

    Statement prepare(const std::string& sql) {
        sqlite3_stmt* statement = nullptr;
        // Only the first statement of sql is compiled; anything after it is ignored.
        if (sqlite3_prepare_v2(database_.get(), sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
            fail("cannot use");
        return Statement(statement);
    }

    // Binds each value as text at positions 1 onward, in the order of JournalSql's $1, $2
    // numbering.
    Statement prepare(const JournalSql& query) {
        Statement statement = prepare(query.sql.c_str());
        int column = 1;
        for (const std::string& value : query.values)
            bindText(statement.get(), column++, value);
        return statement;
    }

    // use sees each row only while the statement is live, so it must copy what it keeps.
    void eachRow(const JournalSql& query, const std::function<void(sqlite3_stmt*)>& use) {
        const Statement statement = prepare(query);
        int step = SQLITE_ROW;
        while ((step = sqlite3_step(statement.get())) == SQLITE_ROW)
            use(statement.get());
        if (step != SQLITE_DONE)
            fail("cannot read");
    }

    std::filesystem::path path_;
    std::unique_ptr<sqlite3, DatabaseCloser> database_;
    // 0 with no connection or no table, which read and stats treat as empty.
    int version_ = 0;
    std::unique_ptr<KeyHolds> holds_; // only when claimed
    // The data_version seen by the last changedSinceLastAsked call.
    std::optional<int64_t> lastDataVersion_;
    JournalWaitNotice waitNotice_;
    // State of the current busy wait, reset at its first attempt.
    std::chrono::steady_clock::time_point waitStart_;
    std::chrono::milliseconds waitLimit_{0};
    bool waitNoticed_ = false;
};

// The spool is a journal of its own, which only stores and forgets rows.
class SqliteSpool : public Spool {
  public:
    explicit SqliteSpool(std::filesystem::path path) : path_(std::move(path)) {}

    // Goes through store(), so keeping the same record again replaces its row rather than adding
    // one.
    void keep(const JournalRecord& record) override { spool().store(record); }

    // An absent file, or one whose presence cannot be checked, forwards nothing and creates
    // nothing. Rows go in id order, each stored to the journal before it leaves the spool. If a
    // store throws, that row and the ones after it stay for the next call. A row stored but not
    // yet forgotten is stored again next time, and the journal's row_id upsert keeps it to one
    // row.
    int forwardTo(Journal& journal) override {
        std::error_code error;
        if (!std::filesystem::exists(path_, error))
            return 0;
        int forwarded = 0;
        for (const JournalRecord& record : spool().rows()) {
            journal.store(record);
            spool().forgetRow(record.rowId);
            ++forwarded;
        }
        return forwarded;
    }

    [[nodiscard]] const std::filesystem::path& path() const override { return path_; }

  private:
    class File : public SqliteJournal {
      public:
        explicit File(const std::filesystem::path& path)
            : SqliteJournal(claimed(path), JournalAccess::Write) {}

      private:
        // The user's alone, as the default journal is.
        static const std::filesystem::path& claimed(const std::filesystem::path& path) {
            claimDefaultJournalFile(path);
            return path;
        }

      public:
        std::vector<JournalRecord> rows() { return allRows(); }
        void forgetRow(const std::string& rowId) { forget(rowId); }
    };

    // The first keep creates the spool file here.
    File& spool() {
        if (!file_)
            file_ = std::make_unique<File>(path_);
        return *file_;
    }

    std::filesystem::path path_;
    std::unique_ptr<File> file_;
};

} // namespace

std::unique_ptr<Spool> openSpool(const std::filesystem::path& path) {
    return std::make_unique<SqliteSpool>(path);
}

std::unique_ptr<Journal> openSqliteJournal(const std::filesystem::path& path,
                                           JournalAccess access, JournalWaitNotice waitNotice) {
    return std::make_unique<SqliteJournal>(path, access, std::move(waitNotice));
}

} // namespace lx730::production
