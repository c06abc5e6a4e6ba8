/*
 * Serves the journal command and the journal sync. Each entry point first opens the journal named
 * by --journal or by the console's setting. A failure to open or read turns into kJournalExit;
 * with --json that failure is also printed on standard output as an error object, since no other
 * output has been written yet. Statistics are gathered in one call and printed as a JSON object or
 * as headed text. Records are instead streamed one at a time through RecordWriter, whose
 * constructor, write calls and finish must come in that order. Sync forwards the default spool
 * into the journal opened for writing.
 */
#include "cli/journal_command.h"

#include "cli/json.h"
#include "cli/message.h"
#include "production/journal_format.h"
#include "production/production_settings.h"

namespace lx730::cli {

namespace {

// Each record becomes one JSON object with a fixed member order. steps and resultCode are widened
// to int64_t because JsonValue holds no other integer type.
JsonObject jsonOf(const production::JournalRecord& record) {
    JsonObject object;
    object.add("time", record.time);
    object.add("station", record.station);
    object.add("operator", record.operator_);
    object.add("batch", record.batch);
    object.add("serial", record.serial);
    object.add("steps", int64_t{record.steps});
    object.add("resultCode", int64_t{record.resultCode});
    object.add("result", record.result);
    object.add("verification", record.verification);
    return object;
}

// --json wins over --csv, which wins over plain text; see formatOf.
enum class Format { Text, Csv, Json };

// Writes each record as it comes: the output's opening, its records, its end.
class RecordWriter {
  public:
    // The opening is written at once, so a query with no records still prints the CSV header or,
    // after finish, "[]".
    RecordWriter(std::ostream& out, Format format) : out_(out), format_(format) {
        if (format_ == Format::Csv)
            out_ << production::journalCsvHeader();
        else if (format_ == Format::Json)
            out_ << '[';
    }

    // False once the output no longer takes anything, so that reading stops.
    bool write(const production::JournalRecord& record) {
        // Each format writes its own line ending, except JSON, whose records are joined by commas
        // inside one array.
        switch (format_) {
        case Format::Text:
            out_ << production::journalTextLine(record);
            break;
        case Format::Csv:
            out_ << production::journalCsvLine(record);
            break;
        case Format::Json:
            // written_ is the number of records already sent, so every record but the first gets a
            // leading comma.
            out_ << (written_ == 0 ? "" : ",") << toJson(jsonOf(record));
            break;
        }
        ++written_;
        // written_ is counted even when this write failed, so written() counts records handed
        // over, not records that reached the output.
        return out_.good();
    }

    // Only showJournal's success path calls this; after a read error the JSON array is left open.
    void finish() {
        if (format_ == Format::Json)
            out_ << "]\n";
        out_.flush();
    }

    [[nodiscard]] int64_t written() const { return written_; }

  private:
    std::ostream& out_;
    Format format_;
    int64_t written_ = 0;
};

// json comes from the caller, not from request, so the --json flag overrides request.csv.
Format formatOf(const Request& request, bool json) {
    if (json)
        return Format::Json;
    return request.csv ? Format::Csv : Format::Text;
}

// Before any output, --json answers with the error object other commands print.
void sayJournalFailure(const CliContext& context, bool json, const std::string& what) {
    // The JSON object goes to standard output and the plain line always goes to standard error, so
    // a person watching still sees the failure.
    if (json) {
        JsonObject object;
        object.add("result", int64_t{kJournalExit});
        object.add("error", what);
        context.out << toJson(object) << '\n';
    }
    context.err << "lx730: " << what << '\n';
}

// What a failing result code says; produce's own codes beside the library's.
Message resultMeaning(int32_t code) {
    // The produce-only mismatch code is checked first; every other code is looked up in the
    // library's result messages.
    if (code == production::kVerificationMismatch)
        return message("the key read back other than was written");
    return resultCodeMessage(code);
}

// Another program's hold on the journal is waited out up to the timeout; told
// after a moment, so that a long wait does not look like a hang.
std::function<void()> waitNoticeFor(const CliContext& context) {
    // The lambda holds a reference to context, so it must not be called after context is gone.
    return [&context] {
        tellNow(context, message("waiting for the journal, held by another program").shown);
    };
}

void sayNoMatch(const CliContext& context) {
    tellNow(context, message("no record matches").shown);
}

// name is the member under which each count's value appears, for example {"batch":"B1","count":3}.
std::vector<JsonObject> jsonCounts(const std::vector<production::JournalCount>& counts,
                                   const char* name) {
    std::vector<JsonObject> objects;
    for (const production::JournalCount& count : counts) {
        JsonObject object;
        object.add(name, count.value);
        object.add("count", count.count);
        objects.push_back(std::move(object));
    }
    return objects;
}

// Groups appear in a fixed order. Each failure carries the English source of its meaning, not the
// translated text.
std::string statsJson(const production::JournalStats& stats) {
    JsonObject json;
    json.add("records", stats.records);
    json.add("byBatch", jsonCounts(stats.byBatch, "batch"));
    json.add("byStation", jsonCounts(stats.byStation, "station"));
    json.add("byResult", jsonCounts(stats.byResult, "result"));
    std::vector<JsonObject> hours;
    for (const production::JournalHourCount& hour : stats.producedPerHour) {
        JsonObject object;
        object.add("hour", hour.hour);
        object.add("station", hour.station);
        object.add("produced", hour.produced);
        hours.push_back(std::move(object));
    }
    json.add("producedPerHour", std::move(hours));
    std::vector<JsonObject> failures;
    for (const production::JournalCodeCount& failure : stats.failures) {
        JsonObject object;
        object.add("resultCode", int64_t{failure.code});
        object.add("count", failure.count);
        object.add("meaning", resultMeaning(failure.code).source);
        failures.push_back(std::move(object));
    }
    json.add("failures", std::move(failures));
    // The batch members appear only when the journal stats report batch progress.
    if (stats.batchProgress) {
        json.add("batchKeysDone", stats.batchProgress->done);
        json.add("batchSize", int64_t{stats.batchProgress->size});
    }
    return toJson(json) + "\n";
}

// A heading, then one indented line a count.
class StatsText {
  public:
    // encoding_ is kept as a reference, so the string passed in must outlive this object.
    explicit StatsText(const std::string& encoding) : encoding_(encoding) {}

    // count: said on the heading's line, if any.
    void heading(const Message& title, const std::string& count = {}) {
        // colonAfter yields "label: ". The trailing blanks are cut so that the count follows after
        // exactly one space, as in "records: 12".
        std::string shown = terminalMessage(colonAfter(title).shown, encoding_);
        while (!shown.empty() && shown.back() == ' ')
            shown.pop_back();
        text_ += shown + (count.empty() ? "" : " " + count) + "\n";
    }
    void line(const std::vector<std::string>& columns) {
        // Every line starts with two spaces of indent, because each column is also prefixed by a
        // space.
        std::string shown = " ";
        for (const std::string& column : columns)
            shown += " " + column;
        // The whole line passes through printableText, so journal values such as a batch name are
        // filtered before they reach the terminal.
        text_ += production::printableText(shown) + "\n";
    }
    [[nodiscard]] const std::string& text() const { return text_; }

  private:
    const std::string& encoding_;
    std::string text_;
};

void writeStatsText(std::ostream& out, const production::JournalStats& stats,
                    const std::string& encoding) {
    StatsText text(encoding);
    text.heading(message("records"), std::to_string(stats.records));
    if (stats.batchProgress)
        text.heading(message("batch progress, keys produced of its size"),
                     std::to_string(stats.batchProgress->done) + "/" +
                         std::to_string(stats.batchProgress->size));
    // Pointers let the three groups share one loop without copying the count vectors.
    const std::pair<Message, const std::vector<production::JournalCount>*> groups[] = {
        {message("by batch"), &stats.byBatch},
        {message("by station"), &stats.byStation},
        {message("by result"), &stats.byResult}};
    for (const auto& [title, counts] : groups) {
        text.heading(title);
        for (const production::JournalCount& count : *counts)
            text.line({count.value, std::to_string(count.count)});
    }
    // The hour is printed with ":00Z" appended, so a value of "…T14" reads as that hour in UTC.
    text.heading(message("keys produced per hour (UTC), by station"));
    for (const production::JournalHourCount& hour : stats.producedPerHour)
        text.line({hour.hour + ":00Z", hour.station, std::to_string(hour.produced)});
    text.heading(message("failures by result code"));
    for (const production::JournalCodeCount& failure : stats.failures)
        text.line({std::to_string(failure.code), std::to_string(failure.count),
                   terminalMessage(resultMeaning(failure.code).shown, encoding)});
    out << text.text();
}

} // namespace

// An empty --journal falls back to the setting; openJournal decides what an empty setting means.
std::unique_ptr<production::Journal> openRequestedJournal(const Request& request,
                                                          production::JournalAccess access,
                                                          production::JournalWaitNotice waitNotice) {
    const std::string location =
        request.journal.empty() ? production::journalSetting() : request.journal;
    return production::openJournal(location, access, std::move(waitNotice));
}

// Only JournalError is caught and reported as kJournalExit; on success the count of forwarded
// entries goes both to the JSON fields and to the text output.
Outcome syncJournal(const Request& request, const CliContext& context) {
    Outcome outcome;
    try {
        const auto journal = openRequestedJournal(request, production::JournalAccess::Write,
                                                  waitNoticeFor(context));
        const int forwarded = production::openDefaultSpool()->forwardTo(*journal);
        outcome.fields.add("forwarded", int64_t{forwarded});
        outcome.output =
            terminalMessage(message("forwarded: %1", {std::to_string(forwarded)}).shown,
                            context.encoding) +
            "\n";
    } catch (const production::JournalError& error) {
        outcome.result = kJournalExit;
        outcome.error = Message(error.what());
    }
    return outcome;
}

int showStats(production::Journal& journal, const Request& request, const CliContext& context,
              bool json) {
    production::JournalStats stats;
    try {
        // Only the stats query is guarded here; the journal was already opened by showJournal.
        stats = journal.stats(request.journalQuery.filter);
    } catch (const production::JournalError& error) {
        sayJournalFailure(context, json, error.what());
        return kJournalExit;
    }
    if (json)
        context.out << statsJson(stats);
    else
        writeStatsText(context.out, stats, context.encoding);
    // An empty result still prints the full (zero) statistics and exits 0; the no-match notice
    // comes after them.
    if (stats.records == 0)
        sayNoMatch(context);
    return 0;
}

// Opening comes before any output, so a failure here can still be answered with the JSON error
// object.
int showJournal(const Request& request, const CliContext& context, bool json) {
    std::unique_ptr<production::Journal> journal;
    try {
        journal = openRequestedJournal(request, production::JournalAccess::Read,
                                       waitNoticeFor(context));
    } catch (const production::JournalError& error) {
        sayJournalFailure(context, json, error.what());
        return kJournalExit;
    }
    if (request.stats)
        return showStats(*journal, request, context, json);
    RecordWriter writer(context.out, formatOf(request, json));
    try {
        // The callback's return value is the writer's stream state, so a broken output ends the
        // read early without raising an error.
        journal->read(request.journalQuery,
                      [&](const production::JournalRecord& record,
                          const production::JournalPosition&) { return writer.write(record); });
    } catch (const production::JournalError& error) {
        // Records already written are flushed before the error, so the reader sees how far the
        // listing got.
        context.out.flush();
        context.err << "lx730: " << error.what() << '\n';
        return kJournalExit;
    }
    writer.finish();
    // Exit status 0 is kept for an empty match; the notice is the only sign of it.
    if (writer.written() == 0)
        sayNoMatch(context);
    return 0;
}

} // namespace lx730::cli
