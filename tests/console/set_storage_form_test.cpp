// TSetstorageForm against an emulated key: each zone read and written whole
// through its own editor, failures reported and closing the dialog.
#include "console/set_storage_form.h"
#include "device/frame.h"
#include "hex_editor_test.h"
#include "key_dialog_test.h"

#include <QGroupBox>

#include <numeric>
#include <span>

namespace lx730::console::testing {

namespace {

// Checks the storage dialog, which shows three fixed-size key zones in hex editors with a read and
// a write button each. init fills each emulated zone with its own counting pattern, logs in,
// clears the key's frame log and then opens TSetstorageForm, so every frame logged afterwards
// comes from the dialog. Tests press one zone's button and compare that editor with the key's zone
// through keyZone, count frames with verifyFrames, and check the box and finish results. Key
// failures close the dialog as Accepted; an editor shorter than its zone stops the transfer and
// leaves the dialog open.
struct ZoneUnderTest {
    const char* editor;
    const char* readButton;
    const char* writeButton;
    int32_t size;
};

// A test's zone number indexes this table, command::kReadZone and kWriteZone, and keyZone alike.
const ZoneUnderTest kZones[] = {
    {"HE", "btnRead", "btnWrite", 1024},
    {"HE2", "btnRead2", "btnWrite2", 512},
    {"HE3", "btnRead3", "btnWrite3", 512},
};

// Frames for a whole-zone transfer at up to 40 bytes each, rounded up: (1024 + 39) / 40 = 26
// frames for the first zone, (512 + 39) / 40 = 13 for the others.
size_t chunksOf(int32_t size) {
    return static_cast<size_t>((size + 39) / 40);
}

// Rows 0, 1 and 2 for the tests that run once per zone.
void addZoneRows() {
    QTest::addColumn<int>("zone");
    QTest::newRow("first") << 0;
    QTest::newRow("second") << 1;
    QTest::newRow("third") << 2;
}

} // namespace

class SetstorageFormTest : public QObject {
    Q_OBJECT

  private slots:
    void init();
    void cleanup();

    void controlsCarryTheirCaptionsAndPlaces();
    void opensWithZeroBytesAndReadsNothing();
    void readFetchesTheWholeZoneIntoItsEditorOnly_data() { addZoneRows(); }
    void readFetchesTheWholeZoneIntoItsEditorOnly();
    void writeSendsTheEditorsBytesForTheWholeZone_data() { addZoneRows(); }
    void writeSendsTheEditorsBytesForTheWholeZone();
    void zoneEditorsRefuseToChangeTheirSize();
    void failedReadClosesWithOk_data();
    void failedReadClosesWithOk();
    void failedWriteClosesWithOk_data();
    void failedWriteClosesWithOk();
    void shortenedEditorStopsTheTransferWithTheEditorsError_data();
    void shortenedEditorStopsTheTransferWithTheEditorsError();
    void leavingRejects_data() { addLeavingRows("btnclose"); }
    void leavingRejects();

  private:
    THexByteEditor* editor(int zone) {
        return child<THexByteEditor>(dialog.get(), kZones[zone].editor);
    }
    // A view into the emulated key's live zone, so writes through it change the key, and reads
    // through it see what the dialog wrote.
    std::span<uint8_t> keyZone(int zone);
    // Copies the zone out, a snapshot later key writes do not change.
    Bytes zoneBytes(int zone) { return {keyZone(zone).begin(), keyZone(zone).end()}; }
    void click(const char* button) {
        QTest::mouseClick(child<QPushButton>(dialog.get(), button), Qt::LeftButton);
    }
    // Since the dialog opened, the key received count frames, each of them command.
    void verifyFrames(size_t count, uint8_t command);

    std::unique_ptr<LoggedInKey> env;
    std::unique_ptr<TSetstorageForm> dialog;
    std::unique_ptr<FinishedResults> finished;
};

void SetstorageFormTest::init() {
    env = std::make_unique<LoggedInKey>();
    // Zone n counts up from 0x10 * n, wrapping at 256, so zone 0 begins 00 01 02, zone 1 begins 10
    // 11 12 and zone 2 begins 20 21 22; a read into the wrong editor shows different bytes.
    for (int zone = 0; zone < 3; ++zone)
        std::iota(keyZone(zone).begin(), keyZone(zone).end(), static_cast<uint8_t>(0x10 * zone));
    QCOMPARE(env->findAndLogIn(), 0);
    // Login frames are cleared, so frame counts in the tests start at zero when the dialog opens.
    env->key->clearLog();
    dialog = std::make_unique<TSetstorageForm>(nullptr, env->state);
    finished = std::make_unique<FinishedResults>(*dialog);
    QVERIFY(showActive(*dialog));
}

void SetstorageFormTest::cleanup() {
    finished.reset();
    dialog.reset();
    env.reset();
}

std::span<uint8_t> SetstorageFormTest::keyZone(int zone) {
    keysim::KeyState& key = env->key->state();
    switch (zone) {
    case 0:
        return key.zone0;
    case 1:
        return key.zone1;
    // Any zone number other than 0 and 1 maps to zone2.
    default:
        return key.zone2;
    }
}

void SetstorageFormTest::verifyFrames(size_t count, uint8_t command) {
    QCOMPARE(env->key->frameCount(), count);
    // Every logged frame must carry the one expected command; with a count of 0 the loop checks
    // nothing, so the command passed does not matter then.
    for (const keysim::FrameRecord& frame : env->key->log())
        QCOMPARE(frame.command, command);
}

void SetstorageFormTest::controlsCarryTheirCaptionsAndPlaces() {
    QCOMPARE(dialog->windowTitle(), QStringLiteral("存储区读写"));
    // Dialog size and all geometries below are compared exactly, pixel for pixel.
    QCOMPARE(dialog->size(), QSize(757, 663));
    const std::tuple<const char*, const char*, QRect> groups[] = {
        {"GroupBox7", "第一存储区(1024字节)", {10, 9, 736, 233}},
        {"GroupBox1", "第二存储区(512字节)", {10, 251, 736, 180}},
        {"GroupBox2", "第三存储区(512字节)", {10, 440, 736, 180}},
    };
    for (const auto& [name, caption, place] : groups) {
        auto* group = child<QGroupBox>(dialog.get(), name);
        QCOMPARE(group->title(), QString::fromUtf8(caption));
        QCOMPARE(group->geometry(), place);
    }
    const std::tuple<const char*, const char*, QPoint> buttons[] = {
        {"btnRead", "读取数据", {649, 22}},  {"btnWrite", "写入数据", {649, 54}},
        {"btnRead2", "读取数据", {650, 21}}, {"btnWrite2", "写入数据", {650, 53}},
        {"btnRead3", "读取数据", {649, 21}}, {"btnWrite3", "写入数据", {650, 53}},
        {"btnclose", "关  闭", {662, 630}},
    };
    for (const auto& [name, caption, at] : buttons) {
        auto* button = child<QPushButton>(dialog.get(), name);
        QCOMPARE(button->text(), QString::fromUtf8(caption));
        QCOMPARE(button->pos(), at);
    }
    const QRect editorPlaces[] = {{13, 23, 630, 196}, {13, 21, 630, 144}, {13, 20, 630, 146}};
    for (int zone = 0; zone < 3; ++zone)
        QCOMPARE(editor(zone)->geometry(), editorPlaces[zone]);
}

void SetstorageFormTest::opensWithZeroBytesAndReadsNothing() {
    for (int zone = 0; zone < 3; ++zone) {
        const HexEditModel& model = editor(zone)->model();
        // Each editor starts as zeros of its zone's full size, with no marks, no selection and the
        // caret at 0.
        QCOMPARE(contents(*editor(zone)), Bytes(static_cast<size_t>(kZones[zone].size)));
        QVERIFY(!anyMarked(model));
        QCOMPARE(model.caretOffset(), 0);
        QCOMPARE(model.selection(), std::nullopt);
        QCOMPARE(model.bytesPerRow(), 16);
        QCOMPARE(model.rulerHexLabel(15), std::string("0F"));
        // With 16 bytes per row the last row starts at size - 16: 1024 - 16 = 1008 = 0x3F0 for the
        // first zone, 512 - 16 = 496 = 0x1F0 for the others.
        QCOMPARE(model.gutterText(model.rowCount() - 1),
                 std::string(zone == 0 ? "0x3F0" : "0x1F0"));
    }
    // Opening sends no frame; a zone is read only when its button is pressed.
    QCOMPARE(env->key->frameCount(), size_t{0});
}

void SetstorageFormTest::readFetchesTheWholeZoneIntoItsEditorOnly() {
    QFETCH(int, zone);
    // An edit before the read keeps its mark over the key's value.
    editor(zone)->SetCaretOffset(3);
    // The two hex digits overwrite the byte at offset 3 and mark it as edited.
    QTest::keyClicks(editor(zone), QStringLiteral("EE"));
    click(kZones[zone].readButton);

    QCOMPARE(env->boxes.takeOnly(), successBox(dialog.get(), QStringLiteral("读取成功！")));
    QCOMPARE(contents(*editor(zone)), zoneBytes(zone));
    // After the read the byte at offset 3 shows the key's value yet keeps its mark, and the caret
    // returns to 0.
    QVERIFY(editor(zone)->model().isMarked(3));
    QCOMPARE(editor(zone)->model().caretOffset(), 0);
    for (int other = 0; other < 3; ++other)
        if (other != zone)
            QCOMPARE(contents(*editor(other)), Bytes(static_cast<size_t>(kZones[other].size)));
    // A read sends chunksOf(size) frames, all of them the zone's read command: 26 for the first
    // zone and 13 for the others.
    verifyFrames(chunksOf(kZones[zone].size), command::kReadZone[zone]);
    // A good read leaves the dialog open with no finish recorded.
    QVERIFY((*finished)().isEmpty());
    // The override cursor is gone once the transfer ends; the failure tests check the same.
    QCOMPARE(QApplication::overrideCursor(), nullptr);
}

void SetstorageFormTest::writeSendsTheEditorsBytesForTheWholeZone() {
    QFETCH(int, zone);
    const Bytes before[] = {zoneBytes(0), zoneBytes(1), zoneBytes(2)};
    // With the caret at 0, "A5" sets byte 0 to 0xA5 and leaves the rest as opened.
    QTest::keyClicks(editor(zone), QStringLiteral("A5"));
    click(kZones[zone].writeButton);

    QCOMPARE(env->boxes.takeOnly(), successBox(dialog.get(), QStringLiteral("写入成功！")));
    // Not read first: the zeros the dialog opened with go to the key.
    Bytes expected(static_cast<size_t>(kZones[zone].size));
    expected[0] = 0xA5;
    QCOMPARE(zoneBytes(zone), expected);
    QVERIFY(editor(zone)->model().isMarked(0));
    // Only the chosen zone changes on the key.
    for (int other = 0; other < 3; ++other)
        if (other != zone)
            QCOMPARE(zoneBytes(other), before[other]);
    verifyFrames(chunksOf(kZones[zone].size), command::kWriteZone[zone]);
    QCOMPARE(QApplication::overrideCursor(), nullptr);
}

// Insert and Ctrl+Delete are refused with the reason; typing then
// overwrites, and the whole zone goes to the key.
void SetstorageFormTest::zoneEditorsRefuseToChangeTheirSize() {
    const QString refusal = QStringLiteral("这些数据的大小是固定的，不能插入或删除字节。");
    for (int zone = 0; zone < 3; ++zone) {
        // The refusal box belongs to the editor, not the dialog.
        QTest::keyClick(editor(zone), Qt::Key_Insert);
        QCOMPARE(env->boxes.takeOnly(), errorBox(editor(zone), refusal));
        QTest::keyClick(editor(zone), Qt::Key_Delete, Qt::ControlModifier);
        QCOMPARE(env->boxes.takeOnly(), errorBox(editor(zone), refusal));
        // The size is unchanged after both refusals.
        QCOMPARE(editor(zone)->DataSize(), kZones[zone].size);
    }
    // Typing after the refusals overwrites byte 0 of the second zone and keeps its size at 512.
    QTest::keyClicks(editor(1), QStringLiteral("77"));
    QCOMPARE(editor(1)->DataSize(), 512);
    click("btnWrite2");
    QCOMPARE(env->boxes.takeOnly(), successBox(dialog.get(), QStringLiteral("写入成功！")));
    Bytes expected(512);
    expected[0] = 0x77;
    QCOMPARE(zoneBytes(1), expected);
}

void SetstorageFormTest::failedReadClosesWithOk_data() {
    addDeviceFailureRows(QStringLiteral("读取失败，错误码："));
}

void SetstorageFormTest::failedReadClosesWithOk() {
    QFETCH(DeviceFailure, failure);
    QFETCH(QString, text);
    // Only the third zone's read command fails.
    arrangeFailure(*env, failure, command::kReadZone[2]);
    click("btnRead3");
    QCOMPARE(env->boxes.takeOnly(), errorBox(dialog.get(), text));
    // After the error box the dialog closes as Accepted and the editor keeps its zeros.
    QCOMPARE((*finished)(), QList<int>{QDialog::Accepted});
    QCOMPARE(contents(*editor(2)), Bytes(512));
    QCOMPARE(QApplication::overrideCursor(), nullptr);
}

void SetstorageFormTest::failedWriteClosesWithOk_data() {
    addDeviceFailureRows(QStringLiteral("写入失败，错误码："));
}

void SetstorageFormTest::failedWriteClosesWithOk() {
    QFETCH(DeviceFailure, failure);
    QFETCH(QString, text);
    // Only the first zone's write command fails, so its key bytes must match the snapshot.
    arrangeFailure(*env, failure, command::kWriteZone[0]);
    const Bytes before = zoneBytes(0);
    click("btnWrite");
    QCOMPARE(env->boxes.takeOnly(), errorBox(dialog.get(), text));
    QCOMPARE((*finished)(), QList<int>{QDialog::Accepted});
    QCOMPARE(zoneBytes(0), before);
    QCOMPARE(QApplication::overrideCursor(), nullptr);
}

void SetstorageFormTest::shortenedEditorStopsTheTransferWithTheEditorsError_data() {
    QTest::addColumn<int>("zone");
    QTest::addColumn<bool>("write");
    QTest::newRow("read first") << 0 << false;
    QTest::newRow("write first") << 0 << true;
    QTest::newRow("write third") << 2 << true;
}

void SetstorageFormTest::shortenedEditorStopsTheTransferWithTheEditorsError() {
    QFETCH(int, zone);
    QFETCH(bool, write);
    const ZoneUnderTest& z = kZones[zone];
    const Bytes keyBefore = zoneBytes(zone);
    // The zones' editors keep their size; were one shorter, the transfer would stop.
    editor(zone)->setNoSizeChange(false);
    QTest::keyClick(editor(zone), Qt::Key_Delete, Qt::ControlModifier);

    click(write ? z.writeButton : z.readButton);
    // This is a failure box rather than an error box, and the dialog stays open with no finish
    // result.
    QCOMPARE(env->boxes.takeOnly(),
             failureBox(dialog.get(), QStringLiteral("数据位置或长度超出数据范围。")));
    QVERIFY((*finished)().isEmpty());
    QCOMPARE(QApplication::overrideCursor(), nullptr);
    // The editor keeps its shortened zero contents, and the key zone is unchanged in either
    // direction.
    QCOMPARE(contents(*editor(zone)), Bytes(static_cast<size_t>(z.size - 1)));
    QCOMPARE(zoneBytes(zone), keyBefore);
    // A write stops before the key; a read fetched the zone and then could not store it.
    verifyFrames(write ? 0 : chunksOf(z.size), command::kReadZone[zone]);

    // The dialog goes on: another zone still reads.
    click(kZones[(zone + 1) % 3].readButton);
    QCOMPARE(env->boxes.takeOnly(), successBox(dialog.get(), QStringLiteral("读取成功！")));
}

void SetstorageFormTest::leavingRejects() {
    QFETCH(LeaveAction, leave);
    leave(*dialog);
    QCOMPARE((*finished)(), QList<int>{QDialog::Rejected});
    QVERIFY(env->boxes.boxes.isEmpty());
    // Leaving sends no frame; the log was cleared in init, so the count is exactly zero.
    QCOMPARE(env->key->frameCount(), size_t{0});
}

} // namespace lx730::console::testing

// QTEST_MAIN calls init and cleanup around each test function and data row, so each zone row
// starts from freshly patterned zones and a new dialog.
QTEST_MAIN(lx730::console::testing::SetstorageFormTest)
#include "set_storage_form_test.moc"
