#include "production/run.h"

#include "device/key_text_rule.h"
#include "device/last_channel.h"
#include "device/tdes.h"
#include "production/journal.h"

#include <algorithm>

namespace lx730::production {

namespace {

// Marks the texts shown to the user for lupdate, which collects them for the
// console's translation (context "lx730::production").
#define LX730_TRANSLATABLE(context, text) text

constexpr char kKeyNotFound[] = LX730_TRANSLATABLE("lx730::production", "未找到LX730加密锁!");
constexpr char kWrongPassword[] = LX730_TRANSLATABLE("lx730::production", "管理密码出错，请检查!");
constexpr char kKeyFailed[] = LX730_TRANSLATABLE("lx730::production", "操作失败，请尝试单一设置!");
constexpr char kBusy[] = LX730_TRANSLATABLE("lx730::production", "处理中...");
constexpr char kNoJournal[] =
    LX730_TRANSLATABLE("lx730::production", "生产记录无法写入，生产已停止：%1");
constexpr char kKeysLeft[] = LX730_TRANSLATABLE("lx730::production", "还有%1只加密锁未处理！");
constexpr char kKeysDone[] =
    LX730_TRANSLATABLE("lx730::production", "第%1只操作成功，请换下一只锁！");
constexpr char kNotStorable[] =
    LX730_TRANSLATABLE("lx730::production", "%1含有加密锁不能保存的字符！");
constexpr char kTooLong[] = LX730_TRANSLATABLE("lx730::production", "%1超过32字节！");

std::string filled(std::string text, const std::string& value) {
    if (const size_t at = text.find("%1"); at != std::string::npos)
        text.replace(at, 2, value);
    return text;
}

// The observer's translation of source, with value in place of "%1".
std::string shownText(const ProductionObserver& observer, const char* source,
                      const std::string& value = {}) {
    return filled(observer.translated(source), value);
}

RunText errorText(const ProductionObserver& observer, const char* source,
                  const std::string& value = {}) {
    return {shownText(observer, source, value), filled(source, value)};
}

// With one of the run's own names (translated where shown) in place of "%1".
RunText labelledError(const ProductionObserver& observer, const char* source, const char* label) {
    return {shownText(observer, source, observer.translated(label)), filled(source, label)};
}

std::string keysLeftMessage(const ProductionObserver& observer, int32_t keysLeft) {
    return shownText(observer, kKeysLeft, std::to_string(keysLeft));
}

// A text box's content on its way to the key.
struct TextField {
    ProductionField field;
    const std::string& typed;
    const char* label;
    KeyTextUse use;
    // Shown when a required text is empty after trimming.
    const char* emptyMessage;
};

struct CheckedText {
    std::string gbk;
    RunText refusal; // empty when the text may go to the key
};

// A text the key would cut is refused rather than cut silently.
CheckedText checkedKeyText(const TextField& text, const ProductionObserver& observer) {
    const KeyText checked = keyTextFromUtf8(text.typed, text.use);
    switch (checked.fault) {
    case KeyTextFault::None:
        return {checked.gbk, {}};
    case KeyTextFault::NotGbk:
    case KeyTextFault::ZeroByte:
        return {{}, labelledError(observer, kNotStorable, text.label)};
    case KeyTextFault::Empty:
        return {{}, errorText(observer, text.emptyMessage)};
    case KeyTextFault::TooLong:
        break;
    }
    return {{}, labelledError(observer, kTooLong, text.label)};
}

// On the search's channel: one frame a key. A channel another program has
// replaced since costs the usual read.
std::string serialOf(KeyHandle handle) {
    char serial[33] = {};
    if (readSerialOnLastChannel(handle, serial) == 0 || KeyGetSerialNumber(handle, serial) == 0)
        return serial;
    return {};
}

std::string closingStatus(const ProductionObserver& observer, int32_t successCount,
                          int32_t keysLeft) {
    std::string status = shownText(observer, kKeysDone, std::to_string(successCount));
    if (keysLeft > 0)
        status += keysLeftMessage(observer, keysLeft);
    return status;
}

// The 32-byte block the key keeps for a text: zero-padded.
std::array<char, LX730_ID_CODE_SIZE> keyTextBlock(const std::string& gbk) {
    std::array<char, LX730_ID_CODE_SIZE> block{};
    std::copy_n(gbk.begin(), std::min(gbk.size(), block.size()), block.begin());
    return block;
}

template <size_t N>
bool zoneReadsBack(int32_t (*read)(KeyHandle, int32_t, int32_t, uint8_t*), KeyHandle handle,
                   const std::array<uint8_t, N>& written) {
    std::array<uint8_t, N> stored{};
    return read(handle, 0, static_cast<int32_t>(N), stored.data()) == 0 && stored == written;
}

// The 3DES key cannot be read back: a block encrypted with the key's stored
// key must equal the same block encrypted on the host with the one written.
bool tdesKeyReadsBack(KeyHandle handle, const std::array<uint8_t, LX730_TDES_KEY_SIZE>& written) {
    static constexpr std::array<uint8_t, LX730_IV_SIZE> kIv{};
    static constexpr std::array<uint8_t, 8> kBlock{'L', 'X', '7', '3', '0', 'c', 'h', 'k'};
    std::array<uint8_t, 8> onKey = kBlock;
    if (Key3DesEncrypt(handle, kIv.data(), onKey.data(), static_cast<int32_t>(onKey.size())) != 0)
        return false;
    TripleDesKeySchedule schedule;
    TripleDesSetKey(&schedule, written.data());
    std::array<uint8_t, LX730_IV_SIZE> chain = kIv;
    std::array<uint8_t, 8> onHost{};
    TripleDesCbcEncrypt(&schedule, chain.data(), kBlock.data(), onHost.data(),
                        static_cast<int32_t>(onHost.size()));
    return onKey == onHost;
}

int32_t attachedKeys(int32_t listed) {
    int32_t attached = 0;
    return KeyCountAttached(&attached) == 0 ? std::max(attached, listed) : listed;
}

// Tells the observer the run is idle again however the key loop ends.
class BusyWhileAlive {
  public:
    explicit BusyWhileAlive(ProductionObserver& observer) : observer_(observer) {
        observer_.setBusy(true);
    }
    ~BusyWhileAlive() { observer_.setBusy(false); }
    BusyWhileAlive(const BusyWhileAlive&) = delete;
    BusyWhileAlive& operator=(const BusyWhileAlive&) = delete;

  private:
    ProductionObserver& observer_;
};

} // namespace

const char* verificationText(Verification verification) {
    switch (verification) {
    case Verification::Passed:
        return kVerified;
    case Verification::Mismatch:
        return kMismatch;
    case Verification::NotChecked:
        break;
    }
    return kNotChecked;
}

int32_t KeyTally::firstFailure() const {
    const auto failed =
        std::find_if(results.begin(), results.end(), [](int32_t result) { return result != 0; });
    if (failed != results.end())
        return *failed;
    return verification == Verification::Mismatch ? kVerificationMismatch : 0;
}

ProductionRun::ProductionRun(ProductionObserver& observer, JournalOpener openJournal)
    : observer_(observer), openJournal_(std::move(openJournal)) {}

int32_t ProductionRun::findKeys() {
    return KeyFind(handles_, &count_);
}

RunResult ProductionRun::run(const ProductionParameters& parameters) {
    loginPassword_.fill('\0');
    const std::optional<KeyTexts> texts = checkedTexts(parameters);
    if (!texts)
        return {RunResult::End::Refused, 0};
    // A batch must never go unrecorded: no key is touched without a journal.
    const std::unique_ptr<Journal> journal = writableJournal();
    if (!journal)
        return {RunResult::End::NoJournal, 0};
    if (const int32_t found = findKeys(); found != 0) {
        observer_.showError(errorText(observer_, kKeyNotFound));
        return {RunResult::End::NoKey, found};
    }
    const int32_t attached = attachedKeys(count_);
    LoopEnd loopEnd;
    {
        const BusyWhileAlive busy(observer_);
        observer_.setStatus(observer_.translated(kBusy));
        loopEnd = produceKeys(*texts, parameters, *journal);
    }
    const int32_t keysLeft = attached - loopEnd.reached;
    observer_.setStatus(closingStatus(observer_, successCount_, keysLeft));
    // A key nobody was told about would leave the line factory-fresh.
    if (keysLeft > 0)
        observer_.showError(errorText(observer_, kKeysLeft, std::to_string(keysLeft)));
    const RunResult::End end =
        loopEnd.journalFailed ? RunResult::End::NoJournal : RunResult::End::KeysDone;
    return {end, loopEnd.failure, keysLeft};
}

std::unique_ptr<Journal> ProductionRun::writableJournal() {
    try {
        std::unique_ptr<Journal> journal = openJournal_();
        journal->checkWritable();
        return journal;
    } catch (const JournalError& error) {
        observer_.showError(errorText(observer_, kNoJournal, error.what()));
        return nullptr;
    }
}

std::optional<ProductionRun::KeyTexts>
ProductionRun::checkedTexts(const ProductionParameters& parameters) {
    // Each row names the member its checked text goes to; the order is the checks'.
    struct Row {
        TextField field;
        std::string KeyTexts::*checked;
    };
    const Row rows[] = {
        {{ProductionField::NewManagementPassword, parameters.newManagementPassword,
          LX730_TRANSLATABLE("lx730::production", "新管理密码"), KeyTextUse::Required,
          LX730_TRANSLATABLE("lx730::production", "管理密码不能为空，请重新输入!")},
         &KeyTexts::newManagementPassword},
        {{ProductionField::SeedCode, parameters.seedCode,
          LX730_TRANSLATABLE("lx730::production", "种子码"), KeyTextUse::Required,
          LX730_TRANSLATABLE("lx730::production", "种子码不能为空，请重新输入填写!")},
         &KeyTexts::seedCode},
        {{ProductionField::IdentificationCode, parameters.identificationCode,
          LX730_TRANSLATABLE("lx730::production", "加密锁识别码"), KeyTextUse::Required,
          LX730_TRANSLATABLE("lx730::production", "加密锁识别码不能为空！")},
         &KeyTexts::identificationCode},
        // As typed, blanks and all, as the main window verifies it: a password
        // another tool stored with blanks around it logs in only that way.
        {{ProductionField::ManagementPassword, parameters.managementPassword,
          LX730_TRANSLATABLE("lx730::production", "管理密码"), KeyTextUse::AsTyped, nullptr},
         &KeyTexts::managementPassword},
    };
    KeyTexts texts;
    for (const Row& row : rows) {
        CheckedText checked = checkedKeyText(row.field, observer_);
        if (!checked.refusal.source.empty()) {
            observer_.showError(checked.refusal);
            observer_.focus(row.field.field);
            return std::nullopt;
        }
        texts.*row.checked = std::move(checked.gbk);
    }
    return texts;
}

ProductionRun::LoopEnd ProductionRun::produceKeys(const KeyTexts& texts,
                                                  const ProductionParameters& parameters,
                                                  Journal& journal) {
    const std::string batch = batchFingerprint(texts.identificationCode, parameters);
    for (int32_t index = 0; index < count_; ++index) {
        const KeyTally tally = produce(index, texts, parameters);
        if (tally.complete()) {
            ++successCount_;
            if (!tally.serial.empty())
                producedSerials_.insert(tally.serial);
        }
        const JournalRecord record = recordOf(tally, batch);
        try {
            journal.append(record);
        } catch (const JournalError& error) {
            observer_.keyDone(tally, record);
            observer_.showError(errorText(observer_, kNoJournal, error.what()));
            return {tally.firstFailure(), index + 1, true};
        }
        observer_.keyDone(tally, record);
        if (!tally.complete() && !tally.alreadyProduced) {
            observer_.showError(errorText(observer_, kKeyFailed));
            return {tally.firstFailure(), index + 1};
        }
    }
    return {0, count_};
}

JournalRecord ProductionRun::recordOf(const KeyTally& tally, const std::string& batch) const {
    const Station station = thisStation();
    JournalRecord record;
    record.time = utcNow();
    record.station = station.station;
    record.operator_ = station.operator_;
    record.batch = batch;
    record.serial = tally.serial;
    record.steps = tally.succeeded;
    record.resultCode = tally.firstFailure();
    record.result = tally.alreadyProduced ? kAlreadyProduced
                    : tally.complete()    ? kProduced
                                          : kFailed;
    record.verification = verificationText(tally.verification);
    return record;
}

KeyTally ProductionRun::produce(int32_t index, const KeyTexts& texts,
                                const ProductionParameters& parameters) {
    const KeyHandle handle = handles_[index];
    KeyTally tally;
    tally.index = index;
    tally.serial = serialOf(handle);
    // A produced key left attached no longer takes the old password: trying it
    // again would only fail the run.
    tally.alreadyProduced = producedSerials_.contains(tally.serial);
    if (!tally.alreadyProduced)
        sendSteps(handle, texts, parameters, tally);
    tally.succeeded = static_cast<int>(
        std::count(tally.results.begin(), tally.results.begin() + tally.sent, int32_t{0}));
    // A key whose steps failed is failed already: nothing to confirm.
    if (parameters.verify && tally.succeeded == kProductionSteps) {
        observer_.stepStarting(index, count_, kReadBackStage);
        tally.verification = readBack(handle, texts, parameters);
    }
    return tally;
}

// After a failed login nothing more is sent: the key may be another owner's,
// and its 3DES key needs no login to be overwritten. After that every step is
// sent whatever the earlier ones returned; what a step writes stays written.
void ProductionRun::sendSteps(KeyHandle handle, const KeyTexts& texts,
                              const ProductionParameters& parameters, KeyTally& tally) {
    auto& results = tally.results;
    const auto starting = [&](int step) { observer_.stepStarting(tally.index, count_, step); };
    starting(0);
    tally.sent = 1;
    results[0] = KeyVerifyManagementPassword(handle, texts.managementPassword.c_str());
    if (results[0] != 0) {
        observer_.showError(errorText(observer_, kWrongPassword));
        return;
    }
    starting(1);
    results[1] = KeySetManagementPassword(handle, texts.newManagementPassword.c_str());
    starting(2);
    results[2] = KeySetLoginPassword(handle, texts.newManagementPassword.c_str(),
                                     texts.seedCode.c_str(), loginPassword_.data());
    starting(3);
    results[3] = KeySetIdentificationCode(handle, texts.identificationCode.c_str());
    starting(4);
    results[4] = KeyWriteZone0(handle, 0, LX730_ZONE0_SIZE, parameters.zone0.data());
    starting(5);
    results[5] = KeyWriteZone1(handle, 0, LX730_ZONE1_SIZE, parameters.zone1.data());
    starting(6);
    results[6] = KeyWriteZone2(handle, 0, LX730_ZONE2_SIZE, parameters.zone2.data());
    starting(7);
    results[7] = KeySet3DesKey(handle, parameters.tdesKey.data());
    tally.sent = kProductionSteps;
}

// A read that fails counts as a mismatch: what the key holds is not confirmed.
Verification ProductionRun::readBack(KeyHandle handle, const KeyTexts& texts,
                                     const ProductionParameters& parameters) {
    std::array<char, LX730_ID_CODE_SIZE> code{};
    const bool same =
        KeyVerifyManagementPassword(handle, texts.newManagementPassword.c_str()) == 0 &&
        KeyGetIdentificationCode(handle, code.data()) == 0 &&
        code == keyTextBlock(texts.identificationCode) &&
        zoneReadsBack(KeyReadZone0, handle, parameters.zone0) &&
        zoneReadsBack(KeyReadZone1, handle, parameters.zone1) &&
        zoneReadsBack(KeyReadZone2, handle, parameters.zone2) &&
        tdesKeyReadsBack(handle, parameters.tdesKey);
    return same ? Verification::Passed : Verification::Mismatch;
}

} // namespace lx730::production
