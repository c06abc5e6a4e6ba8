/*
 * Builds the SQL text and the values bound to it for each read of the production_journal table.
 * Every query starts from the same filter conditions, gathered in Conditions, which numbers its
 * placeholders $1, $2 and so on as values are added and hands them back with the text as a
 * JournalSql. recordsSql pages through records ordered by (time, id). The count, per-hour, failure
 * and batch queries share groupedSql and differ only in their columns, one extra condition and the
 * GROUP BY tail. journalIndexesSql gives the indexes that let these conditions and orders be read
 * from an index.
 */
#include "production/journal_query.h"

namespace lx730::production {

namespace {

// Read back by position: id at index 9 becomes the paging position and the rest fill a record, so
// a change here must be matched by the reader.
constexpr char kRecordColumns[] = "time, station, operator, batch, serial, steps, result_code, "
                                 "result, verification, id, batch_size, row_id";
// A serial filter this long or longer is matched exactly instead of as a prefix.
constexpr size_t kSerialLength = 32;

// Gathers conditions and the values their placeholders take.
class Conditions {
  public:
    // Conditions are joined with AND in the order they were added.
    void add(const std::string& condition) { conditions_.push_back(condition); }

    // "$n" for a new value.
    std::string placeholder(const std::string& value) {
        // The number is the value's position in values_, counting from 1. compare and recordsSql
        // each add a condition right after making its placeholder, so the $ numbers appear in
        // where() in rising order.
        values_.push_back(value);
        return "$" + std::to_string(values_.size());
    }

    // An unset optional adds nothing, so an empty filter gives no WHERE clause at all.
    void compare(const char* column, const char* relation, const std::optional<std::string>& value) {
        if (value)
            add(std::string(column) + " " + relation + " " + placeholder(*value));
    }

    // Empty when there are no conditions; otherwise the first is prefixed by WHERE and the rest by
    // AND, each with a leading space so the text can follow the table name directly.
    [[nodiscard]] std::string where() const {
        std::string text;
        for (const std::string& condition : conditions_)
            text += (text.empty() ? " WHERE " : " AND ") + condition;
        return text;
    }

    // Moves the values out, so it is called once, after the SQL text is complete.
    std::vector<std::string> takeValues() { return std::move(values_); }

  private:
    std::vector<std::string> conditions_;
    std::vector<std::string> values_;
};

// The first text after every text that starts with `prefix`; empty when there is none.
std::string pastPrefix(std::string prefix) {
    // Trailing 0xFF bytes cannot be raised, so they are dropped and the byte before them is raised
    // instead. Example: "AB12" becomes "AB13", and every serial starting with "AB12" sorts at or
    // above "AB12" and below "AB13". A prefix made only of 0xFF bytes has no such text and gives
    // empty.
    while (!prefix.empty() && static_cast<unsigned char>(prefix.back()) == 0xFF)
        prefix.pop_back();
    if (!prefix.empty())
        prefix.back() = static_cast<char>(prefix.back() + 1);
    return prefix;
}

// A serial prefix as a range of the serial index, so that the index answers it.
void addSerial(Conditions& conditions, const std::optional<std::string>& serial) {
    // A missing or empty serial adds no condition.
    if (!serial || serial->empty())
        return;
    if (serial->size() >= kSerialLength) {
        conditions.compare("serial", "=", serial);
        return;
    }
    // The >= and < pair bounds the serials sharing the prefix as a range on the (serial, time, id)
    // index.
    conditions.compare("serial", ">=", serial);
    const std::string past = pastPrefix(*serial);
    // With no upper text, every serial at or above the prefix matches.
    if (!past.empty())
        conditions.compare("serial", "<", past);
}

// Each set field of the filter adds one condition, and the serial adds up to two. since and until
// bound time half-open: since is included, until is not.
Conditions conditionsOf(const JournalFilter& filter) {
    Conditions conditions;
    addSerial(conditions, filter.serial);
    conditions.compare("batch", "=", filter.batch);
    conditions.compare("station", "=", filter.station);
    conditions.compare("result", "=", filter.result);
    conditions.compare("time", ">=", filter.since);
    conditions.compare("time", "<", filter.until);
    return conditions;
}

// extraCondition goes in as raw SQL with no placeholder, so it holds only constant text. tail
// follows the WHERE clause unchanged.
JournalSql groupedSql(const JournalFilter& filter, const std::string& columns,
                      const std::string& extraCondition, const std::string& tail) {
    Conditions conditions = conditionsOf(filter);
    if (!extraCondition.empty())
        conditions.add(extraCondition);
    std::string sql = "SELECT " + columns + " FROM production_journal" + conditions.where() + tail;
    return {std::move(sql), conditions.takeValues()};
}

} // namespace

JournalSql recordsSql(const JournalQuery& query) {
    Conditions conditions = conditionsOf(query.filter);
    // --last reads newest first and turns round afterwards.
    const bool descending = query.newestFirst || query.last.has_value();
    // Keyset paging: only rows past the given (time, id) in the order shown pass, with time
    // compared first and id on ties. The row number is written into the text as a number, and the
    // time as a placeholder.
    if (query.after) {
        const std::string time = conditions.placeholder(query.after->time);
        conditions.add("(time, id) " + std::string(query.newestFirst ? "<" : ">") + " (" + time +
                       ", " + std::to_string(query.after->row) + ")");
    }
    // Both keys get the same direction, matching the (time, id) indexes.
    const char* direction = descending ? " DESC" : "";
    std::string sql = std::string("SELECT ") + kRecordColumns + " FROM production_journal" +
                      conditions.where() + " ORDER BY time" + direction + ", id" + direction;
    if (query.last)
        sql += " LIMIT " + std::to_string(*query.last);
    // Example: last = 5 takes the five newest rows in descending order, and the outer query lists
    // those five ascending. With newestFirst set, the descending order is kept and no outer query
    // is added.
    if (query.last && !query.newestFirst)
        sql = std::string("SELECT * FROM (") + sql + ") AS newest ORDER BY time, id";
    return {std::move(sql), conditions.takeValues()};
}

JournalSql countSql(const JournalFilter& filter) {
    return groupedSql(filter, "count(*)", "", "");
}

JournalSql countBySql(const JournalFilter& filter, const char* column) {
    const std::string name = column;
    // column is pasted into the SQL as a name, so it must be a column name, never user text. The
    // result is one row per distinct value, in sorted order.
    return groupedSql(filter, name + ", count(*)", "", " GROUP BY " + name + " ORDER BY " + name);
}

JournalSql producedPerHourSql(const JournalFilter& filter) {
    // substr(time, 1, 13) keeps "YYYY-MM-DDTHH" of a time stored as "YYYY-MM-DDTHH:MM:SSZ", so
    // rows group by UTC hour and station; only produced rows count.
    return groupedSql(filter, "substr(time, 1, 13) AS hour, station, count(*)",
                      std::string("result = '") + kProduced + "'", " GROUP BY hour, station ORDER BY hour, station");
}

JournalSql failuresSql(const JournalFilter& filter) {
    // Every nonzero result code counts as a failure. Codes come most frequent first, and ties are
    // ordered by code.
    return groupedSql(filter, "result_code, count(*) AS failing", "result_code <> 0",
                      " GROUP BY result_code ORDER BY failing DESC, result_code");
}

// The batch is bound once and used as $1 in both places. The query yields one row of (size,
// distinct produced or resumed serials) only when some row of the batch has a batch_size above 0;
// otherwise it yields no row.
JournalSql batchProgressSql(const std::string& batch) {
    // The latest size a run set, read backwards along the batch index.
    return {std::string("SELECT size, (SELECT count(DISTINCT serial) FROM production_journal WHERE "
                        "batch = $1 AND result IN ('") +
                kProduced + "', '" + kResumed +
                "')) FROM (SELECT batch_size AS size FROM production_journal WHERE batch = $1 AND "
                "batch_size > 0 ORDER BY time DESC, id DESC LIMIT 1) AS latest",
            {batch}};
}

// Each filter's column first, then time: the index gives the records of one
// serial (or batch, station, result) already in the order they are shown.
const char* journalIndexesSql() {
    // Run on every writable open inside the schema transaction, where IF NOT EXISTS makes repeats
    // harmless. The single-column time index is dropped only after (time, id) exists to take its
    // place.
    return R"(
DROP INDEX IF EXISTS production_journal_serial;
CREATE INDEX IF NOT EXISTS production_journal_serial_time ON production_journal (serial, time, id);
CREATE INDEX IF NOT EXISTS production_journal_batch_time ON production_journal (batch, time, id);
CREATE INDEX IF NOT EXISTS production_journal_station_time ON production_journal (station, time, id);
CREATE INDEX IF NOT EXISTS production_journal_result_time ON production_journal (result, time, id);
CREATE INDEX IF NOT EXISTS production_journal_time_id ON production_journal (time, id);
DROP INDEX IF EXISTS production_journal_time;
)";
}

} // namespace lx730::production
