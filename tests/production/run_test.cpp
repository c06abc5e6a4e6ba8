// The production run against emulated keys: what it sends to each key, what it
// tells the window around it, and what it refuses before touching a key.
#include "production/run.h"

#include "device/frame.h"
#include "device/md5.h"
#include "device/protocol.h"
#include "production/journal.h"
#include "support/fake_platform.h"
#include "support/produced_content.h"
#include "support/settings_for_test.h"
#include "support/temporary_directory.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <cstdlib>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <ostream>
#include <regex>
#include <string>
#include <thread>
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
    void showError(const RunText& text) override {
        events.push_back("box " + text.shown);
        errors.push_back(text);
    }
    void focus(ProductionField field) override {
        events.push_back("focus " + std::to_string(static_cast<int>(field)));
    }
    void setBusy(bool busy) override { events.push_back(busy ? "busy" : "idle"); }
    void setStatus(const std::string& text) override { events.push_back("status " + text); }
    void stepStarting(int32_t, int32_t, int step) override { stages.push_back(step); }
    void keyDone(const KeyTally& tally, const JournalRecord& record) override {
        records.push_back(record);
        const std::string steps = std::to_string(tally.succeeded) + "/8";
        events.push_back("key " + std::to_string(tally.index) + " " +
                         (tally.alreadyProduced ? "already produced by " + tally.previousStation
                          : tally.held          ? "held by " + tally.previousStation
                          : tally.resumed       ? "resumed " + steps
                                                : steps));
        tallies.push_back(tally);
    }

    Events takeEvents() { return std::exchange(events, {}); }

    Events events;
    std::vector<RunText> errors;
    std::vector<KeyTally> tallies;
    std::vector<JournalRecord> records;
    std::vector<int> stages; // stepStarting's, in order
};

std::string closing(int count) {
    return "status 第" + std::to_string(count) + "只操作成功，请换下一只锁！";
}

std::string leftBox(int left) {
    return "box 还有" + std::to_string(left) + "只加密锁未处理！";
}

std::string closingWithLeft(int count, int left) {
    return closing(count) + leftBox(left).substr(4);
}

std::vector<uint8_t> commandsOf(const EmulatedKey& key) {
    std::vector<uint8_t> commands;
    for (const keysim::FrameRecord& frame : key.log())
        commands.push_back(frame.command);
    return commands;
}

// What the run's own key search sends to each key.
const std::vector<uint8_t> kSearchFrames = {command::kChannelKey, command::kReadDeviceType};
// Then each key's serial, read before anything else is sent to it, on the
// search's channel.
const std::vector<uint8_t> kSerialFrames = {command::kReadSerial};

std::vector<uint8_t> afterSearch(std::vector<uint8_t> commands) {
    commands.insert(commands.begin(), kSerialFrames.begin(), kSerialFrames.end());
    commands.insert(commands.begin(), kSearchFrames.begin(), kSearchFrames.end());
    return commands;
}

size_t loginsOf(const EmulatedKey& key) {
    const std::vector<uint8_t> commands = commandsOf(key);
    return static_cast<size_t>(std::count(commands.begin(), commands.end(), command::kLogin));
}

class ProductionRunTest : public ::testing::Test {
  protected:
    // What the journal file holds, in order: serial, result, result code, steps.
    std::vector<std::string> journalRows() const {
        std::vector<std::string> rows;
        for (const JournalRecord& record : openJournal(journalPath)->records({}))
            rows.push_back(record.serial.substr(0, 2) + " " + record.result + " " +
                           std::to_string(record.resultCode) + " " + std::to_string(record.steps));
        return rows;
    }

    lx730::testing::TemporaryDirectory directory;
    const std::string journalPath = directory / "journal.sqlite";
    JournalOpener journal = [this](const JournalWaitNotice& waitNotice) {
        return openJournal(journalPath, JournalAccess::Write, waitNotice);
    };
    const std::string spoolPath = directory / "spool.sqlite";
    SpoolOpener spool = [this] { return openSpool(spoolPath); };
    lx730::testing::FakePlatform platform;
    std::shared_ptr<EmulatedKey> first = platform.plugKey(1);
    RecordingObserver observer;
    ProductionRun run{observer, journal, spool};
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
    EXPECT_EQ(journalRows(), (std::vector<std::string>{"10 produced 0 8", "20 produced 0 8"}));
}

TEST_F(ProductionRunTest, AKeyFailingAStepEndsTheLoopAfterAllItsStepsAndKeepsTheCount) {
    auto second = platform.plugKey(2);
    ProductionParameters parameters = sampleParameters();
    ASSERT_EQ(run.run(parameters).result, 0);
    // The keys now hold the new password; this run's zone contents differ. A new
    // window: the first one would not produce its keys again.
    ProductionRun again(observer, journal);
    observer.takeEvents();
    // As the key took it: trimmed.
    parameters.managementPassword = "new-" + testing::kJiaMiSuo;
    parameters.zone0.fill(0x5A);
    const keysim::KeyState secondBefore = second->state();
    first->addFault({keysim::FaultKind::Status, command::kWriteZone[0], 0, 1,
                     keysim::status::kFlashWriteFailed});
    first->clearLog();
    second->clearLog();

    // 77: the key's own "flash write failed" status. The second key was never reached.
    EXPECT_EQ(again.run(parameters), (RunResult{RunResult::End::KeysDone, 77, 1}));
    EXPECT_EQ(observer.takeEvents(), (Events{"busy", kBusy, "key 0 7/8", kKeyFailed, "idle",
                                             closingWithLeft(0, 1), leftBox(1)}));
    EXPECT_EQ(observer.tallies.back().results, (std::array<int32_t, 8>{0, 0, 0, 0, 77, 0, 0, 0}));
    EXPECT_EQ(again.successCount(), 0);
    // The steps after the failed one were still sent.
    EXPECT_EQ(first->state().zone1, parameters.zone1);
    EXPECT_EQ(first->log().back().command, command::kWriteTdesKey);
    EXPECT_EQ(commandsOf(*second), kSearchFrames);
    EXPECT_EQ(second->state(), secondBefore);
}

// A key that failed a step after its login went through holds the batch's new
// password by then: the next run of the batch resumes it instead of failing its
// login, and the failed row stays as it was.
TEST_F(ProductionRunTest, AKeyThatFailedAfterItsLoginIsResumedByTheNextRun) {
    auto second = platform.plugKey(2);
    const ProductionParameters parameters = sampleParameters();
    first->addFault({keysim::FaultKind::Status, command::kWriteZone[0], 0, 1,
                     keysim::status::kFlashWriteFailed});
    EXPECT_EQ(run.run(parameters), (RunResult{RunResult::End::KeysDone, 77, 1}));
    observer.takeEvents();

    ProductionRun next(observer, journal);
    EXPECT_EQ(next.run(parameters), (RunResult{RunResult::End::KeysDone, 0}));
    EXPECT_EQ(observer.takeEvents(),
              (Events{"busy", kBusy, "key 0 resumed 8/8", "key 1 8/8", "idle", closing(2)}));
    for (const auto& key : {first, second})
        EXPECT_EQ(contentOf(key->state()), expectedContent({}, parameters));
    EXPECT_EQ(journalRows(),
              (std::vector<std::string>{"10 failed 77 7", "10 resumed 0 8", "20 produced 0 8"}));
}

// A key that refuses the login may belong to another batch: nothing of this
// batch goes into it, not even the 3DES key, which needs no login.
TEST_F(ProductionRunTest, AFailedLoginSendsNothingMoreAndEndsTheLoop) {
    auto second = platform.plugKey(2);
    for (const char* current : {"wrong", ""}) {
        SCOPED_TRACE(current);
        ProductionParameters parameters = sampleParameters();
        parameters.managementPassword = current;
        first->clearLog();
        second->clearLog();
        const keysim::KeyState before = first->state();

        // 79: the key refused the login.
        EXPECT_EQ(run.run(parameters), (RunResult{RunResult::End::KeysDone, 79, 1}));
        EXPECT_EQ(observer.takeEvents(),
                  (Events{"busy", kBusy, "box 管理密码出错，请检查!", "key 0 0/8", kKeyFailed,
                          "idle", closingWithLeft(0, 1), leftBox(1)}));
        EXPECT_EQ(observer.tallies.back().sent, 1);
        EXPECT_EQ(observer.tallies.back().firstFailure(), 79);
        EXPECT_EQ(commandsOf(*first), afterSearch({command::kChannelKey, command::kLogin}));
        EXPECT_EQ(first->state(), before);
        EXPECT_EQ(commandsOf(*second), kSearchFrames);
    }
    EXPECT_EQ(journalRows(), (std::vector<std::string>{"10 failed 79 0", "10 failed 79 0"}));
}

// Every attached key is accounted for: those the search could not list are
// counted as left, whether beyond its 8 places or silent when it asked.
TEST_F(ProductionRunTest, KeysTheSearchCouldNotListAreCountedAsLeft) {
    std::vector<std::shared_ptr<EmulatedKey>> keys{first};
    for (uint8_t seed = 2; seed <= 10; ++seed)
        keys.push_back(platform.plugKey(seed));
    keys[3]->addFault({keysim::FaultKind::DropAnswer, command::kReadDeviceType, 0, 1000});

    // The search takes the first 8 and lists 7 of them: key 3 stays silent.
    EXPECT_EQ(run.run(sampleParameters()), (RunResult{RunResult::End::KeysDone, 0, 3}));
    EXPECT_EQ(run.successCount(), 7);
    EXPECT_EQ(observer.events.back(), leftBox(3));
    EXPECT_EQ(observer.events.at(observer.events.size() - 2), closingWithLeft(7, 3));
    EXPECT_EQ(loginsOf(*keys[3]), 0u);
    for (const size_t beyond : {8u, 9u})
        EXPECT_EQ(keys[beyond]->frameCount(), 0u);
    EXPECT_EQ(journalRows().size(), 7u);
}

// A key silent at the search, as when another run held the exchange lock just
// then, is found by a later search once the others are done: produced, once.
TEST_F(ProductionRunTest, AKeySilentAtTheSearchIsSearchedForAgain) {
    auto second = platform.plugKey(2);
    auto third = platform.plugKey(3);
    second->addFault(
        {keysim::FaultKind::DropAnswer, command::kReadDeviceType, 0, kAttemptsPerCommand});

    EXPECT_EQ(run.run(sampleParameters()), (RunResult{RunResult::End::KeysDone, 0, 0}));
    EXPECT_EQ(run.successCount(), 3);
    EXPECT_EQ(journalRows(), (std::vector<std::string>{"10 produced 0 8", "30 produced 0 8",
                                                       "20 produced 0 8"}));
    EXPECT_EQ(contentOf(second->state()), expectedContent({}, sampleParameters()));
}

// A key produced for this batch holds the new password: the journal knows it by
// its serial, whichever station produced it, and it is left alone, so that the
// run goes on to the keys that need it.
TEST_F(ProductionRunTest, KeysProducedForTheBatchByAnyStationAreNotProducedOrCountedAgain) {
    ProductionParameters parameters = sampleParameters();
    parameters.station = "station-A";
    ASSERT_EQ(run.run(parameters).result, 0);
    auto second = platform.plugKey(2);
    first->clearLog();
    observer.takeEvents();
    ProductionRun stationB(observer, journal);
    parameters.station = "station-B";

    EXPECT_EQ(stationB.run(parameters), (RunResult{RunResult::End::KeysDone, 0, 0}));
    EXPECT_EQ(observer.takeEvents(), (Events{"busy", kBusy, "key 0 already produced by station-A",
                                             "key 1 8/8", "idle", closing(1)}));
    EXPECT_EQ(commandsOf(*first), afterSearch({}));
    EXPECT_EQ(loginsOf(*second), 1u);
    EXPECT_EQ(observer.tallies.back().serial, "202122232425262728292a2b2c2d2e2f");
    EXPECT_EQ(journalRows(), (std::vector<std::string>{"10 produced 0 8", "10 already produced 0 0",
                                                       "20 produced 0 8"}));
    EXPECT_EQ(observer.records[1].station, "station-B");
}

// A key whose channel another program has replaced since the search does not
// answer on the search's one: its serial is read on a channel of its own.
TEST_F(ProductionRunTest, ASerialTheSearchsChannelCannotReadIsReadOnANewOne) {
    first->addFault({keysim::FaultKind::DropAnswer, command::kReadSerial, 0, kAttemptsPerCommand});
    ASSERT_EQ(run.run(sampleParameters()).result, 0);
    EXPECT_EQ(observer.tallies.back().serial, "101112131415161718191a1b1c1d1e1f");
    std::vector<uint8_t> expected = kSearchFrames;
    expected.insert(expected.end(), kAttemptsPerCommand, command::kReadSerial);
    expected.insert(expected.end(), {command::kChannelKey, command::kReadSerial});
    const std::vector<uint8_t> commands = commandsOf(*first);
    ASSERT_GE(commands.size(), expected.size());
    EXPECT_EQ(std::vector<uint8_t>(commands.begin(), commands.begin() + expected.size()), expected);
    EXPECT_EQ(run.successCount(), 1);
}

// Neither channel reading the serial at first (another run's search took them
// both): it is read again rather than the key produced unclaimed.
TEST_F(ProductionRunTest, ASerialNoChannelCouldReadIsTriedAgain) {
    first->addFault(
        {keysim::FaultKind::DropAnswer, command::kReadSerial, 0, 2 * kAttemptsPerCommand});
    ASSERT_EQ(run.run(sampleParameters()).result, 0);
    EXPECT_EQ(observer.tallies.back().serial, "101112131415161718191a1b1c1d1e1f");
    EXPECT_EQ(journalRows(), std::vector<std::string>{"10 produced 0 8"});
}

// With read-back on, each produced key is logged in again with the new password
// and read back; the 3DES key is checked by a block encrypted with it.
TEST_F(ProductionRunTest, ReadBackConfirmsEveryKeyWithItsOwnFrames) {
    ProductionParameters parameters = sampleParameters();
    parameters.verify = true;
    first->clearLog();

    EXPECT_EQ(run.run(parameters), (RunResult{RunResult::End::KeysDone, 0}));
    EXPECT_EQ(observer.tallies.back().verification, Verification::Passed);
    EXPECT_EQ(observer.records.back().verification, "verified");
    EXPECT_EQ(run.successCount(), 1);
    EXPECT_EQ(observer.stages, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, kReadBackStage}));
    const std::vector<uint8_t> commands = commandsOf(*first);
    std::vector<uint8_t> readBack = {command::kChannelKey, command::kLogin, command::kChannelKey,
                                     command::kReadIdCode};
    for (int zone = 0; zone < 3; ++zone)
        readBack.insert(readBack.end(), zone == 0 ? 26 : 13, command::kReadZone[zone]);
    readBack.push_back(command::kReadTdesKey);
    // 2 at the search, 1 for the serial, 59 for the steps, then the read-back.
    ASSERT_EQ(commands.size(), 62u + 57u);
    EXPECT_EQ(std::vector<uint8_t>(commands.begin() + 62, commands.end()), readBack);
}

// A key that answers success but keeps other bytes fails with 120 when read
// back, wherever the bytes went wrong; without read-back it goes unnoticed.
TEST_F(ProductionRunTest, ReadBackCatchesAKeyThatStoresOtherBytes) {
    const struct {
        const char* what;
        uint8_t command;
        int skip;
    } writes[] = {
        {"new management password", command::kSetManagementDigest, 0},
        {"identification code", command::kWriteIdCode, 0},
        {"first zone, last chunk", command::kWriteZone[0], 25},
        {"second zone", command::kWriteZone[1], 3},
        {"third zone", command::kWriteZone[2], 0},
        {"3DES key", command::kWriteTdesKey, 0},
    };
    platform.unplug(first);
    uint8_t seed = 3; // a key of its own each time, never one this batch failed before
    for (const auto& write : writes) {
        SCOPED_TRACE(write.what);
        auto key = platform.plugKey(seed++);
        key->addFault({keysim::FaultKind::CorruptWrite, write.command, write.skip});
        ProductionRun fresh(observer, journal);
        ProductionParameters parameters = sampleParameters();
        parameters.verify = true;
        observer.takeEvents();

        EXPECT_EQ(fresh.run(parameters), (RunResult{RunResult::End::KeysDone, 120}));
        EXPECT_EQ(observer.takeEvents(),
                  (Events{"busy", kBusy, "key 0 8/8", kKeyFailed, "idle", closing(0)}));
        EXPECT_EQ(observer.tallies.back().verification, Verification::Mismatch);
        EXPECT_EQ(observer.records.back().verification, "mismatch");
        EXPECT_EQ(observer.records.back().result, "failed");
        EXPECT_EQ(observer.records.back().resultCode, 120);
        EXPECT_EQ(fresh.successCount(), 0);
        platform.unplug(key);
    }
    platform.plugKey(seed)->addFault({keysim::FaultKind::CorruptWrite, command::kWriteZone[0]});
    ProductionRun unchecked(observer, journal);
    EXPECT_EQ(unchecked.run(sampleParameters()), (RunResult{RunResult::End::KeysDone, 0}));
    EXPECT_EQ(observer.records.back().verification, "not checked");
}

// A batch must never go unrecorded: without a writable journal no frame is sent.
TEST_F(ProductionRunTest, AJournalThatCannotBeWrittenStopsTheRunBeforeAnyKey) {
    std::filesystem::create_directory(journalPath); // a folder where the file should be
    EXPECT_EQ(run.run(sampleParameters()), (RunResult{RunResult::End::NoJournal, 0}));
    ASSERT_EQ(observer.events.size(), 1u);
    EXPECT_TRUE(observer.events[0].starts_with("box 生产记录无法写入，生产已停止：" + journalPath))
        << observer.events[0];
    EXPECT_EQ(first->frameCount(), 0u);
}

// The journal knows a batch by a fingerprint: no secret, no zone byte.
TEST_F(ProductionRunTest, TheJournalFileHoldsNoSecret) {
    ProductionParameters parameters = sampleParameters();
    parameters.seedCode = "seed-SECRET-1";
    parameters.newManagementPassword = "new-SECRET-2";
    parameters.zone0.fill(0);
    const std::string marker = "ZONE-BYTES-3";
    std::copy(marker.begin(), marker.end(), parameters.zone0.begin() + 100);
    parameters.tdesKey.fill(0xC5);
    ASSERT_EQ(run.run(parameters).result, 0);
    std::ifstream file(journalPath, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(file), {}};
    ASSERT_FALSE(bytes.empty());
    const std::string tdesKey(parameters.tdesKey.begin(), parameters.tdesKey.end());
    for (const std::string& secret : {parameters.seedCode, parameters.newManagementPassword,
                                      parameters.managementPassword, marker, tdesKey})
        EXPECT_EQ(bytes.find(secret), std::string::npos) << secret;
    EXPECT_EQ(observer.records[0].batch.size(), 32u);
    EXPECT_EQ(observer.records[0].verification, "not checked");
    EXPECT_TRUE(std::regex_match(observer.records[0].time,
                                 std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)")));
}

// The current password goes to the key as typed, as the main window verifies
// it: one stored with blanks around it logs in, the same without them does not.
TEST_F(ProductionRunTest, CurrentPasswordIsSentAsTyped) {
    for (const bool blanksStored : {true, false}) {
        SCOPED_TRACE(blanksStored ? "stored with blanks" : "stored without");
        auto key = platform.plugKey(blanksStored ? 5 : 6);
        const std::string stored = blanksStored ? " \tkavol " : "kavol";
        keysim::KeyState& state = key->state();
        std::array<uint8_t, 32> block{};
        std::copy(stored.begin(), stored.end(), block.begin());
        Md5Bytes(block.data(), static_cast<int32_t>(block.size()), state.managementDigest.data());
        platform.unplug(first);
        ProductionParameters parameters = sampleParameters();
        parameters.managementPassword = " \tkavol ";
        ProductionRun fresh(observer, journal);

        EXPECT_EQ(fresh.run(parameters).result, blanksStored ? 0 : 79);
        EXPECT_EQ(fresh.successCount(), blanksStored ? 1 : 0);
        platform.unplug(key);
    }
}

TEST_F(ProductionRunTest, NoKeyIsReportedWithoutTheBusyState) {
    platform.unplug(first);
    EXPECT_EQ(run.run(sampleParameters()), (RunResult{RunResult::End::NoKey, LX730_E_NO_DEVICE}));
    EXPECT_EQ(observer.takeEvents(), Events{"box 未找到LX730加密锁!"});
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

// A window speaking another language: each error keeps the run's Chinese
// beside what it shows, names of the run's own translated inside it.
class BracketingObserver : public RecordingObserver {
  public:
    std::string translated(const char* source) const override {
        return "[" + std::string(source) + "]";
    }
};

TEST_F(ProductionRunTest, ErrorsKeepTheirChineseBesideTheTranslation) {
    BracketingObserver bracketing;
    ProductionRun translatedRun{bracketing, journal};
    ProductionParameters parameters = sampleParameters();
    parameters.identificationCode = k33Bytes;
    EXPECT_EQ(translatedRun.run(parameters).end, RunResult::End::Refused);
    platform.unplug(first);
    EXPECT_EQ(translatedRun.run(sampleParameters()).end, RunResult::End::NoKey);
    EXPECT_EQ(bracketing.errors,
              (std::vector<RunText>{{"[[加密锁识别码]超过32字节！]", "加密锁识别码超过32字节！"},
                                    {"[未找到LX730加密锁!]", "未找到LX730加密锁!"}}));
}

// What a kill does to the run: it ends where it stands, in the middle of a key.
struct Killed {};

// Kills the run after step `step` (0 to 7) of key `key`; asks it to stop
// before key `stopBefore`.
class InterruptingObserver : public RecordingObserver {
  public:
    int32_t killKey = -1;
    int killStep = -1;
    int32_t stopBefore = -1;

    void stepDone(int32_t keyIndex, int step, int32_t) override {
        if (keyIndex == killKey && step == killStep)
            throw Killed{};
    }
    bool stopRequested() override { return static_cast<int32_t>(tallies.size()) == stopBefore; }
};

class ProductionCrashTest : public ProductionRunTest,
                            public ::testing::WithParamInterface<std::tuple<int32_t, int>> {};

// Whatever the step a kill comes after, the key's row says started; the next
// run logs in with the password it finds (the current one, or the new one once
// step 2 set it), writes every step again, records it resumed, and produces the
// fresh keys after it.
TEST_P(ProductionCrashTest, TheNextRunResumesTheKeyAndProducesTheFreshOnes) {
    const auto [key, step] = GetParam();
    std::vector<std::shared_ptr<EmulatedKey>> keys{first, platform.plugKey(2), platform.plugKey(3)};
    const ProductionParameters parameters = sampleParameters();
    InterruptingObserver killing;
    killing.killKey = key;
    killing.killStep = step;
    ProductionRun killed(killing, journal);
    EXPECT_THROW((void)killed.run(parameters), Killed);
    const std::string serial = std::to_string(10 * (key + 1));
    std::vector<std::string> rows = journalRows();
    ASSERT_EQ(rows.size(), static_cast<size_t>(key + 1));
    EXPECT_EQ(rows.back(), serial + " started 0 0");

    ProductionRun next(observer, journal);
    EXPECT_EQ(next.run(parameters), (RunResult{RunResult::End::KeysDone, 0}));
    for (size_t i = 0; i < keys.size(); ++i)
        EXPECT_EQ(contentOf(keys[i]->state()), expectedContent({}, parameters)) << i;
    EXPECT_EQ(observer.tallies.at(static_cast<size_t>(key)).resumed, true);
    EXPECT_EQ(next.successCount(), 3 - key);
    rows = journalRows();
    EXPECT_EQ(rows.at(static_cast<size_t>(key)), serial + " interrupted 0 0");
    EXPECT_NE(std::find(rows.begin(), rows.end(), serial + " resumed 0 8"), rows.end());
    EXPECT_EQ(std::count_if(rows.begin(), rows.end(),
                            [](const std::string& row) { return row.find("started") != row.npos; }),
              0);
}

INSTANTIATE_TEST_SUITE_P(
    AfterEachStep, ProductionCrashTest,
    ::testing::Combine(::testing::Values(0, 1), ::testing::Range(0, kProductionSteps)),
    [](const ::testing::TestParamInfo<std::tuple<int32_t, int>>& row) {
        return "Key" + std::to_string(std::get<0>(row.param)) + "Step" +
               std::to_string(std::get<1>(row.param) + 1);
    });

// A stop asked for between keys: the key in progress was finished and
// recorded, the next one is not touched.
TEST_F(ProductionRunTest, AStopRequestEndsTheRunBeforeTheNextKey) {
    auto second = platform.plugKey(2);
    InterruptingObserver stopping;
    stopping.stopBefore = 1;
    ProductionRun stopped(stopping, journal);
    EXPECT_EQ(stopped.run(sampleParameters()), (RunResult{RunResult::End::Stopped, 0, 1}));
    EXPECT_EQ(stopping.takeEvents(),
              (Events{"busy", kBusy, "key 0 8/8", "box 生产已按要求停止，后面的加密锁未处理。",
                      "idle", closingWithLeft(1, 1), leftBox(1)}));
    EXPECT_EQ(commandsOf(*second), kSearchFrames);
    EXPECT_EQ(journalRows(), std::vector<std::string>{"10 produced 0 8"});
}

// A key another run has claimed is left to it: no frame beyond its serial, no
// row, counted neither as failed nor as left.
TEST_F(ProductionRunTest, AKeyAnotherRunHoldsIsLeftToIt) {
    auto second = platform.plugKey(2);
    std::unique_ptr<Journal> otherRun = openJournal(journalPath);
    JournalRecord claimed;
    claimed.station = "station-B";
    claimed.serial = "101112131415161718191a1b1c1d1e1f";
    claimed.result = kStarted;
    claimed.rowId = newRowId();
    ASSERT_EQ(otherRun->claim(claimed).outcome, Claim::Outcome::Fresh);
    first->clearLog();

    EXPECT_EQ(run.run(sampleParameters()), (RunResult{RunResult::End::KeysDone, 0, 0, 1}));
    EXPECT_EQ(observer.takeEvents(),
              (Events{"busy", kBusy, "key 0 held by station-B", "key 1 8/8", "idle", closing(1)}));
    EXPECT_EQ(commandsOf(*first), afterSearch({}));

    // Gone with its journal, as with a crash, the other run holds nothing: its
    // row left started, the key is resumed.
    otherRun.reset();
    ProductionRun next(observer, journal);
    EXPECT_EQ(next.run(sampleParameters()), (RunResult{RunResult::End::KeysDone, 0}));
    EXPECT_EQ(observer.takeEvents(), (Events{"busy", kBusy, "key 0 resumed 8/8",
                                             "key 1 already produced by " + observer.records.back().station,
                                             "idle", closing(1)}));
}

// Two stations, four keys each, one batch of five: the journal counts the
// batch's keys, whoever produced them, and the second station stops at the fifth.
TEST_F(ProductionRunTest, ABatchSizeHoldsAcrossStations) {
    platform.unplug(first);
    ProductionParameters parameters = sampleParameters();
    parameters.batchSize = 5;
    const auto produceFourKeys = [&](uint8_t firstSeed, const std::string& station) {
        std::vector<std::shared_ptr<EmulatedKey>> keys;
        for (uint8_t seed = firstSeed; seed < firstSeed + 4; ++seed)
            keys.push_back(platform.plugKey(seed));
        parameters.station = station;
        ProductionRun stationRun(observer, journal);
        const RunResult result = stationRun.run(parameters);
        for (const auto& key : keys)
            platform.unplug(key);
        return std::pair(result, keys);
    };
    const auto [resultA, keysA] = produceFourKeys(1, "station-A");
    EXPECT_EQ(resultA, (RunResult{RunResult::End::KeysDone, 0, 0, 0, 4}));
    EXPECT_EQ(observer.events.back(), closing(4) + "本批次：4/5");
    observer.takeEvents();

    const auto [resultB, keysB] = produceFourKeys(5, "station-B");
    EXPECT_EQ(resultB, (RunResult{RunResult::End::BatchFull, 0, 3, 0, 5}));
    EXPECT_EQ(observer.takeEvents(),
              (Events{"busy", kBusy, "key 0 8/8", "box 本批次已满（5/5只），生产已停止。", "idle",
                      closingWithLeft(1, 3) + "本批次：5/5", leftBox(3)}));
    for (size_t i = 1; i < keysB.size(); ++i)
        EXPECT_EQ(loginsOf(*keysB[i]), 0u) << i;
    EXPECT_EQ(journalRows().size(), 5u);
}

// Another program's search gives the key a new channel in the middle of a
// step: the step fails its checks, and the run logs in again on a channel of
// its own and repeats it, a bounded number of times.
TEST_F(ProductionRunTest, AStepWhoseSessionWasDisturbedIsRepeatedAfterANewLogin) {
    const struct {
        const char* what;
        keysim::Fault fault;
        RunResult result;
        size_t logins;
    } cases[] = {
        {"one answer lost to another channel",
         {keysim::FaultKind::CorruptChecksum, command::kWriteZone[1], 2, kAttemptsPerCommand},
         {RunResult::End::KeysDone, 0},
         2},
        {"the login forgotten",
         {keysim::FaultKind::Status, command::kWriteIdCode, 0, 1, keysim::status::kNotLoggedIn},
         {RunResult::End::KeysDone, 0},
         2},
        {"disturbed at every try",
         {keysim::FaultKind::CorruptChecksum, command::kWriteZone[1], 0, 1000},
         {RunResult::End::KeysDone, LX730_E_CHECKSUM},
         4},
    };
    platform.unplug(first);
    uint8_t seed = 1;
    for (const auto& row : cases) {
        SCOPED_TRACE(row.what);
        auto key = platform.plugKey(seed++);
        key->addFault(row.fault);
        ProductionRun fresh(observer, journal);
        EXPECT_EQ(fresh.run(sampleParameters()), row.result);
        EXPECT_EQ(loginsOf(*key), row.logins);
        if (row.result.result == 0) {
            EXPECT_EQ(contentOf(key->state()), expectedContent({}, sampleParameters()));
        }
        platform.unplug(key);
    }
}

// The journal cannot take the row of the first key once its steps are done:
// the row goes to the spool, the run stops before the next key, and the next
// run forwards the row once before it goes on.
enum class JournalFault {
    Locked,  // another program holds the write lock past the timeout
    Removed, // the file is deleted under the open journal
};

class JournalFaultTest : public ProductionRunTest,
                         public ::testing::WithParamInterface<JournalFault> {
  protected:
    void startFault() {
        if (GetParam() == JournalFault::Removed) {
            std::filesystem::remove(journalPath);
            return;
        }
        ASSERT_EQ(sqlite3_open(journalPath.c_str(), &locker_), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(locker_, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    }
    void endFault() {
        if (locker_ == nullptr)
            return;
        sqlite3_exec(locker_, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(locker_);
    }
    // What the journal holds of the first key while the row waits in the spool.
    std::vector<std::string> rowsBeforeForwarding() const {
        if (GetParam() == JournalFault::Removed)
            return {};
        return {"10 started 0 0"};
    }

  private:
    sqlite3* locker_ = nullptr;
};

TEST_P(JournalFaultTest, TheRowIsSpooledAndForwardedOnce) {
    const lx730::testing::SettingsForTest settings(directory / "config", "[production]\njournal_timeout=1\n");
    auto second = platform.plugKey(2);
    class FaultingObserver : public RecordingObserver {
      public:
        std::function<void()> fault;
        void stepDone(int32_t keyIndex, int step, int32_t) override {
            if (keyIndex == 0 && step == kProductionSteps - 1)
                fault();
        }
    } faulting;
    faulting.fault = [this] { startFault(); };
    ProductionRun faulted(faulting, journal, spool);

    EXPECT_EQ(faulted.run(sampleParameters()), (RunResult{RunResult::End::NoJournal, 0, 1}));
    ASSERT_GE(faulting.errors.size(), 1u);
    EXPECT_TRUE(faulting.errors[0].source.starts_with(
        "加密锁101112131415161718191a1b1c1d1e1f的生产记录无法写入生产记录库，已暂存在" +
        spoolPath + "，生产已停止："))
        << faulting.errors[0].source;
    EXPECT_TRUE(faulting.tallies[0].spooled);
    EXPECT_EQ(loginsOf(*second), 0u);
    EXPECT_EQ(std::filesystem::status(spoolPath).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    endFault();
    EXPECT_EQ(journalRows(), rowsBeforeForwarding());

    ProductionRun next(observer, journal, spool);
    EXPECT_EQ(next.run(sampleParameters()), (RunResult{RunResult::End::KeysDone, 0}));
    EXPECT_EQ(journalRows(), (std::vector<std::string>{"10 produced 0 8", "10 already produced 0 0",
                                                       "20 produced 0 8"}));
    // Forwarded and forgotten: a third run forwards nothing again.
    EXPECT_EQ(openSpool(spoolPath)->forwardTo(*openJournal(journalPath)), 0);
}

INSTANTIATE_TEST_SUITE_P(Faults, JournalFaultTest,
                         ::testing::Values(JournalFault::Locked, JournalFault::Removed),
                         [](const ::testing::TestParamInfo<JournalFault>& fault) {
                             return fault.param == JournalFault::Locked ? "Locked" : "Removed";
                         });

// Another program holding the journal for a moment holds the run up, and the
// operator is told why instead of facing a silent station.
TEST_F(ProductionRunTest, AJournalHeldForAMomentIsWaitedForAndToldOf) {
    class HoldingObserver : public RecordingObserver {
      public:
        std::function<void()> hold;
        void stepDone(int32_t, int step, int32_t) override {
            if (step == kProductionSteps - 1)
                hold();
        }
    } holding;
    sqlite3* holder = nullptr;
    std::thread release;
    holding.hold = [&] {
        ASSERT_EQ(sqlite3_open(journalPath.c_str(), &holder), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(holder, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
        release = std::thread([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(2500));
            sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
        });
    };
    ProductionRun held(holding, journal, spool);

    EXPECT_EQ(held.run(sampleParameters()), (RunResult{RunResult::End::KeysDone, 0}));
    release.join();
    sqlite3_close(holder);
    const Events events = holding.takeEvents();
    const auto told = std::find(events.begin(), events.end(),
                                "status 正在等待生产记录，它正被另一个程序占用...");
    ASSERT_NE(told, events.end());
    EXPECT_EQ(std::count(told, events.end(), *told), 1);
    EXPECT_NE(std::find(told, events.end(), "key 0 8/8"), events.end());
    EXPECT_EQ(journalRows(), (std::vector<std::string>{"10 produced 0 8"}));
}

} // namespace
} // namespace lx730::production
