#include "cli/journal_command.h"

#include "production/settings_file.h"

namespace lx730::cli {

namespace {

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

std::string lineOf(const production::JournalRecord& record) {
    const std::string serial = record.serial.empty() ? "-" : record.serial;
    return record.time + " " + serial + " " + record.result + " " +
           std::to_string(record.resultCode) + " " + std::to_string(record.steps) + "/8 " +
           record.verification + " " + record.station + " " + record.operator_ + " " +
           record.batch + "\n";
}

} // namespace

std::unique_ptr<production::Journal> openRequestedJournal(const Request& request) {
    const std::string location =
        request.journal.empty() ? production::consoleSetting("production", "journal").value_or("")
                                : request.journal;
    return production::openJournal(location);
}

Outcome showJournal(const Request& request) {
    Outcome outcome;
    std::vector<production::JournalRecord> records;
    try {
        records = openRequestedJournal(request)->records(request.filter);
    } catch (const production::JournalError& error) {
        outcome.result = kJournalExit;
        outcome.error = Message(error.what());
        return outcome;
    }
    std::vector<JsonObject> objects;
    for (const production::JournalRecord& record : records) {
        objects.push_back(jsonOf(record));
        if (!request.csv)
            outcome.output += lineOf(record);
    }
    if (request.csv)
        outcome.output = production::journalCsv(records);
    // An array of records, as a script reading the journal wants it.
    JsonObject array;
    array.add("records", std::move(objects));
    const std::string json = toJson(array);
    outcome.json = json.substr(json.find('['), json.rfind(']') - json.find('[') + 1);
    return outcome;
}

} // namespace lx730::cli
