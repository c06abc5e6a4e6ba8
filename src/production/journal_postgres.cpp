// The journal in a PostgreSQL database, so that several stations keep one.
// Credentials come from ~/.pgpass or a service file only: a URL carrying a
// password is refused, since command lines and settings files are readable,
// and so is PGPASSWORD, since the tool takes no secret from the environment.
#include "production/journal.h"
#include "production/journal_postgres.h"
#include "production/journal_query.h"
#include "production/journal_url.h"

#include <libpq-fe.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <functional>
#include <cerrno>
#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#ifdef _WIN32
#include <winsock2.h>
#else
#include <poll.h>
#endif

namespace lx730::production {

namespace {

constexpr int kSchemaVersion = 2;
// Any fixed number: held while one station creates or checks the schema, so
// that two doing it at once do not trip over each other.
constexpr char kSchemaLock[] = "SELECT pg_advisory_xact_lock(730012)";
// A key being produced: a session lock, so that a station that crashes or
// loses its connection holds nothing. Keys are (this number, hash of serial).
constexpr int kKeyHoldSpace = 730022;
// Held while a claim counts its batch: (this number, hash of batch).
constexpr int kBatchLockSpace = 730023;

constexpr char kCreateVersionTable[] =
    "CREATE TABLE IF NOT EXISTS lx730_schema (version INTEGER NOT NULL)";

// Each brings the schema from the version before it to its own.
constexpr const char* kSchemaSteps[kSchemaVersion] = {
    R"(
CREATE TABLE production_journal (
    id BIGSERIAL PRIMARY KEY,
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

constexpr char kInsert[] =
    "INSERT INTO production_journal (time, station, operator, batch, serial, steps, "
    "result_code, result, verification, batch_size, row_id) VALUES ($1, $2, $3, $4, $5, $6, $7, "
    "$8, $9, $10, $11)";

// A row stored (insert as it is, or with its conflict clause), announced to
// every station watching.
std::string announcedInsert(const std::string& conflict = {}) {
    return std::string("WITH stored AS (") + kInsert + conflict +
           " RETURNING id) SELECT pg_notify('production_journal', '') FROM stored";
}

constexpr std::chrono::milliseconds kFirstBackOff{250};
constexpr std::chrono::milliseconds kLastBackOff{4000};

// Whether the socket has something to read before the deadline.
bool answerArrives(int socket, std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd watched{socket, POLLIN, 0};
#ifdef _WIN32
        const int ready = WSAPoll(&watched, 1, static_cast<int>(left.count()));
#else
        const int ready = ::poll(&watched, 1, static_cast<int>(left.count()));
#endif
        if (ready > 0)
            return true;
        if (ready == 0)
            return false;
#ifndef _WIN32
        if (errno != EINTR)
            return false;
#endif
    }
}

// The channel on which every stored record is announced, for live views.
constexpr char kChangeChannel[] = "production_journal";

struct ConnectionCloser {
    void operator()(PGconn* connection) const { PQfinish(connection); }
};
struct ResultClearer {
    void operator()(PGresult* result) const { PQclear(result); }
};
using Result = std::unique_ptr<PGresult, ResultClearer>;


struct OptionsFreer {
    void operator()(PQconninfoOption* options) const { PQconninfoFree(options); }
};
using Options = std::unique_ptr<PQconninfoOption, OptionsFreer>;

// The tables this program creates; nothing else may act on them.
constexpr const char* kOwnTables[] = {"lx730_schema", "production_journal"};

// The URL's parameters; a URL libpq cannot parse is refused before anything
// could echo it.
Options parsedUrl(const std::string& url) {
    char* error = nullptr;
    Options options(PQconninfoParse(url.c_str(), &error));
    const std::string reason = error ? error : "out of memory";
    PQfreemem(error);
    if (!options) {
        std::string text = redactedJournalUrl(url) + ": not a PostgreSQL URL: " + reason;
        while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
            text.pop_back();
        throw JournalError(withoutUrlPasswords(text, url));
    }
    return options;
}

// The value the URL gives a parameter, or null.
const char* valueOf(const Options& options, std::string_view keyword) {
    for (const PQconninfoOption* option = options.get(); option->keyword != nullptr; ++option)
        if (keyword == option->keyword)
            return option->val != nullptr && option->val[0] != '\0' ? option->val : nullptr;
    return nullptr;
}

const char* valueOrEnvironment(const Options& options, std::string_view keyword,
                               const char* variable) {
    const char* value = valueOf(options, keyword);
    if (value == nullptr)
        value = std::getenv(variable);
    return value != nullptr && value[0] != '\0' ? value : nullptr;
}

// A host that is no socket folder ('/') or abstract socket ('@') is reached over the network.
bool namesANetworkHost(std::string_view hosts) {
    while (!hosts.empty()) {
        const size_t end = hosts.find(',');
        const std::string_view host = hosts.substr(0, end);
        if (host.empty() || (host.front() != '/' && host.front() != '@'))
            return true;
        hosts = end == std::string_view::npos ? std::string_view() : hosts.substr(end + 1);
    }
    return false;
}

// A service file chooses for the services it names.
bool verifiesServerByDefault(const Options& options) {
    if (valueOrEnvironment(options, "sslmode", "PGSSLMODE") != nullptr ||
        valueOrEnvironment(options, "service", "PGSERVICE") != nullptr)
        return false;
    if (valueOrEnvironment(options, "hostaddr", "PGHOSTADDR") != nullptr)
        return true;
    const char* hosts = valueOrEnvironment(options, "host", "PGHOST");
    return hosts != nullptr && namesANetworkHost(hosts);
}

void refuseCredentialsInTheOpen(const Options& options) {
    if (valueOf(options, "password") != nullptr)
        throw JournalError(
            "a journal URL must not carry a password; put it in ~/.pgpass or a service file");
    if (const char* variable = std::getenv("PGPASSWORD"); variable != nullptr && variable[0] != '\0')
        throw JournalError("PGPASSWORD is set, but the journal takes its password only from "
                           "~/.pgpass or a service file; unset PGPASSWORD");
}

} // namespace

bool verifiesServerByDefault(const std::string& url) {
    return verifiesServerByDefault(parsedUrl(url));
}

namespace {

// The texts of a record's columns, in kInsert's order.
class RecordValues {
  public:
    explicit RecordValues(const JournalRecord& record)
        : steps_(std::to_string(record.steps)), resultCode_(std::to_string(record.resultCode)),
          batchSize_(std::to_string(record.batchSize)),
          values_{record.time.c_str(),         record.station.c_str(), record.operator_.c_str(),
                  record.batch.c_str(),        record.serial.c_str(),  steps_.c_str(),
                  resultCode_.c_str(),         record.result.c_str(),  record.verification.c_str(),
                  batchSize_.c_str(),          record.rowId.c_str()} {}

    [[nodiscard]] const char* const* data() const { return values_.data(); }
    [[nodiscard]] int size() const { return static_cast<int>(values_.size()); }

  private:
    std::string steps_, resultCode_, batchSize_;
    std::array<const char*, 11> values_;
};

class PostgresJournal : public Journal {
  public:
    PostgresJournal(const std::string& url, JournalAccess access)
        : url_(redactedJournalUrl(url)), connectionUrl_(url) {
        const Options options = parsedUrl(url);
        refuseCredentialsInTheOpen(options);
        verifyServer_ = verifiesServerByDefault(options);
        connect();
        refuseForeignObjects();
        if (access == JournalAccess::Write)
            prepareSchema();
        else
            readVersion();
    }

    // A read-only server, a missing privilege or a standby all show here.
    void checkWritable() override {
        execute("BEGIN READ WRITE");
        const bool locked = run("LOCK TABLE production_journal IN ROW EXCLUSIVE MODE");
        const std::string reason = lastError_;
        execute("ROLLBACK");
        if (!locked)
            fail("cannot write", reason);
    }

    // Row by row (libpq's single-row mode), so that no more than one record is held.
    void read(const JournalQuery& query, const JournalSink& sink) override {
        reconnectIfLost();
        if (version_ == 0)
            return; // nothing recorded yet
        send(recordsSql(query));
        PQsetSingleRowMode(connection_.get());
        bool wanted = true;
        std::string failure;
        while (PGresult* next = PQgetResult(connection_.get())) {
            const Result row(next);
            const ExecStatusType status = PQresultStatus(row.get());
            if (status == PGRES_SINGLE_TUPLE && wanted)
                wanted = sink(recordOf(row.get(), 0), {PQgetvalue(row.get(), 0, 0),
                                                       std::stoll(PQgetvalue(row.get(), 0, 9))});
            else if (status != PGRES_SINGLE_TUPLE && status != PGRES_TUPLES_OK)
                failure = PQresultErrorMessage(row.get());
            if (!wanted)
                cancel();
        }
        if (!failure.empty() && wanted)
            fail("cannot read", failure);
    }

    JournalStats stats(const JournalFilter& filter) override {
        JournalStats stats;
        reconnectIfLost();
        if (version_ == 0)
            return stats;
        eachRow(countSql(filter), [&](const Row& row) { stats.records = row.number(0); });
        const std::pair<const char*, std::vector<JournalCount>*> groups[] = {
            {"batch", &stats.byBatch}, {"station", &stats.byStation}, {"result", &stats.byResult}};
        for (const auto& [column, target] : groups) {
            std::vector<JournalCount>* counts = target; // clang 14 cannot capture a binding
            eachRow(countBySql(filter, column),
                    [&](const Row& row) { counts->push_back({row.text(0), row.number(1)}); });
        }
        eachRow(producedPerHourSql(filter), [&](const Row& row) {
            stats.producedPerHour.push_back({row.text(0), row.text(1), row.number(2)});
        });
        eachRow(failuresSql(filter), [&](const Row& row) {
            stats.failures.push_back({static_cast<int32_t>(row.number(0)), row.number(1)});
        });
        if (filter.batch)
            eachRow(batchProgressSql(*filter.batch), [&](const Row& row) {
                stats.batchProgress = {row.number(1), static_cast<int32_t>(row.number(0))};
            });
        return stats;
    }

    bool changedSinceLastAsked() override {
        if (!listening_) {
            execute((std::string("LISTEN ") + kChangeChannel).c_str());
            listening_ = true;
            return false;
        }
        if (PQconsumeInput(connection_.get()) == 0)
            fail("cannot read");
        bool changed = false;
        while (PGnotify* notice = PQnotifies(connection_.get())) {
            changed = true;
            PQfreemem(notice);
        }
        return changed;
    }

    Claim claim(const JournalRecord& started) override {
        reconnectIfLost();
        if (started.serial.empty()) {
            insert(started);
            return {};
        }
        if (!keyLock("pg_try_advisory_lock", started.serial))
            return {Claim::Outcome::Held, latestRow(started.serial).value_or(JournalRecord{}), 0};
        try {
            execute("BEGIN");
            const std::array<const char*, 1> batch = {started.batch.c_str()};
            const std::string lockBatch = "SELECT pg_advisory_xact_lock(" +
                                          std::to_string(kBatchLockSpace) + ", hashtext($1))";
            checked(query(lockBatch.c_str(), batch), PGRES_TUPLES_OK, "cannot write");
            Claim claim = decide(started);
            if (claim.outcome == Claim::Outcome::Resume) {
                const std::array<const char*, 1> serial = {started.serial.c_str()};
                checked(query("UPDATE production_journal SET result = 'interrupted' WHERE serial = "
                              "$1 AND result = 'started'",
                              serial),
                        PGRES_COMMAND_OK, "cannot write");
            }
            if (claim.claimed())
                insert(started);
            execute("COMMIT");
            if (!claim.claimed())
                (void)keyLock("pg_advisory_unlock", started.serial);
            return claim;
        } catch (const JournalError&) {
            if (!connectionLost()) {
                (void)run("ROLLBACK");
                (void)keyLock("pg_advisory_unlock", started.serial);
            }
            throw;
        }
    }

    // One statement, committed on its own: stations writing at once each get
    // their row. Stored by its id, so that it is tried again on a new
    // connection when the old one was lost.
    void store(const JournalRecord& record) override {
        const RecordValues values(record);
        const std::string upsert = announcedInsert(
            " ON CONFLICT (row_id) DO UPDATE SET steps = excluded.steps, result_code = "
            "excluded.result_code, result = excluded.result, verification = excluded.verification");
        const auto stored = [&] {
            reconnectIfLost();
            // A rule or trigger may drop the row without an error.
            return storedOne(exchange(upsert.c_str(), values.size(), values.data()));
        };
        bool ok = false;
        std::string reason;
        try {
            ok = stored();
            if (!ok && connectionLost()) {
                reason = lastError_ + "; again on a new connection: ";
                ok = stored();
            }
            reason += lastError_;
        } catch (const JournalError& error) {
            reason += error.what();
        }
        if (!record.serial.empty() && !connectionLost())
            (void)keyLock("pg_advisory_unlock", record.serial);
        if (!ok)
            fail("cannot write", reason);
    }

  private:
    // Inside the claim's transaction, which holds the batch's lock.
    Claim decide(const JournalRecord& started) {
        Claim claim;
        claim.latest = latestRow(started.serial).value_or(JournalRecord{});
        claim.outcome = claimOutcome(claim.latest, started.batch);
        if (claim.outcome == Claim::Outcome::AlreadyProduced || started.batchSize == 0)
            return claim;
        // Interrupted keys count: they are resumed, not replaced.
        const std::array<const char*, 2> values = {started.batch.c_str(), started.serial.c_str()};
        const Result count = checked(
            query("SELECT COUNT(DISTINCT serial) FROM production_journal WHERE batch = $1 AND "
                  "serial <> $2 AND result IN ('started', 'produced', 'resumed')",
                  values),
            PGRES_TUPLES_OK, "cannot read");
        const int32_t others = std::stoi(PQgetvalue(count.get(), 0, 0));
        if (others >= started.batchSize) {
            claim.outcome = Claim::Outcome::BatchFull;
            claim.batchCount = others;
            return claim;
        }
        claim.batchCount = others + 1;
        return claim;
    }

    std::optional<JournalRecord> latestRow(const std::string& serial) {
        const std::array<const char*, 1> values = {serial.c_str()};
        const std::string sql = selectRows() + " WHERE serial = $1 ORDER BY id DESC LIMIT 1";
        const Result found = checked(query(sql.c_str(), values), PGRES_TUPLES_OK, "cannot read");
        if (PQntuples(found.get()) == 0)
            return std::nullopt;
        return recordAt(found.get(), 0);
    }

    void insert(const JournalRecord& record) {
        const RecordValues values(record);
        if (!storedOne(exchange(announcedInsert().c_str(), values.size(), values.data())))
            fail("cannot write");
    }

    // An announced insert's answer: one row for the one row stored.
    bool storedOne(const Result& answer) {
        if (PQresultStatus(answer.get()) != PGRES_TUPLES_OK)
            return false;
        if (PQntuples(answer.get()) == 1)
            return true;
        lastError_ = "the record was not stored";
        return false;
    }

    // name: pg_try_advisory_lock or pg_advisory_unlock; whether it returned true.
    bool keyLock(const char* name, const std::string& serial) {
        const std::array<const char*, 1> values = {serial.c_str()};
        const std::string sql = std::string("SELECT ") + name + "(" +
                                std::to_string(kKeyHoldSpace) + ", hashtext($1))";
        const Result locked = checked(query(sql.c_str(), values), PGRES_TUPLES_OK, "cannot write");
        return std::string_view(PQgetvalue(locked.get(), 0, 0)) == "t";
    }

    template <size_t N> Result query(const char* sql, const std::array<const char*, N>& values) {
        return exchange(sql, static_cast<int>(N), values.data());
    }

    Result checked(Result result, ExecStatusType wanted, const char* what) const {
        if (PQresultStatus(result.get()) != wanted)
            fail(what);
        return result;
    }

    static JournalRecord recordAt(const PGresult* found, int row) {
        const auto text = [&](int column) { return std::string(PQgetvalue(found, row, column)); };
        return {text(0),           text(1), text(2), text(3),           text(4),  std::stoi(text(5)),
                std::stoi(text(6)), text(7), text(8), std::stoi(text(9)), text(10)};
    }

    [[nodiscard]] std::string selectRows() const {
        return std::string("SELECT ") + kColumns + " FROM production_journal";
    }

    // A database without the schema reads as an empty journal.
    void readVersion() {
        const Result table = checked(exchange("SELECT to_regclass('lx730_schema') IS NULL"),
                                     PGRES_TUPLES_OK, "cannot read the schema version");
        if (std::string_view(PQgetvalue(table.get(), 0, 0)) != "t") {
            version_ = storedVersion();
            checkVersionKnown();
        }
        // Read as it is, an older journal shows the columns it lacks through a
        // view of the session's own, which shadows the table.
        if (version_ == 1)
            execute("CREATE TEMP VIEW production_journal AS SELECT *, 0 AS batch_size, "
                    "'v1-' || id AS row_id FROM public.production_journal");
        execute("SET SESSION CHARACTERISTICS AS TRANSACTION READ ONLY");
    }

    int storedVersion() {
        const Result version =
            checked(exchange("SELECT max(version) FROM lx730_schema"), PGRES_TUPLES_OK,
                    "cannot read the schema version");
        return PQgetisnull(version.get(), 0, 0) != 0 ? 0 : std::stoi(PQgetvalue(version.get(), 0, 0));
    }

    void checkVersionKnown() const {
        if (version_ > kSchemaVersion)
            throw JournalError(url_ + ": journal schema version " + std::to_string(version_) +
                               " is newer than this program's " + std::to_string(kSchemaVersion));
    }

    void prepareSchema() {
        execute("BEGIN");
        try {
            execute(kSchemaLock);
            execute(kCreateVersionTable);
            version_ = storedVersion();
            // A journal of version 1 may have kept no row in the version table.
            const Result table =
                checked(exchange("SELECT to_regclass('production_journal') IS NOT NULL"),
                        PGRES_TUPLES_OK, "cannot read the schema version");
            if (version_ == 0 && std::string_view(PQgetvalue(table.get(), 0, 0)) == "t")
                version_ = 1;
            checkVersionKnown();
            for (; version_ < kSchemaVersion; ++version_)
                execute(kSchemaSteps[version_]);
            execute(journalIndexesSql());
            execute(("INSERT INTO lx730_schema (version) SELECT " +
                     std::to_string(kSchemaVersion) +
                     " WHERE NOT EXISTS (SELECT 1 FROM lx730_schema WHERE version = " +
                     std::to_string(kSchemaVersion) + ")")
                        .c_str());
            execute("COMMIT");
        } catch (const JournalError&) {
            (void)run("ROLLBACK");
            throw;
        }
    }

    struct Row {
        const PGresult* result;
        int row;
        [[nodiscard]] std::string text(int column) const {
            return PQgetvalue(result, row, column);
        }
        [[nodiscard]] int64_t number(int column) const { return std::stoll(text(column)); }
    };

    static JournalRecord recordOf(const PGresult* result, int row) {
        const Row at{result, row};
        return {at.text(0),
                at.text(1),
                at.text(2),
                at.text(3),
                at.text(4),
                static_cast<int32_t>(at.number(5)),
                static_cast<int32_t>(at.number(6)),
                at.text(7),
                at.text(8),
                static_cast<int32_t>(at.number(10)),
                at.text(11)};
    }

    static std::vector<const char*> valuesOf(const JournalSql& query) {
        std::vector<const char*> values;
        for (const std::string& value : query.values)
            values.push_back(value.c_str());
        return values;
    }

    void send(const JournalSql& query) {
        const std::vector<const char*> values = valuesOf(query);
        if (PQsendQueryParams(connection_.get(), query.sql.c_str(),
                              static_cast<int>(values.size()), nullptr, values.data(), nullptr,
                              nullptr, 0) == 0)
            fail("cannot read");
    }

    // Stops a reading the caller has had enough of; what the server still sends is dropped.
    void cancel() {
        PGcancel* request = PQgetCancel(connection_.get());
        char error[256];
        if (request != nullptr)
            (void)PQcancel(request, error, sizeof error);
        PQfreeCancel(request);
    }

    void eachRow(const JournalSql& query, const std::function<void(const Row&)>& use) {
        const std::vector<const char*> values = valuesOf(query);
        const Result found(PQexecParams(connection_.get(), query.sql.c_str(),
                                        static_cast<int>(values.size()), nullptr, values.data(),
                                        nullptr, nullptr, 0));
        if (PQresultStatus(found.get()) != PGRES_TUPLES_OK)
            fail("cannot read");
        for (int row = 0; row < PQntuples(found.get()); ++row)
            use(Row{found.get(), row});
    }

    // Something else acting on the program's tables could record nothing (a
    // rule or trigger dropping rows) or change what it records; looked at
    // before the schema is made, which would fail on a view in a table's place.
    void refuseForeignObjects() {
        for (const char* table : kOwnTables) {
            const std::array<const char*, 1> name = {table};
            const Result found(PQexecParams(
                connection_.get(),
                "SELECT c.relkind IN ('r', 'p'), "
                "(SELECT string_agg('trigger ' || tgname, ', ') FROM pg_trigger "
                "WHERE tgrelid = c.oid AND NOT tgisinternal), "
                "(SELECT string_agg('rule ' || rulename, ', ') FROM pg_rewrite "
                "WHERE ev_class = c.oid) FROM pg_class c WHERE c.oid = to_regclass($1)",
                1, nullptr, name.data(), nullptr, nullptr, 0));
            if (PQresultStatus(found.get()) != PGRES_TUPLES_OK)
                fail("cannot read the schema");
            if (PQntuples(found.get()) == 0)
                continue; // not made yet
            std::string foreign;
            if (std::string_view(PQgetvalue(found.get(), 0, 0)) != "t")
                foreign = "it is no table";
            for (const int column : {1, 2})
                if (PQgetisnull(found.get(), 0, column) == 0)
                    foreign += (foreign.empty() ? "" : ", ") +
                               std::string(PQgetvalue(found.get(), 0, column));
            if (!foreign.empty())
                throw JournalError(url_ + ": " + table + ": " + foreign +
                                   ", which this program did not create; refusing to use it");
        }
    }

    [[nodiscard]] bool run(const char* sql) {
        const Result result = exchange(sql);
        const ExecStatusType status = PQresultStatus(result.get());
        return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
    }

    void execute(const char* sql) {
        if (!run(sql))
            fail("cannot write");
    }

    void connect() {
        // The URL's own settings come after these defaults and override them.
        const std::string timeout = std::to_string(timeout_.count() / 1000);
        const std::string options = "-c statement_timeout=" + std::to_string(timeout_.count());
        std::vector<const char*> keywords = {"connect_timeout", "options", "keepalives",
                                             "keepalives_idle"};
        std::vector<const char*> values = {timeout.c_str(), options.c_str(), "1", "5"};
        if (verifyServer_) {
            keywords.push_back("sslmode");
            values.push_back("verify-full");
        }
        keywords.insert(keywords.end(), {"dbname", nullptr});
        values.insert(values.end(), {connectionUrl_.c_str(), nullptr});
        connection_.reset(PQconnectdbParams(keywords.data(), values.data(), 1));
        if (!connection_ || PQstatus(connection_.get()) != CONNECTION_OK) {
            lastError_ = connection_ ? PQerrorMessage(connection_.get()) : "out of memory";
            connection_.reset();
            fail("cannot connect", lastError_);
        }
        // The server's notices ("already exists, skipping") are no one's business.
        PQsetNoticeProcessor(connection_.get(), [](void*, const char*) {}, nullptr);
    }

    [[nodiscard]] bool connectionLost() const {
        return !connection_ || PQstatus(connection_.get()) == CONNECTION_BAD;
    }

    // Once for a row, after a pause that doubles with each failed attempt, so
    // that a server coming back is not flooded by every station at once.
    void reconnectIfLost() {
        if (!connectionLost())
            return;
        std::this_thread::sleep_for(backOff_);
        try {
            connect();
            backOff_ = kFirstBackOff;
        } catch (const JournalError&) {
            backOff_ = std::min(backOff_ * 2, kLastBackOff);
            throw;
        }
    }

    // Every statement goes this way: an answer that does not come within the
    // timeout (a stopped server) ends the connection rather than the line.
    Result exchange(const char* sql, int count = 0, const char* const* values = nullptr) {
        if (!connection_) {
            lastError_ = "not connected";
            return Result();
        }
        PGconn* connection = connection_.get();
        const int sent = count == 0 ? PQsendQuery(connection, sql)
                                    : PQsendQueryParams(connection, sql, count, nullptr, values,
                                                        nullptr, nullptr, 0);
        Result last;
        if (sent == 0) {
            lastError_ = PQerrorMessage(connection);
            return last;
        }
        const auto deadline = std::chrono::steady_clock::now() + timeout_;
        for (;;) {
            while (PQisBusy(connection) == 0) {
                PGresult* next = PQgetResult(connection);
                if (next == nullptr) {
                    const ExecStatusType status = PQresultStatus(last.get());
                    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
                        lastError_ = PQerrorMessage(connection);
                    return last;
                }
                last.reset(next);
            }
            if (!answerArrives(PQsocket(connection), deadline)) {
                lastError_ = "no answer within " + std::to_string(timeout_.count() / 1000) +
                             " s (journal_timeout)";
                connection_.reset();
                return Result();
            }
            if (PQconsumeInput(connection) == 0) {
                lastError_ = PQerrorMessage(connection);
                connection_.reset();
                return Result();
            }
        }
    }

    // reason: libpq's last error message when not given.
    [[noreturn]] void fail(const char* what, std::string reason = {}) const {
        if (reason.empty())
            reason = lastError_.empty() ? "out of memory" : lastError_;
        std::string text = url_ + ": " + what + ": " + reason;
        while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
            text.pop_back();
        throw JournalError(text);
    }

    std::string url_; // as shown: without a password
    std::string connectionUrl_;
    bool verifyServer_ = false;
    std::chrono::milliseconds timeout_ = journalTimeout();
    std::unique_ptr<PGconn, ConnectionCloser> connection_;
    std::string lastError_;
    std::chrono::milliseconds backOff_ = kFirstBackOff;
    int version_ = 0;
    bool listening_ = false;
};

} // namespace

std::unique_ptr<Journal> openPostgresJournal(const std::string& url, JournalAccess access) {
    return std::make_unique<PostgresJournal>(url, access);
}

} // namespace lx730::production
