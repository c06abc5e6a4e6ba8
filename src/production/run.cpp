#include "production/run.h"

#include "device/gbk.h"

#include <algorithm>
#include <string_view>

namespace lx730::production {

namespace {

constexpr char kKeyNotFound[] = "未找到LX730加密锁!";
constexpr char kWrongPassword[] = "管理密码出错，请检查!";
constexpr char kKeyFailed[] = "操作失败，请尝试单一设置!";
constexpr char kBusy[] = "处理中...";

// A text box's content on its way to the key.
struct TextField {
    ProductionField field;
    const std::string& typed;
    std::string_view label;
    // Shown when the trimmed text is empty; null: an empty text is sent.
    const char* emptyMessage;
};

struct CheckedText {
    std::string gbk;
    std::string refusal; // empty when the text may go to the key
};

// The key reads texts up to a zero byte and takes only 32 bytes: a text it
// would cut is refused rather than cut silently.
CheckedText checkedKeyText(const TextField& text) {
    const std::optional<std::string> gbk = utf8ToGbk(trimmedForKey(text.typed));
    if (!gbk || gbk->find('\0') != std::string::npos)
        return {{}, std::string(text.label) + "含有加密锁不能保存的字符！"};
    if (gbk->empty() && text.emptyMessage != nullptr)
        return {{}, text.emptyMessage};
    if (gbk->size() > LX730_TEXT_FIELD_SIZE)
        return {{}, std::string(text.label) + "超过32字节！"};
    return {*gbk, {}};
}

std::string serialOf(KeyHandle handle) {
    char serial[33] = {};
    return KeyGetSerialNumber(handle, serial) == 0 ? std::string(serial) : std::string();
}

std::string closingStatus(int32_t successCount) {
    return "第" + std::to_string(successCount) + "只操作成功，请换下一只锁！";
}

// Puts the cursor back however the key loop ends.
class BusyCursor {
  public:
    explicit BusyCursor(ProductionObserver& observer) : observer_(observer) {
        observer_.setBusy(true);
    }
    ~BusyCursor() { observer_.setBusy(false); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;

  private:
    ProductionObserver& observer_;
};

} // namespace

int32_t KeyTally::firstFailure() const {
    const auto failed =
        std::find_if(results.begin(), results.end(), [](int32_t result) { return result != 0; });
    return failed == results.end() ? 0 : *failed;
}

ProductionRun::ProductionRun(ProductionObserver& observer, SerialReading serials)
    : observer_(observer), serials_(serials) {}

int32_t ProductionRun::findKeys() {
    return KeyFind(handles_, &count_);
}

RunResult ProductionRun::run(const ProductionParameters& parameters) {
    loginPassword_.fill('\0');
    const std::optional<KeyTexts> texts = checkedTexts(parameters);
    if (!texts)
        return {RunResult::End::Refused, 0};
    if (const int32_t found = findKeys(); found != 0) {
        observer_.showError(kKeyNotFound);
        return {RunResult::End::NoKey, found};
    }
    int32_t failure = 0;
    {
        const BusyCursor busy(observer_);
        observer_.setStatus(kBusy);
        failure = produceKeys(*texts, parameters);
    }
    observer_.setStatus(closingStatus(successCount_));
    return {RunResult::End::KeysDone, failure};
}

std::optional<ProductionRun::KeyTexts>
ProductionRun::checkedTexts(const ProductionParameters& parameters) {
    const TextField fields[] = {
        {ProductionField::NewManagementPassword, parameters.newManagementPassword, "新管理密码",
         "管理密码不能为空，请重新输入!"},
        {ProductionField::SeedCode, parameters.seedCode, "种子码",
         "种子码不能为空，请重新输入填写!"},
        {ProductionField::IdentificationCode, parameters.identificationCode, "加密锁识别码",
         "加密锁识别码不能为空！"},
        // Trimmed like every management password the console sends, so that one
        // set with blanks around it logs in again as typed.
        {ProductionField::ManagementPassword, parameters.managementPassword, "管理密码", nullptr},
    };
    std::string texts[std::size(fields)];
    for (size_t i = 0; i < std::size(fields); ++i) {
        CheckedText checked = checkedKeyText(fields[i]);
        if (!checked.refusal.empty()) {
            observer_.showError(checked.refusal);
            observer_.focus(fields[i].field);
            return std::nullopt;
        }
        texts[i] = std::move(checked.gbk);
    }
    return KeyTexts{texts[3], texts[0], texts[1], texts[2]};
}

int32_t ProductionRun::produceKeys(const KeyTexts& texts, const ProductionParameters& parameters) {
    for (int32_t index = 0; index < count_; ++index) {
        const KeyTally tally = produce(index, texts, parameters);
        if (tally.complete())
            ++successCount_;
        observer_.keyDone(tally);
        if (!tally.complete()) {
            observer_.showError(kKeyFailed);
            return tally.firstFailure();
        }
    }
    return 0;
}

// Every step is sent whatever the earlier ones returned: what a step manages
// to write stays written.
KeyTally ProductionRun::produce(int32_t index, const KeyTexts& texts,
                                const ProductionParameters& parameters) {
    const KeyHandle handle = handles_[index];
    KeyTally tally;
    tally.index = index;
    if (serials_ == SerialReading::BeforeEachKey)
        tally.serial = serialOf(handle);
    auto& results = tally.results;
    const auto starting = [&](int step) { observer_.stepStarting(index, count_, step); };
    starting(0);
    results[0] = KeyVerifyManagementPassword(handle, texts.managementPassword.c_str());
    if (results[0] != 0)
        observer_.showError(kWrongPassword);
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
    tally.succeeded = static_cast<int>(std::count(results.begin(), results.end(), int32_t{0}));
    return tally;
}

} // namespace lx730::production
