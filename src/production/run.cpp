#include "production/run.h"

#include "device/key_text_rule.h"
#include "device/last_channel.h"
#include "device/tdes.h"
#include "production/journal.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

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
constexpr char kStopped[] =
    LX730_TRANSLATABLE("lx730::production", "生产已按要求停止，后面的加密锁未处理。");
constexpr char kBatchFull[] =
    LX730_TRANSLATABLE("lx730::production", "本批次已满（%1只），生产已停止。");
constexpr char kBatchCount[] = LX730_TRANSLATABLE("lx730::production", "本批次：%1");
constexpr char kJournalWaiting[] =
    LX730_TRANSLATABLE("lx730::production", "正在等待生产记录，它正被另一个程序占用...");
constexpr char kKeyNotRecorded[] =
    LX730_TRANSLATABLE("lx730::production", "加密锁%1的生产记录无法写入，生产已停止：%2");
constexpr char kKeySpooled[] = LX730_TRANSLATABLE(
    "lx730::production", "加密锁%1的生产记录无法写入生产记录库，已暂存在%2，生产已停止：%3");

// Another program's search gives the key a new channel, which ends the one an
// operation was using, and a key may forget the login with it: such a failure
// is met by logging in again on a new channel and repeating the step.
constexpr int kSessionRetries = 3;
// Before each of them a pause, longer each time, for the other program's
// search to be done with the key.
constexpr std::chrono::milliseconds kSessionRetryPause{50};

void pauseBeforeRetry(int retry) {
    std::this_thread::sleep_for(kSessionRetryPause * (retry + 1));
}

// Searches a run makes at most, while keys it could not list stay attached.
constexpr int kSearchesForSilentKeys = 3;

bool sessionDisturbed(int32_t result) {
    switch (result) {
    case LX730_E_NOT_LOGGED_IN:
    case LX730_E_FRAME_EXCHANGE:
    case LX730_E_CHECKSUM:
    case LX730_E_MARKER:
    case LX730_E_NONCE:
    case LX730_E_COMMAND:
    case LX730_E_STATUS_FIRST + 8: // the key's "not logged in"
        return true;
    default:
        return false;
    }
}

// values in place of "%1", "%2", ... in order.
std::string filled(std::string text, const std::vector<std::string>& values) {
    for (size_t i = 0; i < values.size(); ++i)
        if (const size_t at = text.find("%" + std::to_string(i + 1)); at != std::string::npos)
            text.replace(at, 2, values[i]);
    return text;
}

std::string filled(std::string text, const std::string& value) {
    return filled(std::move(text), std::vector<std::string>{value});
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

RunText errorText(const ProductionObserver& observer, const char* source,
                  const std::vector<std::string>& values) {
    return {filled(observer.translated(source), values), filled(source, values)};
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

// Another run's search may take the key's channel between two tries, and a key
// without a serial can be neither claimed nor looked up in the journal.
std::string serialOfKey(KeyHandle handle) {
    std::string serial = serialOf(handle);
    for (int retry = 0; serial.empty() && retry < kSessionRetries; ++retry) {
        pauseBeforeRetry(retry);
        serial = serialOf(handle);
    }
    return serial;
}

std::string batchProgress(int32_t count, int32_t size) {
    return std::to_string(count) + "/" + std::to_string(size);
}

std::string closingStatus(const ProductionObserver& observer, int32_t successCount,
                          int32_t keysLeft, int32_t batchCount, int32_t batchSize) {
    std::string status = shownText(observer, kKeysDone, std::to_string(successCount));
    if (keysLeft > 0)
        status += keysLeftMessage(observer, keysLeft);
    if (batchSize > 0)
        status += shownText(observer, kBatchCount, batchProgress(batchCount, batchSize));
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

struct ProductionRun::RowStart {
    std::string batch;
    Station station;
    int32_t batchSize = 0;
};

std::unique_ptr<Spool> openDefaultSpool() {
    return openSpool(defaultSpoolPath());
}

ProductionRun::~ProductionRun() = default;

ProductionRun::ProductionRun(ProductionObserver& observer, JournalOpener openJournal,
                             SpoolOpener openSpool)
    : observer_(observer), openJournal_(std::move(openJournal)), openSpool_(std::move(openSpool)) {}

int32_t ProductionRun::findKeys() {
    return KeyFind(handles_, &count_);
}

RunResult ProductionRun::run(const ProductionParameters& parameters) {
    loginPassword_.fill('\0');
    const std::optional<KeyTexts> texts = checkedTexts(parameters);
    if (!texts)
        return {RunResult::End::Refused, 0};
    // A batch must never go unrecorded: no key is touched without a journal.
    spool_ = openSpool_();
    const std::unique_ptr<Journal> journal = writableJournal();
    if (!journal)
        return {RunResult::End::NoJournal, 0};
    if (const int32_t found = findKeys(); found != 0) {
        observer_.showError(errorText(observer_, kKeyNotFound));
        return {RunResult::End::NoKey, found};
    }
    const int32_t attached = attachedKeys(count_);
    LoopEnd loop;
    {
        const BusyWhileAlive busy(observer_);
        observer_.setStatus(observer_.translated(kBusy));
        bool allReached = produceKeys(*texts, parameters, *journal, loop);
        // A key silent at the search (another program held the exchange lock, or
        // the key was slow) gets another search once the others are done.
        for (int search = 1; search < kSearchesForSilentKeys && allReached &&
                             count_ < LX730_MAX_KEYS && loop.reached < attached &&
                             findKeys() == 0;
             ++search)
            allReached = produceKeys(*texts, parameters, *journal, loop);
    }
    const int32_t keysLeft = attached - loop.reached;
    observer_.setStatus(
        closingStatus(observer_, successCount_, keysLeft, loop.batchCount, parameters.batchSize));
    // A key nobody was told about would leave the line factory-fresh.
    if (keysLeft > 0)
        observer_.showError(errorText(observer_, kKeysLeft, std::to_string(keysLeft)));
    return {loop.end, loop.failure, keysLeft, loop.held, loop.batchCount};
}

// With the rows an earlier run had to spool forwarded first.
std::unique_ptr<Journal> ProductionRun::writableJournal() {
    try {
        std::unique_ptr<Journal> journal = openJournal_(
            [this] { observer_.notice(observer_.translated(kJournalWaiting)); });
        journal->checkWritable();
        (void)spool_->forwardTo(*journal);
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

bool ProductionRun::produceKeys(const KeyTexts& texts, const ProductionParameters& parameters,
                                Journal& journal, LoopEnd& loop) {
    const RowStart row{batchFingerprint(texts.identificationCode, parameters),
                       thisStation(parameters.station), parameters.batchSize};
    const bool firstSearch = loop.serials.empty();
    for (int32_t index = 0; index < count_; ++index) {
        if (observer_.stopRequested()) {
            observer_.showError(errorText(observer_, kStopped));
            loop.end = RunResult::End::Stopped;
            return false;
        }
        const std::string serial = serialOfKey(handles_[index]);
        // A key whose serial cannot be read is the first search's alone: a later
        // one cannot tell whether it was reached.
        if (!firstSearch && (serial.empty() || loop.serials.contains(serial)))
            continue;
        loop.serials.insert(serial);
        ++loop.reached;
        if (!produceKey(index, serial, texts, parameters, row, journal, loop))
            return false;
    }
    return true;
}

// Recorded as started before the first write, completed after the last; a key
// the journal cannot take is not touched.
bool ProductionRun::produceKey(int32_t index, const std::string& serial, const KeyTexts& texts,
                               const ProductionParameters& parameters, const RowStart& row,
                               Journal& journal, LoopEnd& loop) {
    const KeyHandle handle = handles_[index];
    KeyTally tally;
    tally.index = index;
    tally.serial = serial;
    JournalRecord started;
    started.time = utcNow();
    started.station = row.station.station;
    started.operator_ = row.station.operator_;
    started.batch = row.batch;
    started.serial = tally.serial;
    started.result = kStarted;
    started.verification = verificationText(Verification::NotChecked);
    started.batchSize = row.batchSize;
    started.rowId = newRowId();
    Claim claim;
    try {
        claim = journal.claim(started);
    } catch (const JournalError& error) {
        observer_.showError(errorText(observer_, kNoJournal, error.what()));
        loop.end = RunResult::End::NoJournal;
        --loop.reached; // not touched
        return false;
    }
    tally.previousStation = claim.latest.station;
    tally.previousTime = claim.latest.time;
    if (claim.batchCount > 0)
        loop.batchCount = claim.batchCount;
    switch (claim.outcome) {
    case Claim::Outcome::Held:
        tally.held = true;
        ++loop.held;
        observer_.keyDone(tally, claim.latest);
        return true;
    case Claim::Outcome::BatchFull:
        observer_.showError(
            errorText(observer_, kBatchFull, batchProgress(claim.batchCount, row.batchSize)));
        loop.end = RunResult::End::BatchFull;
        --loop.reached; // not touched
        return false;
    case Claim::Outcome::AlreadyProduced:
        tally.alreadyProduced = true;
        // A row of its own: the started row was not stored.
        started.rowId = newRowId();
        break;
    case Claim::Outcome::Resume:
        tally.resumed = true;
        [[fallthrough]];
    case Claim::Outcome::Fresh:
        produce(handle, texts, parameters, tally);
        break;
    }
    if (tally.complete() && !tally.alreadyProduced)
        ++successCount_;
    const JournalRecord done = completedRow(tally, started);
    const std::optional<RunText> notRecorded = record(journal, done, tally);
    observer_.keyDone(tally, done);
    if (notRecorded) {
        observer_.showError(*notRecorded);
        loop.end = RunResult::End::NoJournal;
        loop.failure = tally.firstFailure();
        return false;
    }
    if (tally.complete() || tally.alreadyProduced)
        return true;
    if (loop.failure == 0)
        loop.failure = tally.firstFailure();
    // An interrupted key is finished if it can be; it never holds up the fresh
    // ones. A key that fails again is told of, as the first time.
    if (tally.resumed && claim.latest.result == kStarted)
        return true;
    observer_.showError(errorText(observer_, kKeyFailed));
    return false;
}

// A row the journal cannot take goes to the spool; what to tell when either happened.
std::optional<RunText> ProductionRun::record(Journal& journal, const JournalRecord& row,
                                             KeyTally& tally) {
    const std::string serial = row.serial.empty() ? "-" : row.serial;
    std::string reason;
    try {
        journal.store(row);
        return std::nullopt;
    } catch (const JournalError& error) {
        reason = error.what();
    }
    try {
        spool_->keep(row);
        tally.spooled = true;
        const std::filesystem::path& path = spool_->path();
        return errorText(observer_, kKeySpooled, {serial, path.string(), reason});
    } catch (const JournalError& error) {
        return errorText(observer_, kKeyNotRecorded, {serial, reason + "; " + error.what()});
    }
}

JournalRecord ProductionRun::completedRow(const KeyTally& tally, JournalRecord row) const {
    row.steps = tally.succeeded;
    row.resultCode = tally.firstFailure();
    row.result = tally.alreadyProduced ? kAlreadyProduced
                 : !tally.complete()   ? kFailed
                 : tally.resumed       ? kResumed
                                       : kProduced;
    row.verification = verificationText(tally.verification);
    return row;
}

void ProductionRun::produce(KeyHandle handle, const KeyTexts& texts,
                            const ProductionParameters& parameters, KeyTally& tally) {
    sendSteps(handle, texts, parameters, tally);
    tally.succeeded = static_cast<int>(
        std::count(tally.results.begin(), tally.results.begin() + tally.sent, int32_t{0}));
    // A key whose steps failed is failed already: nothing to confirm.
    if (parameters.verify && tally.succeeded == kProductionSteps) {
        observer_.stepStarting(tally.index, count_, kReadBackStage);
        tally.verification = readBack(handle, texts, parameters);
    }
}

// After a failed login nothing more is sent: the key may be another owner's,
// and its 3DES key needs no login to be overwritten. After that every step is
// sent whatever the earlier ones returned; what a step writes stays written,
// and writing it again is harmless, so a disturbed step is repeated.
void ProductionRun::sendSteps(KeyHandle handle, const KeyTexts& texts,
                              const ProductionParameters& parameters, KeyTally& tally) {
    // The password the key takes now: the new one once step 2 has set it, or,
    // for a key interrupted after that step, from the start.
    const std::string* current = &texts.managementPassword;
    const std::string* other = &texts.newManagementPassword;
    const auto logIn = [&] {
        int32_t result = KeyVerifyManagementPassword(handle, current->c_str());
        if (result != 0 && (tally.resumed || sessionDisturbed(result)) &&
            KeyVerifyManagementPassword(handle, other->c_str()) == 0) {
            std::swap(current, other);
            result = 0;
        }
        return result;
    };
    const std::function<int32_t()> steps[kProductionSteps] = {
        logIn,
        [&] { return KeySetManagementPassword(handle, texts.newManagementPassword.c_str()); },
        [&] {
            return KeySetLoginPassword(handle, texts.newManagementPassword.c_str(),
                                       texts.seedCode.c_str(), loginPassword_.data());
        },
        [&] { return KeySetIdentificationCode(handle, texts.identificationCode.c_str()); },
        [&] { return KeyWriteZone0(handle, 0, LX730_ZONE0_SIZE, parameters.zone0.data()); },
        [&] { return KeyWriteZone1(handle, 0, LX730_ZONE1_SIZE, parameters.zone1.data()); },
        [&] { return KeyWriteZone2(handle, 0, LX730_ZONE2_SIZE, parameters.zone2.data()); },
        [&] { return KeySet3DesKey(handle, parameters.tdesKey.data()); },
    };
    for (int step = 0; step < kProductionSteps; ++step) {
        observer_.stepStarting(tally.index, count_, step);
        int32_t result = steps[step]();
        for (int retry = 0; retry < kSessionRetries && sessionDisturbed(result); ++retry) {
            pauseBeforeRetry(retry);
            result = (step == 0 || logIn() == 0) ? steps[step]() : result;
        }
        tally.results[static_cast<size_t>(step)] = result;
        tally.sent = step + 1;
        observer_.stepDone(tally.index, step, result);
        if (step == 0 && result != 0) {
            if (!tally.resumed)
                observer_.showError(errorText(observer_, kWrongPassword));
            return;
        }
        if (step == 1 && result == 0 && current != &texts.newManagementPassword)
            std::swap(current, other);
    }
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
