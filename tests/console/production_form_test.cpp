// TPForm driven through its widgets against emulated keys: the production run
// from the button and from key arrivals, and profiles saved and loaded through
// the file-dialog hook.
#include "console/production_form.h"

#include "console/file_dialog.h"
#include "console/language.h"
#include "console/main_form.h"
#include "device/frame.h"
#include "hex_editor_test.h"
#include "key_dialog_test.h"
#include "monitor/hid_device_controller.h"
#include "production/journal.h"
#include "production/production_settings.h"
#include "production/profile.h"
#include "settings/console_settings.h"
#include "support/produced_content.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QStyle>
#include <QSpinBox>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QWindow>

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace lx730::console {

using namespace production;

using console::FileDialogKind;
using console::FileDialogRequest;
using console::MessageBoxRequest;
using console::THexByteEditor;
using console::testing::child;
using console::testing::errorBox;
using console::testing::failureBox;
using console::testing::MessageBoxRecorder;

namespace {

using Bytes = std::vector<uint8_t>;

// The status after a run over the two keys plugged in init.
const QString kDone2 = QStringLiteral("第2只操作成功，请换下一只锁！");
// The failure text shown when an editor's bytes are shorter than what the key takes.
const QString kOutOfBounds = QStringLiteral("数据位置或长度超出数据范围。");
// The four text boxes in a fixed order: current management password, new one, seed code,
// identification code; typeTexts, controls() and the blank test's indices all rely on this order.
const char* const kTextBoxes[] = {"edtpspin", "edtpspin1", "edtpseed", "edtpappid"};
// Each editor with the byte count it must hold: HEP is zone 0, HE2 and HE3 the two 512-byte zones,
// HE3deskey the 24-byte 3DES key.
const std::pair<const char*, int32_t> kEditors[] = {
    {"HEP", 1024}, {"HE2", 512}, {"HE3", 512}, {"HE3deskey", 24}};

Bytes bytesOfFile(const QString& path) {
    // A file that cannot be opened gives an empty vector, so a missing file compares unequal to
    // any written profile.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    return {bytes.begin(), bytes.end()};
}

void writeFile(const QString& path, const std::string& text) {
    QFile file(path);
    // A failing QVERIFY returns from this helper only; the test is marked failed, but the caller
    // goes on.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text.data(), static_cast<qint64>(text.size()));
}

std::ptrdiff_t loginsOf(const keysim::EmulatedKey& key) {
    // Counts the login frames in the key's log, one per run that reached the key; init clears the
    // logs, so counts start at zero.
    return std::count_if(key.log().begin(), key.log().end(),
                         [](const auto& frame) { return frame.command == command::kLogin; });
}

// The emulated key n's serial: the bytes n0 n1 ... nf.
QString serialOfKey(int n) {
    QString serial;
    // Each value n*16+i is printed in hex without padding, so n=2 gives 202122 up to 2f; this
    // yields two digits each only for n from 1 to 15.
    for (int i = 0; i < 16; ++i)
        serial += QString::number(n * 16 + i, 16);
    return serial;
}

QList<int> columnWidths(const QTableWidget& table) {
    QList<int> widths;
    for (int column = 0; column < table.columnCount(); ++column)
        widths << table.columnWidth(column);
    return widths;
}

Bytes textBytes(const std::string& text) {
    return {text.begin(), text.end()};
}

// What the window shows, the current management password included.
struct Controls {
    // Two Controls compare equal through the defaulted == only when every box text and every
    // editor's bytes match, in kTextBoxes and kEditors order.
    QStringList texts;
    std::vector<Bytes> editors;

    bool operator==(const Controls&) const = default;
};

} // namespace

class PFormTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase();
    void init();
    void cleanup();

    void controlsCarryTheirNamesAndTexts();
    void controlsLieApartInsideTheirParents();
    void opensEmptyWithZeroFilledEditors();
    void passwordBoxesAreMasked();
    void textBoxesLimitKeyText_data();
    void textBoxesLimitKeyText();
    void autoProductionDisablesTheButton();
    void buttonProducesEveryKey();
    void blankTextIsRefusedWithFocusOnItsBox_data();
    void blankTextIsRefusedWithFocusOnItsBox();
    void wrongCurrentPasswordShowsTwoBoxes();
    void statusShowsTheKeyAndTheStepOfTheRun();
    void editorsRefuseToChangeTheirSize();
    void shortenedEditorShowsItsRefusalAndTouchesNoKey();
    void arrivingKeyStartsOneRunOverEveryKey();
    void arrivalsOfOneScanStartOneRun();
    void producedKeyLeftPluggedInIsPassedOver();
    void arrivalDuringAnErrorBoxStartsOneMoreSearch();
    void passwordsCanBeShown();
    void recordsOfTheWindowsRunsAreShownAndTheJournalOpens();
    void unwritableJournalStopsTheRunBeforeAnyKey();
    void readBackIsRememberedAndCatchesAKeyThatStoresOtherBytes();
    void batchSizeStopsTheRunWhenTheBatchIsFull();
    void closingDuringARunAsksAndStopsAfterTheKey_data();
    void closingDuringARunAsksAndStopsAfterTheKey();
    void arrivalStartsNoRun_data();
    void arrivalStartsNoRun();
    void devicesPresentWhenTheWindowOpensStartNoRun();
    void savedProfileLoadsBackIntoEveryControlButTheCurrentPassword();
    void linkLabelsStartSaveAndLoad();
    void cancelledDialogsChangeNothing();
    void existingFileIsOverwrittenOnlyOnYes_data();
    void existingFileIsOverwrittenOnlyOnYes();
    void shortenedEditorStopsTheSaveBeforeAnythingIsWritten();
    void failedSaveShowsTheSystemsTextAndTheWindowGoesOn();
    void unreadableProfileShowsTheSystemsTextAndChangesNothing();
    void profileKeyComesFromTheSettings();
    void toolReadsTheProfileKeyQSettingsWrote();
    void qsettingsReadsWhatTheToolWrote();
    void missingFileShowsItsBoxAndTheWindowGoesOn();
    void wrongCheckLineShowsItsBoxAndChangesNothing();
    void badLineStopsTheFillingWithAPlainBox_data();
    void badLineStopsTheFillingWithAPlainBox();
    void loadedTextLongerThanTheBoxGoesInButIsNotSent();
    void mainWindowOpensTheWindowThenSearchesAgain();
    // Last: it leaves the translations of the console's Chinese installed.
    void speaksEnglish();

  private:
    QLineEdit* box(const char* name) { return child<QLineEdit>(form.get(), name); }
    THexByteEditor* editor(const char* name) { return child<THexByteEditor>(form.get(), name); }
    QLabel* pmsg() { return child<QLabel>(form.get(), "pmsg"); }
    QCheckBox* cbauto() { return child<QCheckBox>(form.get(), "cbauto"); }
    QPushButton* btnExe() { return child<QPushButton>(form.get(), "btnExe"); }
    // The link captions are QPushButtons, so a plain mouse click starts them.
    void clickLink(const char* name) {
        QTest::mouseClick(child<QPushButton>(form.get(), name), Qt::LeftButton);
    }
    // The four text boxes, typed as the user would.
    void typeTexts(const QStringList& texts);
    void typeSampleTexts();
    Controls controls();
    // Every text box and editor changed from what it was.
    void changeEveryControl();
    QString filePath(const char* name) const { return files->filePath(QString::fromLatin1(name)); }
    // Sums over keys, which tests extend as they plug more, so frames sent to any key of the test
    // count.
    size_t framesSent() const;
    // Runs what the event loop has waiting: device notifications and the scans they start.
    // Twice: a scan's arrivals start their run from the event loop, after the scan.
    static void deliverNotifications() {
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }

    // settingsDir lasts for the whole test case and holds the settings file; files is a new folder
    // for each test, for profiles and the journal.
    QTemporaryDir settingsDir;
    std::unique_ptr<QTemporaryDir> files;
    std::unique_ptr<lx730::testing::FakePlatform> platform;
    std::vector<std::shared_ptr<keysim::EmulatedKey>> keys;
    std::unique_ptr<MessageBoxRecorder> boxes;
    // Every file dialog request the window makes, in order; chosenFile is the answer to each.
    QList<FileDialogRequest> dialogs;
    QString chosenFile; // what the file dialogs answer
    std::unique_ptr<TPForm> form;
};

// The label's text, wrapped as it wraps it, needs no more room than it has.
bool shownWhole(const QLabel& label) {
    // The text's bounding rectangle is computed inside the contents rectangle with the label's
    // alignment and word wrap; the text fits when that rectangle is contained.
    const QRect room = label.contentsRect();
    return room.contains(label.fontMetrics().boundingRect(
        room, static_cast<int>(label.alignment()) | Qt::TextWordWrap, label.text()));
}

void PFormTest::initTestCase() {
    QVERIFY(settingsDir.isValid());
    // QSettings and the tool both look under settingsDir, through the INI path and
    // XDG_CONFIG_HOME, so they share one settings file.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir.path());
    qputenv("XDG_CONFIG_HOME", settingsDir.path().toLocal8Bit());
    // The journal goes to its default place, under the test's own folder.
    qputenv("XDG_DATA_HOME", settingsDir.path().toLocal8Bit());
}

void PFormTest::init() {
    files = std::make_unique<QTemporaryDir>();
    QVERIFY(files->isValid());
    // A journal of each test's own: it knows which keys are produced.
    qputenv("XDG_DATA_HOME", files->path().toLocal8Bit());
    platform = std::make_unique<lx730::testing::FakePlatform>();
    // Both keys are plugged before the window exists; devicesPresentWhenTheWindowOpensStartNoRun
    // relies on their being present at opening.
    keys = {platform->plugKey(1), platform->plugKey(2)};
    boxes = std::make_unique<MessageBoxRecorder>();
    dialogs.clear();
    chosenFile.clear();
    // Stands in for the file dialog: each request is recorded and answered with chosenFile, so a
    // test sets chosenFile before it triggers a save or load.
    console::setFileDialogHandler([this](const FileDialogRequest& request) {
        dialogs.append(request);
        return chosenFile;
    });
    form = std::make_unique<TPForm>(nullptr);
    QVERIFY(console::testing::showActive(*form));
    // The controller's first scan reports the keys already attached.
    deliverNotifications();
    // The logs are cleared after the first scan, so frame and login counts measure only what the
    // test itself causes.
    for (const auto& key : keys)
        key->clearLog();
}

void PFormTest::cleanup() {
    // The form is destroyed before the hook, which points into this test object, is removed.
    form.reset();
    console::setFileDialogHandler(nullptr);
    boxes.reset();
    keys.clear();
    platform.reset();
}

void PFormTest::typeTexts(const QStringList& texts) {
    // Exactly four texts are needed; each box is cleared first, so the typing replaces its text
    // rather than adding to it.
    for (int i = 0; i < 4; ++i) {
        box(kTextBoxes[i])->clear();
        console::testing::typeText(box(kTextBoxes[i]), texts[i]);
    }
}

// The texts of the sample parameters, as typed.
void PFormTest::typeSampleTexts() {
    const ProductionParameters sample = production::testing::sampleParameters();
    // The sample's texts are typed in box order, current password first.
    typeTexts({QString::fromStdString(sample.managementPassword),
               QString::fromStdString(sample.newManagementPassword),
               QString::fromStdString(sample.seedCode),
               QString::fromStdString(sample.identificationCode)});
}

Controls PFormTest::controls() {
    Controls shown;
    for (const char* name : kTextBoxes)
        shown.texts << box(name)->text();
    for (const auto& [name, size] : kEditors)
        shown.editors.push_back(console::testing::contents(*editor(name)));
    return shown;
}

void PFormTest::changeEveryControl() {
    typeTexts({QStringLiteral("current"), QStringLiteral("other"), QStringLiteral("seed2"),
               QStringLiteral("id2")});
    for (const auto& [name, size] : kEditors) {
        // 0xEE fills every editor with bytes unlike both the zero fill the window opens with and
        // the sample's.
        const Bytes bytes(static_cast<size_t>(size), 0xEE);
        // Copies over the full size from offset 0; the status must be ok, or the helper stops
        // here.
        QVERIFY(editor(name)->CopyBytesIn(bytes.data(), 0, size).ok());
    }
}

size_t PFormTest::framesSent() const {
    size_t frames = 0;
    for (const auto& key : keys)
        frames += key->frameCount();
    return frames;
}

void PFormTest::controlsCarryTheirNamesAndTexts() {
    QCOMPARE(form->windowTitle(), QStringLiteral("单锁生产"));
    auto* group = child<QGroupBox>(form.get(), "GroupBox1");
    QCOMPARE(group->title(), QStringLiteral("加密锁参数设置"));
    QStringList labels;
    for (const QLabel* label : group->findChildren<QLabel*>())
        labels << label->text();
    for (const char* text : {"管理密码：", "新管理密码：", "种子码：", "加密锁识别码：",
                             "第一存储区：", "第二存储区：", "第三存储区：", "3DES密钥："})
        QVERIFY2(labels.contains(QString::fromUtf8(text)), text);
    for (const char* name : kTextBoxes)
        QCOMPARE(box(name)->parentWidget(), group);
    for (const auto& [name, size] : kEditors) {
        QCOMPARE(editor(name)->parentWidget(), group);
        QCOMPARE(editor(name)->model().bytesPerRow(), 16);
    }
    QCOMPARE(btnExe()->text(), QStringLiteral("单锁生产"));
    QCOMPARE(cbauto()->text(), QStringLiteral("插锁自动生产"));
    QCOMPARE(pmsg()->text(), QStringLiteral("操作信息"));
    QCOMPARE(child<QPushButton>(form.get(), "rlsave")->text(), QStringLiteral("保存当前设置"));
    QCOMPARE(child<QPushButton>(form.get(), "rlload")->text(), QStringLiteral("加载已存设置"));
    // These three sit directly on the form, outside the group box.
    for (QWidget* outside : std::initializer_list<QWidget*>{btnExe(), cbauto(), pmsg()})
        QCOMPARE(outside->parentWidget(), form.get());
    // The device controller is a named child of the form.
    QVERIFY(child<THidDeviceController>(form.get(), "HidDeviceController1") != nullptr);
}

void PFormTest::controlsLieApartInsideTheirParents() {
    auto* group = child<QGroupBox>(form.get(), "GroupBox1");
    for (QWidget* parent : std::initializer_list<QWidget*>{form.get(), group}) {
        // Only the direct children of each parent are compared, each pair once: every one must lie
        // inside the parent's rectangle and touch no sibling.
        const QList<QWidget*> controls = parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
        for (qsizetype i = 0; i < controls.size(); ++i) {
            const QRect place = controls[i]->geometry();
            QVERIFY2(parent->rect().contains(place), qPrintable(controls[i]->objectName()));
            for (qsizetype j = i + 1; j < controls.size(); ++j)
                QVERIFY2(!place.intersects(controls[j]->geometry()),
                         qPrintable(controls[i]->objectName() + QStringLiteral(" overlaps ") +
                                    controls[j]->objectName()));
        }
    }
}

void PFormTest::opensEmptyWithZeroFilledEditors() {
    for (const char* name : kTextBoxes)
        QVERIFY(box(name)->text().isEmpty());
    for (const auto& [name, size] : kEditors) {
        // Bytes(size) is value-initialised to zeros; no byte is marked, and the caret sits at
        // offset 0.
        QCOMPARE(console::testing::contents(*editor(name)), Bytes(static_cast<size_t>(size)));
        QVERIFY(!console::testing::anyMarked(editor(name)->model()));
        QCOMPARE(editor(name)->model().caretOffset(), 0);
    }
    QVERIFY(!cbauto()->isChecked());
    QVERIFY(btnExe()->isEnabled());
    // Opening the window sends nothing to either key.
    QCOMPARE(framesSent(), size_t{0});
}

void PFormTest::passwordBoxesAreMasked() {
    QCOMPARE(box("edtpspin")->echoMode(), QLineEdit::Password);
    QCOMPARE(box("edtpspin1")->echoMode(), QLineEdit::Password);
    QCOMPARE(box("edtpseed")->echoMode(), QLineEdit::Normal);
    QCOMPARE(box("edtpappid")->echoMode(), QLineEdit::Normal);
}

void PFormTest::textBoxesLimitKeyText_data() {
    // The columns come from a shared helper, then one set of rows for each text box.
    console::testing::addKeyTextLimitColumns();
    for (const char* name : kTextBoxes)
        console::testing::addKeyTextLimitRows(name);
}

void PFormTest::textBoxesLimitKeyText() {
    QFETCH(QByteArray, edit);
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    // typedInto returns what the box shows after the text has been typed into it.
    QCOMPARE(console::testing::typedInto(box(edit.constData()), typed), shown);
}

void PFormTest::autoProductionDisablesTheButton() {
    // Ticking auto production disables the manual button, and unticking enables it again.
    cbauto()->click();
    QVERIFY(cbauto()->isChecked());
    QVERIFY(!btnExe()->isEnabled());
    cbauto()->click();
    QVERIFY(btnExe()->isEnabled());
}

// "批量数量" counts the batch in the journal: with room for one key, the second
// is not touched, and the window says so.
void PFormTest::batchSizeStopsTheRunWhenTheBatchIsFull() {
    typeSampleTexts();
    auto* batch = child<QSpinBox>(form.get(), "edtbatch");
    // The batch box shows its special text before a size is set; a value of 1 leaves room for a
    // single key.
    QCOMPARE(batch->text(), QStringLiteral("不限"));
    batch->setValue(1);
    QTest::mouseClick(btnExe(), Qt::LeftButton);

    // The first key is produced, the full batch stops the run with one box, and a second box
    // reports the key left over.
    QCOMPARE(boxes->boxes,
             (QList<MessageBoxRequest>{
                 errorBox(form.get(), QStringLiteral("本批次已满（1/1只），生产已停止。")),
                 errorBox(form.get(), QStringLiteral("还有1只加密锁未处理！"))}));
    QCOMPARE(pmsg()->text(),
             QStringLiteral("第1只操作成功，请换下一只锁！还有1只加密锁未处理！本批次：1/1"));
    // The picture of the batch follows the keys recorded.
    QCOMPARE(child<QLabel>(form.get(), "lblbatch")->text(),
             QStringLiteral("本批次进度：1/1\n最近6小时：生产1只，失败0次"));
    // Only the first key was logged into.
    QCOMPARE(loginsOf(*keys[0]), std::ptrdiff_t{1});
    QCOMPARE(loginsOf(*keys[1]), std::ptrdiff_t{0});
}

void PFormTest::closingDuringARunAsksAndStopsAfterTheKey_data() {
    QTest::addColumn<bool>("yes");
    QTest::newRow("No: the run goes on") << false;
    QTest::newRow("Yes: stop after the key, then close") << true;
}

// The window system's close box, pressed once the run has started: yes finishes
// the key in progress, leaves the next one untouched and closes the window.
void PFormTest::closingDuringARunAsksAndStopsAfterTheKey() {
    QFETCH(bool, yes);
    typeSampleTexts();
    QList<MessageBoxRequest> shown;
    // Every box in this test gets the row's answer, yes or no.
    console::setMessageBoxHandler([&](const MessageBoxRequest& request) {
        shown.append(request);
        return yes;
    });
    // At the first key's first write; through the platform, as the window
    // manager's close box comes.
    keys[0]->setFlashWriter([this, pressed = false](const keysim::KeyState&) mutable {
        if (!std::exchange(pressed, true))
            QMetaObject::invokeMethod(form.get(), [this] { form->windowHandle()->close(); });
        return true;
    });
    QTest::mouseClick(btnExe(), Qt::LeftButton);

    // The first box is the stop question with the question icon.
    QVERIFY(!shown.isEmpty());
    QCOMPARE(shown[0],
             (MessageBoxRequest{form.get(),
                                QStringLiteral("正在生产。是否在当前加密锁完成后停止生产并关闭窗口？"),
                                QStringLiteral("确认"), console::MessageIcon::Question}));
    // Yes closes the window after the key in progress; no leaves it open.
    QCOMPARE(form->isVisible(), !yes);
    // The editors opened zero-filled: the sample's texts, zero zones and key.
    ProductionParameters written = production::testing::sampleParameters();
    written.zone0 = {};
    written.zone1 = written.zone2 = {};
    written.tdesKey = {};
    QVERIFY(production::testing::contentOf(keys[0]->state()) ==
            production::testing::expectedContent(production::testing::KeyTexts{}, written));
    // With yes the second key is never logged into; with no the run reaches it.
    QCOMPARE(loginsOf(*keys[1]), std::ptrdiff_t{yes ? 0 : 1});
    // The key in progress was completed in the journal, not left started.
    const auto byResult =
        production::openJournal("", production::JournalAccess::Read)->stats({}).byResult;
    // Only produced records exist, one with yes and two with no, so no key is left in a started
    // state.
    QVERIFY(byResult == (std::vector<production::JournalCount>{
                            {std::string(production::kProduced), yes ? 1 : 2}}));
}

void PFormTest::buttonProducesEveryKey() {
    typeSampleTexts();
    const ProductionParameters sample = production::testing::sampleParameters();
    for (const auto& [name, size] : kEditors) {
        Bytes bytes(static_cast<size_t>(size));
        // iota starts at the size cast to uint8_t: 1024 and 512 wrap to 0 and 24 stays 24, which
        // patterned<1024>(0), patterned<512>(0) and patterned<24>(24) below must reproduce.
        std::iota(bytes.begin(), bytes.end(), static_cast<uint8_t>(size));
        QVERIFY(editor(name)->CopyBytesIn(bytes.data(), 0, size).ok());
    }
    QTest::mouseClick(btnExe(), Qt::LeftButton);

    // No box, the done status for two keys, and the busy cursor removed.
    QVERIFY(boxes->boxes.isEmpty());
    QCOMPARE(pmsg()->text(), kDone2);
    QCOMPARE(QApplication::overrideCursor(), nullptr);
    ProductionParameters written = sample;
    written.zone0 = production::testing::patterned<1024>(0);
    written.zone1 = written.zone2 = production::testing::patterned<512>(0);
    written.tdesKey = production::testing::patterned<24>(24);
    for (const auto& key : keys)
        QVERIFY(production::testing::contentOf(key->state()) ==
                production::testing::expectedContent(production::testing::KeyTexts{}, written));

    // The counter lives as long as the window; keys it produced are left alone.
    for (const auto& key : keys)
        key->clearLog();
    // The keys of the first run; the second run must leave them alone.
    const auto produced = keys;
    keys.push_back(platform->plugKey(3));
    keys.push_back(platform->plugKey(4));
    QTest::mouseClick(btnExe(), Qt::LeftButton);
    QVERIFY(boxes->boxes.isEmpty());
    // The counter goes on from 2, so the last new key is reported as the fourth.
    QCOMPARE(pmsg()->text(), QStringLiteral("第4只操作成功，请换下一只锁！"));
    for (const auto& key : keys)
        QCOMPARE(loginsOf(*key), std::ptrdiff_t{key == produced[0] || key == produced[1] ? 0 : 1});
}

void PFormTest::blankTextIsRefusedWithFocusOnItsBox_data() {
    QTest::addColumn<int>("blank");
    QTest::addColumn<QString>("text");
    // Indices into kTextBoxes; the current password box, index 0, has no row.
    QTest::newRow("new password") << 1 << QStringLiteral("管理密码不能为空，请重新输入!");
    QTest::newRow("seed code") << 2 << QStringLiteral("种子码不能为空，请重新输入填写!");
    QTest::newRow("identification code") << 3 << QStringLiteral("加密锁识别码不能为空！");
}

void PFormTest::blankTextIsRefusedWithFocusOnItsBox() {
    QFETCH(int, blank);
    QFETCH(QString, text);
    QStringList texts{QStringLiteral("kavol"), QStringLiteral("new"), QStringLiteral("seed"),
                      QStringLiteral("id")};
    // Two blanks count as blank.
    texts[blank] = QStringLiteral("  ");
    typeTexts(texts);
    // Focus is put on another box first, so the check proves the refusal moves it to the blank
    // one.
    box("edtpspin")->setFocus();
    QTest::mouseClick(btnExe(), Qt::LeftButton);
    QCOMPARE(boxes->takeOnly(), errorBox(form.get(), text));
    QCOMPARE(form->focusWidget(), box(kTextBoxes[blank]));
    // The refusal comes before any key is touched, and the status keeps its opening text.
    QCOMPARE(framesSent(), size_t{0});
    QCOMPARE(pmsg()->text(), QStringLiteral("操作信息"));
}

void PFormTest::wrongCurrentPasswordShowsTwoBoxes() {
    typeTexts({QStringLiteral("wrong"), QStringLiteral("new"), QStringLiteral("seed"),
               QStringLiteral("id")});
    QTest::mouseClick(btnExe(), Qt::LeftButton);
    // The second key, not reached, is reported as left.
    QCOMPARE(boxes->boxes, (QList<MessageBoxRequest>{
                               errorBox(form.get(), QStringLiteral("管理密码出错，请检查!")),
                               errorBox(form.get(), QStringLiteral("操作失败，请尝试单一设置!")),
                               errorBox(form.get(), QStringLiteral("还有1只加密锁未处理！"))}));
    // No key was done, so the count in the status is 0, followed by the left-over notice.
    QCOMPARE(pmsg()->text(), QStringLiteral("第0只操作成功，请换下一只锁！还有1只加密锁未处理！"));
    // Its two frames come from the search, before the failing first key stopped the run.
    QCOMPARE(keys[1]->frameCount(), size_t{2}); // the search's
    // The busy cursor is removed even after a failed run.
    QCOMPARE(QApplication::overrideCursor(), nullptr);
}

// The boxes of a run come while it goes on: the status then names the key and
// the step the run is at, and the window answers the box's button.
void PFormTest::statusShowsTheKeyAndTheStepOfTheRun() {
    // The second key fails one zone write with kFlashWriteFailed; the first key is produced
    // normally.
    keys[1]->addFault({keysim::FaultKind::Status, command::kWriteZone[1], 0, 1,
                       keysim::status::kFlashWriteFailed});
    typeSampleTexts();
    QStringList statuses;
    // whileShown runs while each box is open, so it captures the status the run shows at that
    // moment.
    boxes->whileShown = [&](const MessageBoxRequest&) { statuses << pmsg()->text(); };
    QTest::mouseClick(btnExe(), Qt::LeftButton);
    // The status names key 2 of 2 and its step; after the box the count of keys done is 1.
    QCOMPARE(statuses, QStringList{QStringLiteral("处理中...第2/2只锁：写入3DES密钥")});
    QCOMPARE(boxes->takeOnly().text, QStringLiteral("操作失败，请尝试单一设置!"));
    QCOMPARE(pmsg()->text(), QStringLiteral("第1只操作成功，请换下一只锁！"));
}

// A zone's or the key's editor keeps the size the key takes.
void PFormTest::editorsRefuseToChangeTheirSize() {
    for (const auto& [name, size] : kEditors) {
        // Insert and Ctrl+Delete are both refused, each with one box owned by the editor itself,
        // and the size stays.
        for (const auto& [key, modifiers] :
             {std::pair{Qt::Key_Insert, Qt::KeyboardModifiers{}},
              std::pair{Qt::Key_Delete, Qt::KeyboardModifiers{Qt::ControlModifier}}}) {
            QTest::keyClick(editor(name), key, modifiers);
            QCOMPARE(boxes->takeOnly(),
                     errorBox(editor(name),
                              QStringLiteral("这些数据的大小是固定的，不能插入或删除字节。")));
        }
        QCOMPARE(editor(name)->DataSize(), size);
    }
    QCOMPARE(framesSent(), size_t{0});
}

void PFormTest::shortenedEditorShowsItsRefusalAndTouchesNoKey() {
    typeSampleTexts();
    // The editors keep their size; were one shorter, the run would not start.
    editor("HE3deskey")->setNoSizeChange(false);
    // With the lock lifted, Ctrl+Delete shortens the key editor by a byte.
    QTest::keyClick(editor("HE3deskey"), Qt::Key_Delete, Qt::ControlModifier);
    // The window goes on: the next click is handled as the first.
    for (int clicks = 0; clicks < 2; ++clicks) {
        // Each of two clicks gives the same single box, so the refused run leaves nothing behind
        // for the next one.
        QTest::mouseClick(btnExe(), Qt::LeftButton);
        QCOMPARE(boxes->takeOnly(), failureBox(form.get(), kOutOfBounds));
    }
    QCOMPARE(framesSent(), size_t{0});
    // Nothing sent, the cursor back to normal, the status unchanged.
    QCOMPARE(QApplication::overrideCursor(), nullptr);
    QCOMPARE(pmsg()->text(), QStringLiteral("操作信息"));
}

void PFormTest::arrivingKeyStartsOneRunOverEveryKey() {
    typeSampleTexts();
    // With auto production on, the arrival of a third key starts one run over all three, each
    // logged into once.
    cbauto()->click();
    keys.push_back(platform->plugKey(3));
    deliverNotifications();

    QVERIFY(boxes->boxes.isEmpty());
    QCOMPARE(pmsg()->text(), QStringLiteral("第3只操作成功，请换下一只锁！"));
    for (const auto& key : keys)
        QCOMPARE(loginsOf(*key), std::ptrdiff_t{1});
}

void PFormTest::arrivalsOfOneScanStartOneRun() {
    typeSampleTexts();
    cbauto()->click();
    keys.push_back(platform->plugKey(3));
    // Two arrivals delivered in one pass start a single run, so no key is logged into twice.
    keys.push_back(platform->plugKey(4));
    deliverNotifications();
    QCOMPARE(pmsg()->text(), QStringLiteral("第4只操作成功，请换下一只锁！"));
    for (const auto& key : keys)
        QCOMPARE(loginsOf(*key), std::ptrdiff_t{1});
}

// A produced key left in the hub neither fails nor repeats the next run.
void PFormTest::producedKeyLeftPluggedInIsPassedOver() {
    // The column widths at opening, compared at the end.
    const QList<int> widthsAtOpening = columnWidths(*child<QTableWidget>(form.get(), "tblrecords"));
    typeSampleTexts();
    cbauto()->click();
    keys.push_back(platform->plugKey(3));
    // The first delivery produces keys 1 to 3; the second, for key 4, runs over all four and
    // passes the first three over.
    deliverNotifications();
    keys.push_back(platform->plugKey(4));
    deliverNotifications();
    QVERIFY(boxes->boxes.isEmpty());
    QCOMPARE(pmsg()->text(), QStringLiteral("第4只操作成功，请换下一只锁！"));
    for (const auto& key : keys)
        QCOMPARE(loginsOf(*key), std::ptrdiff_t{1});
    // One row a key, however many runs passed it over, and columns as wide as before.
    auto* table = child<QTableWidget>(form.get(), "tblrecords");
    // One row per key, in plug order 1 to 4.
    QCOMPARE(table->rowCount(), 4);
    for (int row = 0; row < 4; ++row)
        QCOMPARE(table->item(row, 0)->text(), serialOfKey(row + 1));
    // The keys the second run passed over say so in their rows.
    for (int row = 0; row < 3; ++row)
        QCOMPARE(table->item(row, 1)->text(), QStringLiteral("已生产过"));
    QCOMPARE(table->item(3, 1)->text(), QStringLiteral("成功"));
    // The widths are unchanged and there is no horizontal scrolling.
    QCOMPARE(columnWidths(*table), widthsAtOpening);
    QVERIFY(table->horizontalScrollBar()->maximum() == 0);
}

// A key plugged in while a box of the run is open is produced once the run ends.
void PFormTest::arrivalDuringAnErrorBoxStartsOneMoreSearch() {
    typeSampleTexts();
    cbauto()->click();
    keys.push_back(platform->plugKey(3));
    // Key 3's first login fails with kWrongPassword, which brings the two boxes of a failed key.
    keys[2]->addFault(
        {keysim::FaultKind::Status, command::kLogin, 0, 1, keysim::status::kWrongPassword});
    bool plugged = false;
    // The first box plugs key 4 and delivers its notification while the run is still going;
    // std::exchange keeps later boxes from plugging again.
    boxes->whileShown = [&](const MessageBoxRequest&) {
        if (std::exchange(plugged, true))
            return;
        keys.push_back(platform->plugKey(4));
        deliverNotifications();
    };
    // This pass runs over keys 1 to 3 and stops at key 3's failure.
    deliverNotifications();
    QCOMPARE(boxes->boxes, (QList<MessageBoxRequest>{
                               errorBox(form.get(), QStringLiteral("管理密码出错，请检查!")),
                               errorBox(form.get(), QStringLiteral("操作失败，请尝试单一设置!"))}));
    boxes->boxes.clear();
    // The search after the run: keys 1 and 2 are done, 3 takes its login now.
    deliverNotifications();
    // The arrival delivered during the box produced key 4 in a run of its own.
    QVERIFY(boxes->boxes.isEmpty());
    QCOMPARE(pmsg()->text(), QStringLiteral("第4只操作成功，请换下一只锁！"));
    // keys[3] is key 4, logged into once.
    QCOMPARE(loginsOf(*keys[3]), std::ptrdiff_t{1});
}

void PFormTest::recordsOfTheWindowsRunsAreShownAndTheJournalOpens() {
    typeTexts({QStringLiteral("wrong"), QStringLiteral("new"), QStringLiteral("seed"),
               QStringLiteral("id")});
    // The wrong password fails the first key and stops the run; its boxes are cleared, as they are
    // not checked here.
    QTest::mouseClick(btnExe(), Qt::LeftButton);
    boxes->boxes.clear();
    auto* table = child<QTableWidget>(form.get(), "tblrecords");
    // The texts of one row: serial, result and check; column 3 holds the time.
    const auto row = [table](int at) {
        QStringList texts;
        for (int column = 0; column < 3; ++column)
            texts << table->item(at, column)->text();
        return texts;
    };
    const QString serial1 = serialOfKey(1);
    QCOMPARE(table->rowCount(), 1);
    // The failed login shows as 失败 79, and the write was not checked.
    QCOMPARE(row(0), (QStringList{serial1, QStringLiteral("失败 79"), QStringLiteral("未校验")}));
    // The time of day; the day too where the pointer rests.
    QVERIFY(QTime::fromString(table->item(0, 3)->text(), QStringLiteral("HH:mm:ss")).isValid());

    box("edtpspin")->clear();
    // The right password in the current password box lets a second run produce both keys.
    QTest::keyClicks(box("edtpspin"), QStringLiteral("kavol"));
    QTest::mouseClick(btnExe(), Qt::LeftButton);
    // The first key's row is updated in place.
    QCOMPARE(table->rowCount(), 2);
    QCOMPARE(row(0), (QStringList{serial1, QStringLiteral("成功"), QStringLiteral("未校验")}));
    QCOMPARE(row(1),
             (QStringList{serialOfKey(2), QStringLiteral("成功"), QStringLiteral("未校验")}));
    // Every serial shows whole, and the four columns fit without scrolling.
    const int textMargins =
        2 * (table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, table) + 1);
    // Column 0 must hold 32 d characters, standing for the widest serial, plus the cell's margins:
    // the focus frame's horizontal margin plus one, on each side.
    QVERIFY(table->columnWidth(0) >= table->fontMetrics().horizontalAdvance(
                                         QStringLiteral("dddddddddddddddddddddddddddddddd")) +
                                         textMargins);
    QCOMPARE(table->horizontalScrollBar()->maximum(), 0);
    // The second row's time cell lies inside the viewport, and its text fits within the cell.
    const QRect timeCell = table->visualItemRect(table->item(1, 3));
    QVERIFY(table->viewport()->rect().contains(timeCell));
    QVERIFY(table->fontMetrics().horizontalAdvance(table->item(1, 3)->text()) < timeCell.width());

    // The journal, filtered by serial, exported as CSV.
    chosenFile = filePath("journal.csv");
    int shownRows = -1;
    // The journal dialog is driven while modal: filter by the first key's serial, read the shown
    // row count, export, then close.
    console::testing::onNextModalDialog([&](QDialog& dialog) {
        console::testing::typeText(child<QLineEdit>(&dialog, "edtserial"), serial1);
        child<QPushButton>(&dialog, "btnfilter")->click();
        shownRows = child<QTableView>(&dialog, "tbljournal")->model()->rowCount();
        child<QPushButton>(&dialog, "btnexport")->click();
        dialog.reject();
    });
    QTest::mouseClick(child<QPushButton>(form.get(), "rljournal"), Qt::LeftButton);
    QVERIFY(shownRows >= 2); // the journal file outlives the window: earlier tests' rows too
    const Bytes csv = bytesOfFile(chosenFile);
    const std::string text(csv.begin(), csv.end());
    QVERIFY(text.starts_with("time,station,operator,batch,serial,"));
    // Each line ends in a newline: one header line plus one per shown row.
    QCOMPARE(std::count(text.begin(), text.end(), '\n'), std::ptrdiff_t{shownRows + 1});
    // No row of the second key, serial 20 to 2f, reaches the export.
    QVERIFY(text.find("2021222324") == std::string::npos);
}

// Off at first; ticked, it holds for the next window and for lx730 produce,
// and fails a key that keeps other bytes than it was sent.
void PFormTest::readBackIsRememberedAndCatchesAKeyThatStoresOtherBytes() {
    auto* verify = child<QCheckBox>(form.get(), "cbverify");
    QCOMPARE(verify->text(), QStringLiteral("写入后校验"));
    QVERIFY(!verify->isChecked());
    verify->click();
    // Ticking the box stores the setting at once.
    QVERIFY(production::verifySetting());
    // A new window replaces the old one; it is built before the old one is destroyed, and it opens
    // ticked.
    form = std::make_unique<TPForm>(nullptr);
    QVERIFY(console::testing::showActive(*form));
    deliverNotifications();
    QVERIFY(child<QCheckBox>(form.get(), "cbverify")->isChecked());

    // The second key stores other bytes for its 3DES key than it was sent.
    keys[1]->addFault({keysim::FaultKind::CorruptWrite, command::kWriteTdesKey});
    typeSampleTexts();
    QTest::mouseClick(btnExe(), Qt::LeftButton);
    // Unticked right after the run, so the remembered setting does not carry over to later tests.
    child<QCheckBox>(form.get(), "cbverify")->click();
    QVERIFY(!production::verifySetting());
    QCOMPARE(boxes->takeOnly().text, QStringLiteral("操作失败，请尝试单一设置!"));
    auto* table = child<QTableWidget>(form.get(), "tblrecords");
    QCOMPARE(table->rowCount(), 2);
    // The first key passed the check; the second failed with 120 and a mismatch.
    QCOMPARE(table->item(0, 2)->text(), QStringLiteral("校验通过"));
    QCOMPARE(table->item(1, 1)->text(), QStringLiteral("失败 120"));
    QCOMPARE(table->item(1, 2)->text(), QStringLiteral("校验不符"));
    QCOMPARE(pmsg()->text(), QStringLiteral("第1只操作成功，请换下一只锁！"));
}

void PFormTest::unwritableJournalStopsTheRunBeforeAnyKey() {
    // The journal setting names a folder, where no journal can be written; the run must stop
    // before any frame.
    QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("lx730"),
              QStringLiteral("console"))
        .setValue(QStringLiteral("production/journal"), files->path());
    typeSampleTexts();
    QTest::mouseClick(btnExe(), Qt::LeftButton);
    // The setting is removed before the checks, so a failing check cannot leave it behind for
    // later tests.
    QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("lx730"),
              QStringLiteral("console"))
        .remove(QStringLiteral("production"));
    QVERIFY(boxes->takeOnly().text.startsWith(QStringLiteral("生产记录无法写入，生产已停止：")));
    QCOMPARE(framesSent(), size_t{0});
}

void PFormTest::passwordsCanBeShown() {
    for (const char* name : {"edtpspin", "edtpspin1"}) {
        // Each password box has its own show box: ticking it shows the text, unticking masks it
        // again.
        auto* show = child<QCheckBox>(form.get(), name == std::string("edtpspin") ? "cbshowpspin"
                                                                                  : "cbshowpspin1");
        QCOMPARE(show->text(), QStringLiteral("显示"));
        show->click();
        QCOMPARE(box(name)->echoMode(), QLineEdit::Normal);
        show->click();
        QCOMPARE(box(name)->echoMode(), QLineEdit::Password);
    }
}

void PFormTest::arrivalStartsNoRun_data() {
    QTest::addColumn<bool>("ticked");
    QTest::addColumn<uint16_t>("productId");
    // Row one is a key arriving with auto production off; row two is a device with another product
    // id arriving with it on.
    QTest::newRow("a key with auto-production off") << false << uint16_t{0xA508};
    QTest::newRow("another device") << true << uint16_t{0xC31C};
}

void PFormTest::arrivalStartsNoRun() {
    QFETCH(bool, ticked);
    QFETCH(uint16_t, productId);
    typeSampleTexts();
    if (ticked)
        cbauto()->click();
    auto device = platform->plugKey(3);
    // The device gets the vendor id of a key, the row's product id and a report length one more
    // than kFrameSize.
    device->setAttributes(LX730_VENDOR_ID, productId, static_cast<uint16_t>(kFrameSize + 1));
    keys.push_back(device);
    deliverNotifications();
    QCOMPARE(framesSent(), size_t{0});
    QVERIFY(boxes->boxes.isEmpty());
    QCOMPARE(pmsg()->text(), QStringLiteral("操作信息"));
}

void PFormTest::devicesPresentWhenTheWindowOpensStartNoRun() {
    // init() let the first scan report both keys; ticking now replays nothing.
    typeSampleTexts();
    cbauto()->click();
    // No notification is pending, so ticking auto production starts nothing for keys already
    // reported.
    deliverNotifications();
    QCOMPARE(framesSent(), size_t{0});
    QCOMPARE(pmsg()->text(), QStringLiteral("操作信息"));
}

void PFormTest::savedProfileLoadsBackIntoEveryControlButTheCurrentPassword() {
    // A current password, a new password with blanks and Chinese, an empty seed, and a code mixing
    // Chinese and ASCII.
    typeTexts({QStringLiteral("current"), QStringLiteral(" 新密码 "), QString(),
               QStringLiteral("加密锁-0001")});
    // Hex digits typed at the caret set bytes 0 and 1 of zone 0 to 0x01 and 0x02.
    QTest::keyClicks(editor("HEP"), QStringLiteral("0102"));
    const Bytes zone1(512, 0x42);
    QVERIFY(editor("HE2")->CopyBytesIn(zone1.data(), 0, 512).ok());
    // FF sets the first byte of the 3DES key.
    QTest::keyClicks(editor("HE3deskey"), QStringLiteral("FF"));
    const Controls saved = controls();
    chosenFile = filePath("batch.dat");
    // rlsaveClick is called directly; the recorded request carries the owner, the kind, the filter
    // and the default suffix.
    form->rlsaveClick();

    QCOMPARE(dialogs.size(), 1);
    QCOMPARE(dialogs[0].owner, form.get());
    QCOMPARE(dialogs[0].kind, FileDialogKind::Save);
    QCOMPARE(dialogs[0].filter, QStringLiteral("生产设置文件 (*.dat)"));
    QCOMPARE(dialogs[0].defaultSuffix, QStringLiteral("dat"));
    // Exactly these fields and nothing else: no current password.
    ProfileFields expected;
    expected.newManagementPassword = " \xD0\xC2\xC3\xDC\xC2\xEB "; // 新密码 in GBK
    expected.identificationCode = production::testing::kJiaMiSuoGbk + "-0001";
    expected.zone0[0] = 0x01;
    expected.zone0[1] = 0x02;
    expected.zone1.fill(0x42);
    expected.tdesKey[0] = 0xFF;
    // The file must match profileText of these fields under the default key, byte for byte.
    QCOMPARE(bytesOfFile(chosenFile), textBytes(profileText(expected, kDefaultProfileKey)));

    changeEveryControl();
    // The current password box keeps what changeEveryControl typed, since the profile does not
    // hold it.
    const QString current = box("edtpspin")->text();
    form->rlloadClick();
    QCOMPARE(dialogs.size(), 2);
    QCOMPARE(dialogs[1].kind, FileDialogKind::Open);
    QCOMPARE(dialogs[1].filter, QStringLiteral("生产设置文件 (*.dat)"));
    Controls expectedControls = saved;
    expectedControls.texts[0] = current;
    QVERIFY(controls() == expectedControls);
    QVERIFY(boxes->boxes.isEmpty());
    // Loading writes the bytes; the caret and the editing marks stay.
    QVERIFY(editor("HEP")->model().isMarked(0));
}

// By mouse and by keyboard: the links take the focus and Enter.
void PFormTest::linkLabelsStartSaveAndLoad() {
    // By mouse for save and by the Return key for load; chosenFile is left as init cleared it, so
    // neither dialog returns a file.
    clickLink("rlsave");
    auto* load = child<QPushButton>(form.get(), "rlload");
    QCOMPARE(load->focusPolicy(), Qt::StrongFocus);
    load->setFocus();
    QTest::keyClick(load, Qt::Key_Return);
    QCOMPARE(dialogs.size(), 2);
    QCOMPARE(dialogs[0].kind, FileDialogKind::Save);
    QCOMPARE(dialogs[1].kind, FileDialogKind::Open);
}

void PFormTest::cancelledDialogsChangeNothing() {
    changeEveryControl();
    const Controls before = controls();
    form->rlsaveClick();
    form->rlloadClick();
    QCOMPARE(dialogs.size(), 2);
    QVERIFY(controls() == before);
    QVERIFY(boxes->boxes.isEmpty());
    // The cancelled save creates no file in the folder.
    QVERIFY(QDir(files->path()).isEmpty());
}

void PFormTest::existingFileIsOverwrittenOnlyOnYes_data() {
    QTest::addColumn<bool>("yes");
    QTest::newRow("No") << false;
    QTest::newRow("Yes") << true;
}

void PFormTest::existingFileIsOverwrittenOnlyOnYes() {
    QFETCH(bool, yes);
    chosenFile = filePath("old.dat");
    // An existing file holding old; the save asks once whether to overwrite it, with Yes and No
    // captions carrying mnemonics.
    writeFile(chosenFile, "old");
    QList<MessageBoxRequest> asked;
    console::setMessageBoxHandler([&](const MessageBoxRequest& request) {
        asked.append(request);
        return yes;
    });
    form->rlsaveClick();

    QCOMPARE(asked.size(), 1);
    QCOMPARE(asked[0], (MessageBoxRequest{form.get(), QStringLiteral("文件已存在，是否要覆盖？"),
                                          QStringLiteral("确认"), console::MessageIcon::Question}));
    QCOMPARE(asked[0].buttons, console::MessageButtons::YesNo);
    QCOMPARE(asked[0].answers, (QStringList{QStringLiteral("是(&Y)"), QStringLiteral("否(&N)")}));
    // Yes replaces the file with the profile of an untouched window, all fields empty; no keeps
    // its bytes.
    QCOMPARE(bytesOfFile(chosenFile),
             yes ? textBytes(profileText(ProfileFields{}, kDefaultProfileKey)) : textBytes("old"));
}

void PFormTest::shortenedEditorStopsTheSaveBeforeAnythingIsWritten() {
    chosenFile = filePath("old.dat");
    writeFile(chosenFile, "old");
    // The editors keep their size; were one shorter, the save would not start.
    editor("HE2")->setNoSizeChange(false);
    // Shortening the zone 1 editor stops the save at once.
    QTest::keyClick(editor("HE2"), Qt::Key_Delete, Qt::ControlModifier);
    clickLink("rlsave");
    // Its box alone: no question about overwriting.
    QCOMPARE(boxes->takeOnly(), failureBox(form.get(), kOutOfBounds));
    // The old file stays as it was.
    QCOMPARE(bytesOfFile(chosenFile), textBytes("old"));
}

void PFormTest::failedSaveShowsTheSystemsTextAndTheWindowGoesOn() {
    // The folder in the path does not exist: the box shows the path and the system's text, and the
    // next save to a valid path succeeds.
    chosenFile = filePath("no such folder/batch.dat");
    clickLink("rlsave");
    QCOMPARE(boxes->takeOnly(),
             failureBox(form.get(), chosenFile + QStringLiteral(": No such file or directory.")));
    chosenFile = filePath("batch.dat");
    clickLink("rlsave");
    QVERIFY(boxes->boxes.isEmpty());
    QCOMPARE(bytesOfFile(chosenFile), textBytes(profileText(ProfileFields{}, kDefaultProfileKey)));
}

void PFormTest::unreadableProfileShowsTheSystemsTextAndChangesNothing() {
    chosenFile = filePath("folder.dat");
    // A folder with the chosen name makes the read fail with the system's text.
    QVERIFY(QDir(files->path()).mkdir(QStringLiteral("folder.dat")));
    changeEveryControl();
    const Controls before = controls();
    clickLink("rlload");
    QCOMPARE(boxes->takeOnly(),
             failureBox(form.get(), chosenFile + QStringLiteral(": Is a directory.")));
    QVERIFY(controls() == before);
}

void PFormTest::profileKeyComesFromTheSettings() {
    // The profile key is read from the settings when the save runs; the setting is removed
    // straight after the save.
    QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("lx730"),
              QStringLiteral("console"))
        .setValue(QStringLiteral("production/profileKey"), QStringLiteral("other"));
    chosenFile = filePath("other.dat");
    form->rlsaveClick();
    QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("lx730"),
              QStringLiteral("console"))
        .remove(QStringLiteral("production"));
    // The file is encoded with the key other.
    QCOMPARE(bytesOfFile(chosenFile), textBytes(profileText(ProfileFields{}, "other")));
}

// Values that QSettings quotes or escapes.
constexpr const char* kAwkwardSettings[] = {"other",
                                            "密钥, ;x=1",
                                            "@at",
                                            " spaced ",
                                            "tab\tand\"quote\\",
                                            "a\nb",
                                            "\x01"
                                            "7"};

// lx730 produce reads the same setting without Qt: whatever QSettings writes
// must read back the same.
void PFormTest::toolReadsTheProfileKeyQSettingsWrote() {
    // The file QSettings uses must be the path the tool computes.
    QSettings settings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("lx730"),
                       QStringLiteral("console"));
    QCOMPARE(std::filesystem::path(settings.fileName().toStdString()),
             lx730::settings::consoleSettingsPath().value());
    for (const char* key : kAwkwardSettings) {
        // Each awkward value is written and synced, then read back unchanged by the tool's own
        // reader.
        settings.setValue(QStringLiteral("production/profileKey"), QString::fromUtf8(key));
        settings.sync();
        QCOMPARE(production::profileKeySetting(), std::string(key));
    }
    // Removed, so the settings file holds no profile key afterwards.
    settings.remove(QStringLiteral("production"));
}

// And the other way round: QSettings reads what the tool and the window write.
void PFormTest::qsettingsReadsWhatTheToolWrote() {
    for (const char* key : kAwkwardSettings) {
        // Loading keeps whatever else the file holds; the value is saved through the tool's writer
        // and read back through a new QSettings each time.
        lx730::settings::ConsoleSettings written = lx730::settings::ConsoleSettings::load();
        written.setValue(lx730::settings::kProfileKey, key);
        QVERIFY(written.save().ok());
        const QSettings settings(QSettings::IniFormat, QSettings::UserScope,
                                 QStringLiteral("lx730"), QStringLiteral("console"));
        QCOMPARE(settings.value(QStringLiteral("production/profileKey")).toString(),
                 QString::fromUtf8(key));
    }
    QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("lx730"),
              QStringLiteral("console"))
        .remove(QStringLiteral("production"));
}

void PFormTest::missingFileShowsItsBoxAndTheWindowGoesOn() {
    changeEveryControl();
    const Controls before = controls();
    chosenFile = filePath("gone.dat");
    clickLink("rlload");
    // The box names the file without its folder, and the controls stay as they were.
    QCOMPARE(boxes->takeOnly(), failureBox(form.get(), QStringLiteral("gone.dat不存在。")));
    QVERIFY(controls() == before);

    ProfileFields fields = production::testing::sampleFields();
    fields.identificationCode = "id-0001";
    chosenFile = filePath("here.dat");
    // A valid profile written through saveProfile then loads and fills the code box.
    QVERIFY(saveProfile(std::filesystem::path(chosenFile.toStdString()), fields, kDefaultProfileKey)
                .ok());
    clickLink("rlload");
    QVERIFY(boxes->boxes.isEmpty());
    QCOMPARE(box("edtpappid")->text(), QStringLiteral("id-0001"));
}

void PFormTest::wrongCheckLineShowsItsBoxAndChangesNothing() {
    std::string text = profileText(production::testing::sampleFields(), kDefaultProfileKey);
    // Upper-casing the first 32 characters alone makes the loader refuse the file.
    std::transform(text.begin(), text.begin() + 32, text.begin(),
                   [](char c) { return static_cast<char>(std::toupper(c)); });
    chosenFile = filePath("upper.dat");
    writeFile(chosenFile, text);
    const Controls before = controls();
    form->rlloadClick();
    QCOMPARE(boxes->takeOnly(),
             errorBox(form.get(), QStringLiteral("加载的文件不正确，请重新加载！")));
    // No control changed.
    QVERIFY(controls() == before);
}

void PFormTest::badLineStopsTheFillingWithAPlainBox_data() {
    QTest::addColumn<QByteArray>("lineFour");
    QTest::addColumn<QByteArray>("shortened"); // an editor made one byte short, or none
    QTest::addColumn<int>("filledTexts");
    QTest::addColumn<int>("filledEditors");
    // Encodes plain bytes as a profile field under the default key, for a line that is well formed
    // but holds other content.
    const auto encoded = [](const std::string& bytes) {
        const Bytes plain(bytes.begin(), bytes.end());
        return QByteArray::fromStdString(EncodeProfileField(plain, kDefaultProfileKey));
    };
    QTest::newRow("line 4 not hexadecimal") << QByteArray("0000000G") << QByteArray() << 2 << 0;
    QTest::newRow("line 4 not GBK") << encoded("\xFF\xFF") << QByteArray() << 2 << 0;
    QTest::newRow("an editor too short for line 6") << encoded("id") << QByteArray("HE2") << 3 << 1;
}

void PFormTest::badLineStopsTheFillingWithAPlainBox() {
    QFETCH(QByteArray, lineFour);
    QFETCH(QByteArray, shortened);
    QFETCH(int, filledTexts);
    QFETCH(int, filledEditors);
    const ProfileFields fields = production::testing::sampleFields();
    std::string text = profileText(fields, kDefaultProfileKey);
    // Lines 2 and 3 end at the second and third CR LF; line 4 follows.
    size_t lineStart = 0;
    for (int line = 1; line < 4; ++line)
        lineStart = text.find("\r\n", lineStart) + 2;
    text.replace(lineStart, text.find("\r\n", lineStart) - lineStart, lineFour.toStdString());
    chosenFile = filePath("bad.dat");
    writeFile(chosenFile, text);
    changeEveryControl();
    if (!shortened.isEmpty()) {
        // The editors keep their size; were one shorter, the filling would stop there.
        editor(shortened.constData())->setNoSizeChange(false);
        QTest::keyClick(editor(shortened.constData()), Qt::Key_Delete, Qt::ControlModifier);
    }
    const Controls before = controls();

    form->rlloadClick();
    // A plain box: the application title as caption and no icon.
    QCOMPARE(boxes->takeOnly(),
             (MessageBoxRequest{form.get(), QStringLiteral("打开的文件有误！"),
                                console::applicationTitle(), console::MessageIcon::NoIcon}));
    const QString loadedTexts[] = {QStringLiteral(" new-加密锁\t"),
                                   QStringLiteral("5F3C9A0E7B21D846 "), QStringLiteral("id")};
    Controls expected = before;
    // Offset by one, because the current password box, index 0, is never loaded.
    for (int i = 0; i < filledTexts; ++i)
        expected.texts[i + 1] = loadedTexts[i];
    const Bytes zone0 = testing::bytesOf(fields.zone0);
    // Only HEP, the first editor, can be filled before a stop.
    for (int i = 0; i < filledEditors; ++i)
        expected.editors[static_cast<size_t>(i)] = zone0;
    QVERIFY(controls() == expected);
}

void PFormTest::loadedTextLongerThanTheBoxGoesInButIsNotSent() {
    ProfileFields fields = production::testing::sampleFields();
    // 40 characters against a 32-byte limit.
    fields.seedCode = std::string(40, 's');
    chosenFile = filePath("long.dat");
    QVERIFY(saveProfile(std::filesystem::path(chosenFile.toStdString()), fields, kDefaultProfileKey)
                .ok());
    form->rlloadClick();
    // Loading puts the whole text in the box.
    QCOMPARE(box("edtpseed")->text(), QString(40, u's'));

    console::testing::typeText(box("edtpspin"), QStringLiteral("kavol"));
    QTest::mouseClick(btnExe(), Qt::LeftButton);
    // The run refuses it, focuses the seed box and sends nothing.
    QCOMPARE(boxes->takeOnly(), errorBox(form.get(), QStringLiteral("种子码超过32字节！")));
    QCOMPARE(form->focusWidget(), box("edtpseed"));
    QCOMPARE(framesSent(), size_t{0});
}

void PFormTest::mainWindowOpensTheWindowThenSearchesAgain() {
    // The production window from init is destroyed first; the main window opens its own as a modal
    // child.
    form.reset();
    console::TMainForm mainForm;
    mainForm.show();
    QVERIFY(QTest::qWaitForWindowExposed(&mainForm));
    auto* tree = child<QTreeWidget>(&mainForm, "TreeView");
    bool opened = false;
    console::testing::onNextModalDialog([&](QDialog& dialog) {
        // The callback runs while the dialog is modal: it must be a TPForm parented to the main
        // window, and the tree has not been searched yet.
        opened = qobject_cast<TPForm*>(&dialog) != nullptr && dialog.parentWidget() == &mainForm;
        // No search yet while the production window is open.
        QCOMPARE(tree->topLevelItem(0)->text(0), QStringLiteral("请查找设备，只支持单锁设置"));
        dialog.reject();
    });
    QTest::mouseClick(child<QPushButton>(&mainForm, "btnproduce"), Qt::LeftButton);

    QVERIFY(opened);
    // After the dialog closes the main window searches, and the root shows the code of 32 F
    // characters.
    QCOMPARE(tree->topLevelItem(0)->text(0), QString(32, u'F'));
}

// The run's texts come translated too, and the longer captions still lie apart.
void PFormTest::speaksEnglish() {
    // The English translations take over from the Chinese ones for the new window.
    QVERIFY(installTranslations(*qApp, UiLanguage::English));
    form = std::make_unique<TPForm>(nullptr);
    QVERIFY(console::testing::showActive(*form));
    deliverNotifications();
    QCOMPARE(child<QLabel>(form.get(), "Label2")->text(),
             QStringLiteral("New management password:"));
    // The English captions are longer; the same layout check runs on them.
    controlsLieApartInsideTheirParents();

    // A single blank seed is refused.
    typeTexts({QStringLiteral("kavol"), QStringLiteral("new"), QStringLiteral(" "),
               QStringLiteral("id")});
    QTest::mouseClick(btnExe(), Qt::LeftButton);
    QCOMPARE(boxes->takeOnly().text,
             QStringLiteral("The seed code must not be empty. Please enter it again."));

    // The longest statuses, mid-run and after it, shown whole.
    typeTexts({QStringLiteral("wrong"), QStringLiteral("new"), QStringLiteral("seed"),
               QStringLiteral("id")});
    QStringList statuses;
    boxes->whileShown = [&](const MessageBoxRequest&) { statuses << pmsg()->text(); };
    QTest::mouseClick(btnExe(), Qt::LeftButton);
    // The hook is cleared and the recorded boxes dropped before the next run.
    boxes->whileShown = nullptr;
    boxes->boxes.clear();
    // The final status after the failed run joins the ones seen mid-run.
    statuses << pmsg()->text();
    QCOMPARE(statuses.first(),
             QStringLiteral("Working... key 1 of 2: verifying the management password"));
    for (const QString& status : statuses) {
        // Each status is put back on the label so that it is measured at the label's size.
        pmsg()->setText(status);
        QVERIFY2(shownWhole(*pmsg()), qPrintable(status));
    }
    typeSampleTexts();
    QTest::mouseClick(btnExe(), Qt::LeftButton);
    QVERIFY(boxes->boxes.isEmpty());
    QCOMPARE(pmsg()->text(), QStringLiteral("Keys done: 2. Please plug in the next key."));
    // The journal's values in the window's language, as stored in the journal.
    auto* records = child<QTableWidget>(form.get(), "tblrecords");
    // The newest row shows the result and the check values translated.
    QCOMPARE(records->item(records->rowCount() - 1, 1)->text(), QStringLiteral("produced"));
    QCOMPARE(records->item(records->rowCount() - 1, 2)->text(), QStringLiteral("not checked"));

    keys.push_back(platform->plugKey(3));
    // 33 bytes, one over the limit.
    const std::string tooLong(33, 'x');
    box("edtpseed")->setText(QString::fromStdString(tooLong));
    QTest::mouseClick(btnExe(), Qt::LeftButton);
    QCOMPARE(boxes->takeOnly().text, QStringLiteral("The seed code is longer than 32 bytes."));
    QVERIFY(installTranslations(*qApp, UiLanguage::Chinese));
}

} // namespace lx730::console

QTEST_MAIN(lx730::console::PFormTest)
#include "production_form_test.moc"
