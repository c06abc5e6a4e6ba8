// The journal in a PostgreSQL database, so that several stations keep one.
// Credentials come from ~/.pgpass or a service file only: a URL carrying a
// password is refused, since command lines and settings files are readable,
// and so is PGPASSWORD, since the tool takes no secret from the environment.
#include "production/journal.h"
#include "production/journal_postgres.h"
#include "production/journal_query.h"
#include "production/journal_url.h"

#include <libpq-fe.h>

#include <array>
#include <cstdlib>
#include <functional>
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
)";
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

PGconn* connectTo(const std::string& url, bool verifyServer) {
    if (!verifyServer)
        return PQconnectdb(url.c_str());
    // The URL's own parameters come after, so that they would win.
    const char* keywords[] = {"sslmode", "dbname", nullptr};
    const char* values[] = {"verify-full", url.c_str(), nullptr};
    return PQconnectdbParams(keywords, values, 1);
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

class PostgresJournal : public Journal {
  public:
    explicit PostgresJournal(const std::string& url) : url_(redactedJournalUrl(url)) {
        const Options options = parsedUrl(url);
        refuseCredentialsInTheOpen(options);
        connection_.reset(connectTo(url, verifiesServerByDefault(options)));
        if (!connection_ || PQstatus(connection_.get()) != CONNECTION_OK)
            fail("cannot connect");
        // The server's notices ("already exists, skipping") are no one's business.
        PQsetNoticeProcessor(connection_.get(), [](void*, const char*) {}, nullptr);
        refuseForeignObjects();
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

    // One statement, committed on its own: stations writing at once each get
    // their row, and every station watching hears of it.
    void append(const JournalRecord& record) override {
        const std::string steps = std::to_string(record.steps);
        const std::string resultCode = std::to_string(record.resultCode);
        const std::array<const char*, 9> values = {
            record.time.c_str(),  record.station.c_str(), record.operator_.c_str(),
            record.batch.c_str(), record.serial.c_str(),  steps.c_str(),
            resultCode.c_str(),   record.result.c_str(),  record.verification.c_str()};
        const Result inserted(PQexecParams(
            connection_.get(),
            "WITH stored AS (INSERT INTO production_journal (time, station, operator, batch, "
            "serial, steps, result_code, result, verification) VALUES ($1, $2, $3, $4, $5, $6, "
            "$7, $8, $9) RETURNING id) SELECT pg_notify('production_journal', '') FROM stored",
            static_cast<int>(values.size()), nullptr, values.data(), nullptr, nullptr, 0));
        if (PQresultStatus(inserted.get()) != PGRES_TUPLES_OK)
            fail("cannot write");
        // A rule or trigger may drop the row without an error.
        if (PQntuples(inserted.get()) != 1)
            fail("cannot write", "the record was not stored");
    }

    // Row by row (libpq's single-row mode), so that no more than one record is held.
    void read(const JournalQuery& query, const JournalSink& sink) override {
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

  private:
    void prepareSchema() {
        execute("BEGIN");
        execute(kSchemaLock);
        execute(kCreateSchema);
        execute(journalIndexesSql());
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
                at.text(8)};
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
    bool listening_ = false;
};

} // namespace

std::unique_ptr<Journal> openPostgresJournal(const std::string& url) {
    return std::make_unique<PostgresJournal>(url);
}

} // namespace lx730::production
