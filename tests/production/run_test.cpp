// The production run against emulated keys: what it sends to each key, what it
// tells the window around it, and what it refuses before touching a key.
#include "production/run.h"

#include "device/frame.h"
#include "support/fake_platform.h"
#include "support/produced_content.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace lx730::production {
namespace {

using keysim::EmulatedKey;
using testing::contentOf;
using testing::expectedContent;
using testing::sampleParameters;

using Events = std::vector<std::string>;

constexpr char kBusy[] = "status 处理中...";
constexpr char kKeyFailed[] = "box 操作失败，请尝试单一设置!";

// Records what the run asks of its window, in order, one line each.
class RecordingObserver : public ProductionObserver {
  public:
    void showError(const std::string& text) override { events.push_back("box " + text); }
    void focus(ProductionField field) override {
        events.push_back("focus " + std::to_string(static_cast<int>(field)));
    }
    void setBusy(bool busy) override { events.push_back(busy ? "busy" : "idle"); }
    void setStatus(const std::string& text) override { events.push_back("status " + text); }
    void keyDone(const KeyTally& tally) override {
        events.push_back("key " + std::to_string(tally.index) + " " +
                         std::to_string(tally.succeeded) + "/8");
        tallies.push_back(tally);
    }

    Events takeEvents() { return std::exchange(events, {}); }

    Events events;
    std::vector<KeyTally> tallies;
};

std::string closing(int count) {
    return "status 第" + std::to_string(count) + "只操作成功，请换下一只锁！";
}

std::vector<uint8_t> commandsOf(const EmulatedKey& key) {
    std::vector<uint8_t> commands;
    for (const keysim::FrameRecord& frame : key.log())
        commands.push_back(frame.command);
    return commands;
}

// What the run's own key search sends to each key.
const std::vector<uint8_t> kSearchFrames = {command::kChannelKey, command::kReadDeviceType};

std::vector<uint8_t> afterSearch(std::vector<uint8_t> commands) {
    commands.insert(commands.begin(), kSearchFrames.begin(), kSearchFrames.end());
    return commands;
}

class ProductionRunTest : public ::testing::Test {
  protected:
    lx730::testing::FakePlatform platform;
    std::shared_ptr<EmulatedKey> first = platform.plugKey(1);
    RecordingObserver observer;
    ProductionRun run{observer};
};

TEST_F(ProductionRunTest, EveryKeySucceedingIsCountedAndHoldsTheParameters) {
    auto second = platform.plugKey(2);
    const ProductionParameters parameters = sampleParameters();

    EXPECT_EQ(run.run(parameters), (RunResult{RunResult::End::KeysDone, 0}));
    EXPECT_EQ(observer.takeEvents(),
              (Events{"busy", kBusy, "key 0 8/8", "key 1 8/8", "idle", closing(2)}));
    EXPECT_EQ(run.successCount(), 2);
    for (const auto& key : {first, second})
        EXPECT_EQ(contentOf(key->state()), expectedContent({}, parameters));
    EXPECT_TRUE(observer.tallies.at(0).serial.empty());
}

TEST_F(ProductionRunTest, AKeyFailingAStepEndsTheLoopAfterAllItsStepsAndKeepsTheCount) {
    auto second = platform.plugKey(2);
    ProductionParameters parameters = sampleParameters();
    ASSERT_EQ(run.run(parameters).result, 0);
    observer.takeEvents();
    // The keys now hold the new password; this run's zone contents differ.
    parameters.managementPassword = parameters.newManagementPassword;
    parameters.zone0.fill(0x5A);
    const keysim::KeyState secondBefore = second->state();
    first->addFault(
        {keysim::FaultKind::Status, command::kWriteZone[0], 0, 1, keysim::status::kNotLoggedIn});
    first->clearLog();
    second->clearLog();

    // 78: the key's own "not logged in" status.
    EXPECT_EQ(run.run(parameters), (RunResult{RunResult::End::KeysDone, 78}));
    EXPECT_EQ(observer.takeEvents(),
              (Events{"busy", kBusy, "key 0 7/8", kKeyFailed, "idle", closing(2)}));
    EXPECT_EQ(observer.tallies.back().results, (std::array<int32_t, 8>{0, 0, 0, 0, 78, 0, 0, 0}));
    EXPECT_EQ(run.successCount(), 2);
    // The steps after the failed one were still sent.
    EXPECT_EQ(first->state().zone1, parameters.zone1);
    EXPECT_EQ(first->log().back().command, command::kWriteTdesKey);
    EXPECT_EQ(commandsOf(*second), kSearchFrames);
    EXPECT_EQ(second->state(), secondBefore);
}

TEST_F(ProductionRunTest, AWrongOrEmptyCurrentPasswordIsSentAndEveryStepStillTried) {
    for (const char* current : {"wrong", ""}) {
        SCOPED_TRACE(current);
        ProductionParameters parameters = sampleParameters();
        parameters.managementPassword = current;
        first->clearLog();
        const keysim::KeyState before = first->state();

        // 79: the key refused the login; 25: the host refuses what needs one.
        EXPECT_EQ(run.run(parameters), (RunResult{RunResult::End::KeysDone, 79}));
        EXPECT_EQ(observer.takeEvents(), (Events{"busy", kBusy, "box 管理密码出错，请检查!",
                                                 "key 0 1/8", kKeyFailed, "idle", closing(0)}));
        EXPECT_EQ(observer.tallies.back().results,
                  (std::array<int32_t, 8>{79, 25, 25, 25, 25, 25, 25, 0}));
        // Only the 3DES key needs no login, and stays written.
        EXPECT_EQ(commandsOf(*first),
                  afterSearch({command::kChannelKey, command::kLogin, command::kWriteTdesKey}));
        keysim::KeyState expected = before;
        expected.tdesKey = parameters.tdesKey;
        EXPECT_EQ(first->state(), expected);
    }
}

TEST_F(ProductionRunTest, CurrentPasswordIsSentTrimmed) {
    ProductionParameters parameters = sampleParameters();
    parameters.managementPassword = " \tkavol ";
    EXPECT_EQ(run.run(parameters).result, 0);
    EXPECT_EQ(run.successCount(), 1);
}

TEST_F(ProductionRunTest, NoKeyIsReportedWithoutTheBusyState) {
    platform.unplug(first);
    EXPECT_EQ(run.run(sampleParameters()), (RunResult{RunResult::End::NoKey, LX730_E_NO_DEVICE}));
    EXPECT_EQ(observer.takeEvents(), Events{"box 未找到LX730加密锁!"});
}

TEST_F(ProductionRunTest, SerialsAreReadBeforeEachKeyWhenAsked) {
    ProductionRun withSerials(observer, SerialReading::BeforeEachKey);
    first->clearLog();
    EXPECT_EQ(withSerials.run(sampleParameters()).result, 0);
    EXPECT_EQ(observer.tallies.at(0).serial, "101112131415161718191a1b1c1d1e1f");
    const std::vector<uint8_t> commands = commandsOf(*first);
    ASSERT_GE(commands.size(), 4u);
    EXPECT_EQ(std::vector<uint8_t>(commands.begin() + 2, commands.begin() + 4),
              (std::vector<uint8_t>{command::kChannelKey, command::kReadSerial}));
}

struct Refusal {
    const char* name;
    void (*change)(ProductionParameters&);
    std::string box;
    ProductionField focus;
};

void PrintTo(const Refusal& refusal, std::ostream* out) {
    *out << refusal.name;
}

class ProductionRunRefusalTest : public ProductionRunTest,
                                 public ::testing::WithParamInterface<Refusal> {};

TEST_P(ProductionRunRefusalTest, TouchesNoKey) {
    ProductionParameters parameters = sampleParameters();
    GetParam().change(parameters);
    first->clearLog();
    EXPECT_EQ(run.run(parameters), (RunResult{RunResult::End::Refused, 0}));
    EXPECT_EQ(observer.takeEvents(),
              (Events{"box " + GetParam().box,
                      "focus " + std::to_string(static_cast<int>(GetParam().focus))}));
    EXPECT_EQ(first->frameCount(), 0u);
}

const std::string k33Bytes(33, 'x');

INSTANTIATE_TEST_SUITE_P(
    Texts, ProductionRunRefusalTest,
    ::testing::Values(
        Refusal{"BlankNewPassword",
                [](ProductionParameters& p) { p.newManagementPassword = " \t\r\n"; },
                "管理密码不能为空，请重新输入!", ProductionField::NewManagementPassword},
        Refusal{"BlankSeed", [](ProductionParameters& p) { p.seedCode = "  "; },
                "种子码不能为空，请重新输入填写!", ProductionField::SeedCode},
        Refusal{"EmptyIdCode", [](ProductionParameters& p) { p.identificationCode.clear(); },
                "加密锁识别码不能为空！", ProductionField::IdentificationCode},
        // The empty checks come in this order whatever else is wrong.
        Refusal{"EverythingBlank",
                [](ProductionParameters& p) {
                    p.newManagementPassword = p.seedCode = p.identificationCode = " ";
                },
                "管理密码不能为空，请重新输入!", ProductionField::NewManagementPassword},
        // 17 Chinese characters: 34 GBK bytes.
        Refusal{"LongNewPassword",
                [](ProductionParameters& p) {
                    p.newManagementPassword.clear();
                    for (int i = 0; i < 17; ++i)
                        p.newManagementPassword += "汉";
                },
                "新管理密码超过32字节！", ProductionField::NewManagementPassword},
        Refusal{"LongSeed", [](ProductionParameters& p) { p.seedCode = " " + k33Bytes; },
                "种子码超过32字节！", ProductionField::SeedCode},
        Refusal{"LongIdCode", [](ProductionParameters& p) { p.identificationCode = k33Bytes; },
                "加密锁识别码超过32字节！", ProductionField::IdentificationCode},
        Refusal{"LongCurrentPassword",
                [](ProductionParameters& p) { p.managementPassword = k33Bytes; },
                "管理密码超过32字节！", ProductionField::ManagementPassword},
        Refusal{"NotInGbk", [](ProductionParameters& p) { p.seedCode = "seed한"; },
                "种子码含有加密锁不能保存的字符！", ProductionField::SeedCode},
        Refusal{"ZeroByte",
                [](ProductionParameters& p) { p.managementPassword = std::string("ka\0vol", 6); },
                "管理密码含有加密锁不能保存的字符！", ProductionField::ManagementPassword}),
    [](const ::testing::TestParamInfo<Refusal>& row) { return std::string(row.param.name); });

TEST_F(ProductionRunTest, ThirtyTwoBytesAfterTrimmingAreSent) {
    ProductionParameters parameters = sampleParameters();
    parameters.identificationCode = "  " + std::string(32, 'x') + "  ";
    EXPECT_EQ(run.run(parameters).result, 0);
    std::array<uint8_t, 32> expected{};
    expected.fill('x');
    EXPECT_EQ(first->state().identificationCode, expected);
}

} // namespace
} // namespace lx730::production
