// The journal in a PostgreSQL database, so that several stations keep one.
// Credentials come from ~/.pgpass or a service file only: a URL carrying a
// password is refused, since command lines and settings files are readable.
#include "production/journal.h"

#include <libpq-fe.h>

#include <array>
#include <memory>
#include <string>
#include <string_view>

namespace lx730::production {

namespace {

constexpr int kSchemaVersion = 1;
// Any fixed number: held while one station creates or checks the schema, so
// that two doing it at once do not trip over each other.
constexpr char kSchemaLock[] = "SELECT pg_advisory_xact_lock(730012)";

constexpr char kCreateSchema[] = R"(
CREATE TABLE IF NOT EXISTS lx730_schema (version INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS production_journal (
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
CREATE INDEX IF NOT EXISTS production_journal_serial ON production_journal (serial);
CREATE INDEX IF NOT EXISTS production_journal_time ON production_journal (time);
)";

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

// True when the URL names a password, in its user part or as a parameter.
bool carriesPassword(const std::string& url) {
    char* error = nullptr;
    const std::unique_ptr<PQconninfoOption, OptionsFreer> options(
        PQconninfoParse(url.c_str(), &error));
    PQfreemem(error);
    if (!options)
        return false; // not a URL libpq takes: connecting says why
    for (const PQconninfoOption* option = options.get(); option->keyword != nullptr; ++option)
        if (std::string_view(option->keyword) == "password" && option->val != nullptr)
            return true;
    return false;
}

class PostgresJournal : public Journal {
  public:
    explicit PostgresJournal(const std::string& url) : url_(url) {
        if (carriesPassword(url))
            throw JournalError(
                "a journal URL must not carry a password; put it in ~/.pgpass or a service file");
        connection_.reset(PQconnectdb(url.c_str()));
        if (!connection_ || PQstatus(connection_.get()) != CONNECTION_OK)
            fail("cannot connect");
        // The server's notices ("already exists, skipping") are no one's business.
        PQsetNoticeProcessor(connection_.get(), [](void*, const char*) {}, nullptr);
        prepareSchema();
    }

    // A read-only server, a missing privilege or a standby all show here.
    void checkWritable() override {
        execute("BEGIN READ WRITE");
        const bool locked = run("LOCK TABLE production_journal IN ROW EXCLUSIVE MODE");
        const std::string reason = PQerrorMessage(connection_.get());
        execute("ROLLBACK");
        if (!locked)
            fail("cannot write", reason);
    }

    // One statement, committed on its own: stations writing at once each get their row.
    void append(const JournalRecord& record) override {
        const std::string steps = std::to_string(record.steps);
        const std::string resultCode = std::to_string(record.resultCode);
        const std::array<const char*, 9> values = {
            record.time.c_str(),  record.station.c_str(), record.operator_.c_str(),
            record.batch.c_str(), record.serial.c_str(),  steps.c_str(),
            resultCode.c_str(),   record.result.c_str(),  record.verification.c_str()};
        const Result inserted(PQexecParams(
            connection_.get(),
            "INSERT INTO production_journal (time, station, operator, batch, serial, steps, "
            "result_code, result, verification) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9)",
            static_cast<int>(values.size()), nullptr, values.data(), nullptr, nullptr, 0));
        if (PQresultStatus(inserted.get()) != PGRES_COMMAND_OK)
            fail("cannot write");
    }

    std::vector<JournalRecord> records(const JournalFilter& filter) override {
        const std::array<const char*, 2> values = {filter.serial ? filter.serial->c_str() : nullptr,
                                                   filter.since ? filter.since->c_str() : nullptr};
        const Result found(PQexecParams(
            connection_.get(),
            "SELECT time, station, operator, batch, serial, steps, result_code, result, "
            "verification FROM production_journal WHERE ($1::text IS NULL OR serial = $1) AND "
            "($2::text IS NULL OR time >= $2) ORDER BY time, id",
            static_cast<int>(values.size()), nullptr, values.data(), nullptr, nullptr, 0));
        if (PQresultStatus(found.get()) != PGRES_TUPLES_OK)
            fail("cannot read");
        std::vector<JournalRecord> records;
        for (int row = 0; row < PQntuples(found.get()); ++row) {
            const auto text = [&](int column) {
                return std::string(PQgetvalue(found.get(), row, column));
            };
            records.push_back({text(0), text(1), text(2), text(3), text(4), std::stoi(text(5)),
                               std::stoi(text(6)), text(7), text(8)});
        }
        return records;
    }

  private:
    void prepareSchema() {
        execute("BEGIN");
        execute(kSchemaLock);
        execute(kCreateSchema);
        const Result version(PQexec(connection_.get(), "SELECT max(version) FROM lx730_schema"));
        if (PQresultStatus(version.get()) != PGRES_TUPLES_OK)
            fail("cannot read the schema version");
        const bool fresh = PQgetisnull(version.get(), 0, 0) != 0;
        const int current = fresh ? 0 : std::stoi(PQgetvalue(version.get(), 0, 0));
        if (current > kSchemaVersion) {
            execute("ROLLBACK");
            throw JournalError(url_ + ": journal schema version " + std::to_string(current) +
                               " is newer than this program's " + std::to_string(kSchemaVersion));
        }
        if (fresh)
            execute("INSERT INTO lx730_schema (version) VALUES (1)");
        execute("COMMIT");
    }

    [[nodiscard]] bool run(const char* sql) {
        const Result result(PQexec(connection_.get(), sql));
        const ExecStatusType status = PQresultStatus(result.get());
        return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
    }

    void execute(const char* sql) {
        if (!run(sql))
            fail("cannot write");
    }

    // reason: libpq's last error message when not given.
    [[noreturn]] void fail(const char* what, std::string reason = {}) const {
        if (reason.empty())
            reason = connection_ ? PQerrorMessage(connection_.get()) : "out of memory";
        std::string text = url_ + ": " + what + ": " + reason;
        while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
            text.pop_back();
        throw JournalError(text);
    }

    std::string url_;
    std::unique_ptr<PGconn, ConnectionCloser> connection_;
};

} // namespace

std::unique_ptr<Journal> openPostgresJournal(const std::string& url) {
    return std::make_unique<PostgresJournal>(url);
}

} // namespace lx730::production
