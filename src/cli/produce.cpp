/*
 * Runs production from the command line. readProfile loads a profile into ProductionParameters and
 * converts its GBK texts to UTF-8. produce drives a ProductionRun with a ToolObserver, which
 * collects one text line and one JSON object for each key and joins the run's error texts.
 * StopSignals catches stop requests for the length of the run. Once the run ends, the RunResult
 * gives the exit status and, when any key was reached, the summary lines and fields.
 */
#include "cli/produce.h"

#include "cli/cli.h"
#include "cli/journal_command.h"
#include "cli/key_text.h"
#include "cli/stop_signals.h"
#include "device/gbk.h"
#include "production/production_settings.h"
#include "production/profile.h"

namespace lx730::cli {

namespace {

// The production texts' words for the profile, as the window has them.
InputError refusal(const production::ProfileLoadMessage& said) {
    // With no source text, the argument itself is the whole message, shown untranslated.
    if (said.source == nullptr)
        return InputError(Message(said.argument));
    return InputError(
        consoleMessage(production::kProductionTextContext, said.source, {said.argument}));
}

production::ProfileFields loadedFields(const std::string& path) {
    // The key the console's setting names, so that a profile saved in one loads
    // in the other; a key on the command line would be on show.
    const production::LoadedProfile loaded =
        production::loadProfile(path, production::profileKeySetting());
    // Any message loadMessage reports refuses the profile, before any of its fields are used.
    if (const auto said = production::loadMessage(loaded, path))
        throw refusal(*said);
    return production::fieldsOf(loaded);
}

// "ok", the first failure's code, or what kept the key from this run, with
// the station and time of the row that tells.
std::string resultOf(const production::KeyTally& tally) {
    // The previous station and time are only appended for held, already-produced and resumed keys.
    // Example: "held-by S2 T".
    const std::string previous = " " + tally.previousStation + " " + tally.previousTime;
    if (tally.held)
        return "held-by" + previous;
    if (tally.alreadyProduced)
        return "already-produced" + previous;
    const int32_t failure = tally.firstFailure();
    const std::string result = failure == 0 ? "ok" : std::to_string(failure);
    // For example, a resumed key with no failure reads "ok resumed S2 T", and a first failure of
    // code 7 reads "7".
    return tally.resumed ? result + " resumed" + previous : result;
}

class ToolObserver : public production::ProductionObserver {
  public:
    ToolObserver(Outcome& outcome, const CliContext& context)
        : outcome_(outcome), context_(context) {}

    // --json keeps the run's Chinese; the person reads it in the tool's language.
    void showError(const production::RunText& text) override {
        // Later errors are joined to the first with newlines, kept in step on the source side and
        // the shown side.
        Message& error = outcome_.error;
        if (error.source.empty()) {
            error = Message(text.source, text.shown);
            return;
        }
        error.source += '\n' + text.source;
        error.shown += '\n' + text.shown;
    }

    [[nodiscard]] std::string translated(const char* source) const override {
        return consoleText(production::kProductionTextContext, source);
    }

    // A terminal has no boxes to focus, no cursor to set, and gets the count at the end.
    void focus(production::ProductionField) override {}
    void setBusy(bool) override {}
    void setStatus(const std::string&) override {}
    void notice(const std::string& text) override { tellNow(context_, text); }

    [[nodiscard]] bool stopRequested() override { return StopSignals::requested(); }

    // Example line: index 4, no serial and 5 steps succeeded gives "4 - 5/" followed by
    // kProductionSteps, then the result text, with " spooled" added when the record went to the
    // spool.
    void keyDone(const production::KeyTally& tally, const production::JournalRecord&) override {
        const std::string serial = tally.serial.empty() ? "-" : tally.serial;
        outcome_.output += std::to_string(tally.index) + " " + serial + " " +
                           std::to_string(tally.succeeded) + "/" +
                           std::to_string(production::kProductionSteps) + " " + resultOf(tally) +
                           (tally.spooled ? " spooled" : "") + "\n";
        JsonObject key;
        key.add("index", int64_t{tally.index});
        key.add("serial", tally.serial);
        key.add("succeeded", int64_t{tally.succeeded});
        key.add("result", int64_t{tally.firstFailure()});
        // Flags are written as integers 0 or 1 because JsonValue has no boolean.
        key.add("alreadyProduced", int64_t{tally.alreadyProduced});
        key.add("resumed", int64_t{tally.resumed});
        key.add("held", int64_t{tally.held});
        if (tally.alreadyProduced || tally.resumed || tally.held) {
            key.add("previousStation", tally.previousStation);
            key.add("previousTime", tally.previousTime);
        }
        key.add("verification", production::verificationText(tally.verification));
        // A held key wrote no record; otherwise the record went to the journal, or to the spool
        // when the journal was unavailable.
        key.add("journal", tally.held ? "none" : tally.spooled ? "spooled" : "recorded");
        keys_.push_back(std::move(key));
    }

    // Moving the keys out empties keys_, so reachedAKey must be asked first, as produce does.
    std::vector<JsonObject> takeKeys() { return std::move(keys_); }
    [[nodiscard]] bool reachedAKey() const { return !keys_.empty(); }

  private:
    Outcome& outcome_;
    const CliContext& context_;
    std::vector<JsonObject> keys_;
};

int exitStatusOf(const production::RunResult& result) {
    using End = production::RunResult::End;
    // Refused, NoJournal and Stopped each have their own exit status. Otherwise the first failure
    // code is returned, or kKeysLeftExit when every key succeeded but some remain. Example: result
    // 0, 3 keys left and end KeysDone gives kKeysLeftExit; the same with BatchFull gives 0.
    switch (result.end) {
    case End::Refused:
        return kUsageExit;
    case End::NoJournal:
        return kJournalExit;
    case End::Stopped:
        return kStoppedExit;
    case End::NoKey:
    case End::KeysDone:
    case End::BatchFull:
        break;
    }
    // A full batch leaves the keys after it untouched on purpose.
    if (result.result == 0 && result.keysLeft > 0 && result.end != End::BatchFull)
        return kKeysLeftExit;
    return result.result;
}

} // namespace

production::ProductionParameters readProfile(const std::string& path) {
    const production::ProfileFields fields = loadedFields(path);
    production::ProductionParameters parameters;
    // Each pair ties a GBK profile text to its UTF-8 parameter. One text that does not convert
    // refuses the whole profile.
    const std::pair<const std::string&, std::string&> texts[] = {
        {fields.newManagementPassword, parameters.newManagementPassword},
        {fields.seedCode, parameters.seedCode},
        {fields.identificationCode, parameters.identificationCode},
    };
    for (const auto& [gbk, utf8] : texts) {
        const auto converted = gbkToUtf8(gbk);
        if (!converted)
            throw refusal(production::badLineMessage());
        utf8 = *converted;
    }
    // Assigns only the KeyContents part of fields to parameters.
    static_cast<production::KeyContents&>(parameters) = fields;
    return parameters;
}

Outcome produce(const Request& request, const CliContext& context) {
    const std::string& encoding = context.encoding;
    production::ProductionParameters parameters = request.production;
    // Checked as GBK when it was read, so it converts.
    parameters.managementPassword = gbkToUtf8(request.managementPassword).value();
    Outcome outcome;
    ToolObserver observer(outcome, context);
    // The run opens the journal itself through this callback, always for writing, and passes along
    // its own wait notice.
    production::ProductionRun run(observer, [&](const production::JournalWaitNotice& waitNotice) {
        return openRequestedJournal(request, production::JournalAccess::Write, waitNotice);
    });
    // Declared after run, so the earlier signal handling is restored when produce returns, before
    // run and observer are destroyed.
    const StopSignals signals;
    const production::RunResult result = run.run(parameters);
    outcome.result = exitStatusOf(result);
    // A refused run, or one that found no key, prints no summary; neither does a run where keyDone
    // was never called.
    if (result.end != production::RunResult::End::Refused &&
        result.end != production::RunResult::End::NoKey && observer.reachedAKey()) {
        outcome.fields.add("keys", observer.takeKeys());
        outcome.fields.add("produced", int64_t{run.successCount()});
        outcome.fields.add("left", int64_t{result.keysLeft});
        outcome.fields.add("held", int64_t{result.keysHeld});
        // Batch fields and the batch line appear only when a batch size was set, since 0 means no
        // batch.
        if (parameters.batchSize > 0) {
            outcome.fields.add("batchCount", int64_t{result.batchCount});
            outcome.fields.add("batchSize", int64_t{parameters.batchSize});
        }
        const auto line = [&](const Message& text) {
            outcome.output += terminalMessage(text.shown, encoding) + "\n";
        };
        line(message("produced: %1", {std::to_string(run.successCount())}));
        if (result.keysLeft > 0)
            line(message("left: %1", {std::to_string(result.keysLeft)}));
        if (result.keysHeld > 0)
            line(message("held by another run: %1", {std::to_string(result.keysHeld)}));
        if (parameters.batchSize > 0)
            line(message("batch: %1/%2", {std::to_string(result.batchCount),
                                          std::to_string(parameters.batchSize)}));
    }
    return outcome;
}

} // namespace lx730::cli
