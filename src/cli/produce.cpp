#include "cli/produce.h"

#include "cli/cli.h"
#include "cli/key_text.h"
#include "device/gbk.h"
#include "production/profile.h"

namespace lx730::cli {

namespace {

constexpr char kBadProfile[] = "打开的文件有误！";

// The console's texts, for a terminal in `encoding`.
std::string terminalMessage(const std::string& utf8, const std::string& encoding) {
    const auto gbk = utf8ToGbk(utf8);
    return gbk ? terminalText(*gbk, encoding) : utf8;
}

production::ProfileFields loadedFields(const std::string& path, const std::string& encoding) {
    using production::LoadedProfile;
    // The console's setting of another key does not reach the tool, and a key
    // on the command line would be on show: the tool reads the default key's files.
    const LoadedProfile loaded = [&] {
        try {
            return production::loadProfile(path, production::kDefaultProfileKey);
        } catch (const std::runtime_error& error) {
            throw InputError(terminalMessage(error.what(), encoding));
        }
    }();
    switch (loaded.status) {
    case LoadedProfile::Status::NotAProfile:
        throw InputError(terminalMessage("加载的文件不正确，请重新加载！", encoding));
    case LoadedProfile::Status::BadLine:
        throw InputError(terminalMessage(kBadProfile, encoding));
    case LoadedProfile::Status::Complete:
        break;
    }
    return production::fieldsOf(loaded);
}

class ToolObserver : public production::ProductionObserver {
  public:
    ToolObserver(Outcome& outcome, const std::string& encoding)
        : outcome_(outcome), encoding_(encoding) {}

    void showError(const std::string& text) override {
        if (!outcome_.error.empty())
            outcome_.error += '\n';
        outcome_.error += terminalMessage(text, encoding_);
    }

    // A terminal has no boxes to focus, no cursor to set, and gets the count at the end.
    void focus(production::ProductionField) override {}
    void setBusy(bool) override {}
    void setStatus(const std::string&) override {}

    void keyDone(const production::KeyTally& tally) override {
        const std::string serial = tally.serial.empty() ? "-" : tally.serial;
        const int32_t failure = tally.firstFailure();
        const std::string result = failure == 0 ? "ok" : std::to_string(failure);
        outcome_.output += std::to_string(tally.index) + " " + serial + " " +
                           std::to_string(tally.succeeded) + "/" +
                           std::to_string(production::kProductionSteps) + " " + result + "\n";
        JsonObject key;
        key.add("index", int64_t{tally.index});
        key.add("serial", tally.serial);
        key.add("succeeded", int64_t{tally.succeeded});
        key.add("result", int64_t{failure});
        keys_.push_back(std::move(key));
    }

    std::vector<JsonObject> takeKeys() { return std::move(keys_); }

  private:
    Outcome& outcome_;
    const std::string& encoding_;
    std::vector<JsonObject> keys_;
};

int exitStatusOf(const production::RunResult& result) {
    return result.end == production::RunResult::End::Refused ? kUsageExit : result.result;
}

} // namespace

production::ProductionParameters readProfile(const std::string& path, const std::string& encoding) {
    const production::ProfileFields fields = loadedFields(path, encoding);
    production::ProductionParameters parameters;
    const std::pair<const std::string&, std::string&> texts[] = {
        {fields.newManagementPassword, parameters.newManagementPassword},
        {fields.seedCode, parameters.seedCode},
        {fields.identificationCode, parameters.identificationCode},
    };
    for (const auto& [gbk, utf8] : texts) {
        const auto converted = gbkToUtf8(gbk);
        // The window counts a text that is not GBK as a bad line too.
        if (!converted)
            throw InputError(terminalMessage(kBadProfile, encoding));
        utf8 = *converted;
    }
    parameters.zone0 = fields.zone0;
    parameters.zone1 = fields.zone1;
    parameters.zone2 = fields.zone2;
    parameters.tdesKey = fields.tdesKey;
    return parameters;
}

Outcome produce(const Request& request, const std::string& encoding) {
    production::ProductionParameters parameters = request.production;
    // Checked as GBK when it was read, so it converts.
    parameters.managementPassword = gbkToUtf8(request.managementPassword).value();
    Outcome outcome;
    ToolObserver observer(outcome, encoding);
    production::ProductionRun run(observer, production::SerialReading::BeforeEachKey);
    const production::RunResult result = run.run(parameters);
    outcome.result = exitStatusOf(result);
    if (result.end == production::RunResult::End::KeysDone) {
        outcome.fields.add("keys", observer.takeKeys());
        outcome.fields.add("produced", int64_t{run.successCount()});
        outcome.output += "produced: " + std::to_string(run.successCount()) + "\n";
    }
    return outcome;
}

} // namespace lx730::cli
