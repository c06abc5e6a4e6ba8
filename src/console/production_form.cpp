/*
 * The single-key production window, with boxes for passwords and codes, four zone editors, a
 * records table, a batch chart, and links for saving and loading profiles and for opening the
 * journal. btnExeClick copies the editors and boxes into parameters and runs run_ on the key
 * thread while running_ is set. Status, step progress, finished keys, focus and errors are each
 * passed to the GUI thread through runOnGuiThread. With auto production checked, an arriving key
 * with the LX730 product ID queues a single produceArrivals, and arrivals during a run queue one
 * more search after the run. Closing during a run waits until the current key is finished.
 */
#include "console/production_form.h"

#include "console/console_settings.h"
#include "console/file_dialog.h"
#include "console/hex_byte_editor.h"
#include "console/journal_form.h"
#include "console/key_text_input.h"
#include "console/key_thread.h"
#include "console/message_box.h"
#include "console/production_chart.h"
#include "console/widgets.h"
#include "device/gbk.h"
#include "monitor/hid_device_controller.h"
#include "production/journal.h"
#include "production/profile.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCheckBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QShowEvent>
#include <QSpinBox>
#include <QTableWidget>

#include <filesystem>
#include <utility>

namespace lx730::console {

using namespace production;

namespace {

// The height also bounds the status label and the width bounds the batch spin box in
// buildBottomRow.
const QSize kClientSize{1240, 666};
constexpr int kEditorLeft = 100;
constexpr int kEditorWidth = 630;
const QString kProfileSuffix = QStringLiteral("dat");

// The label sits 4 px lower than the box so their text lines up, and the box starts 94 px to the
// right of the label. limitToKeyText restricts typing, and keyTextOf relies on that when it calls
// value().
QLineEdit* placeTextBox(QWidget* parent, const char* labelName, const QString& label,
                        const char* name, QPoint at, int width = 250) {
    const QLabel* caption = placeLabel(parent, labelName, label, at.x(), at.y() + 4);
    QLineEdit* edit = placeEdit(parent, name, at.x() + 94, at.y(), width);
    startAfter(edit, caption);
    limitToKeyText(edit);
    return edit;
}

// Positions are in the group box's coordinates: the label is at x 16 and the editor at
// kEditorLeft, 630 px wide inside the 750 px group. The ruler counts one byte per unit.
THexByteEditor* placeZoneEditor(QWidget* parent, const char* labelName, const QString& label,
                                const char* name, int top, int height) {
    placeLabel(parent, labelName, label, 16, top + 4);
    THexByteEditor* editor = placeHexEditor(parent, name, {kEditorLeft, top, kEditorWidth, height},
                                            consoleFont(15), 16, 50, true, EditorSize::Fixed);
    editor->setRulerBytesPerUnit(1);
    return editor;
}

// A link the keyboard reaches too: a flat button drawn as underlined blue text.
QPushButton* placeLinkButton(QWidget* parent, const char* name, const QString& text, int left,
                             int top) {
    auto* link = new QPushButton(text, parent);
    link->setObjectName(QString::fromLatin1(name));
    link->setFlat(true);
    QFont font = link->font();
    font.setUnderline(true);
    link->setFont(font);
    QPalette palette = link->palette();
    palette.setColor(QPalette::ButtonText, Qt::blue);
    link->setPalette(palette);
    link->setCursor(Qt::PointingHandCursor);
    // The button is 6 px wider than its text and moved 3 px left, so the focus frame has room on
    // each side. For an 80 px text, the width is 86. The 3 px lift lines the text up with labels
    // placed at the same top.
    constexpr int kFocusRoom = 6;
    link->setGeometry(left - kFocusRoom / 2, top - 3,
                      link->fontMetrics().horizontalAdvance(text) + kFocusRoom, 20);
    return link;
}

// A password box narrowed to make room for a "显示" box that shows its text, so
// that a typo can be seen before it goes into a whole batch.
QLineEdit* placePasswordBox(QWidget* parent, const char* labelName, const QString& label,
                            const char* name, QPoint at) {
    // At 194 px instead of the default 250, the box leaves 56 px for the check box beside it.
    constexpr int kWidth = 194;
    QLineEdit* edit = placeTextBox(parent, labelName, label, name, at, kWidth);
    edit->setEchoMode(QLineEdit::Password);
    auto* show = new QCheckBox(TPForm::tr("显示"), parent);
    // The check box's name drops the first three characters of the box's name, so "edtpspin"
    // becomes "cbshowpspin". Every name passed here must be at least three characters long.
    show->setObjectName(QStringLiteral("cbshow") + QString::fromLatin1(name + 3));
    show->move(edit->geometry().right() + 6, at.y() + 2);
    show->adjustSize();
    // With edit as the context object, the connection is removed when the box is destroyed.
    QObject::connect(show, &QCheckBox::toggled, edit, [edit](bool shown) {
        edit->setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password);
    });
    return edit;
}

// The array's size N sets how many bytes are copied, starting at offset 0 of the editor.
template <size_t N> Status copyOut(const THexByteEditor& editor, std::array<uint8_t, N>& bytes) {
    return editor.CopyBytesOut(bytes.data(), 0, static_cast<int32_t>(N));
}

std::string keyTextOf(const QLineEdit* edit) {
    // The boxes take only what GBK can hold.
    return toKeyText(edit->text()).value();
}

QString profileFilter() {
    return TPForm::tr("生产设置文件 (*.dat)");
}

// Built from UTF-16, so std::filesystem converts the path to the native encoding and non-Latin
// file names stay whole.
std::filesystem::path pathOf(const QString& fileName) {
    return std::filesystem::path(fileName.toStdU16String());
}

} // namespace

// run_ is given a way to open the journal for writing rather than an open journal, and the
// waitNotice it supplies is passed through to openJournal.
TPForm::TPForm(QWidget* owner)
    : TbaseForm(owner, kClientSize, tr("单锁生产")),
      run_(*this, [](const production::JournalWaitNotice& waitNotice) {
          return openJournal(journalLocation().toStdString(), production::JournalAccess::Write,
                             waitNotice);
      }) {
    setObjectName(QStringLiteral("PForm"));
    buildParameterGroup();
    buildBottomRow();
    HidDeviceController1 = new THidDeviceController(this);
    HidDeviceController1->setObjectName(QStringLiteral("HidDeviceController1"));
    // Every arrival the controller reports goes to HidDeviceController1Arrival, which filters by
    // product ID and the auto box.
    HidDeviceController1->setOnArrival(
        [this](THidDevice& device) { HidDeviceController1Arrival(device); });
    edtpspin->setFocus();
    letCloseThrough(this);
}

TPForm::~TPForm() = default;

void TPForm::buildParameterGroup() {
    auto* group = new QGroupBox(tr("加密锁参数设置"), this);
    group->setObjectName(QStringLiteral("GroupBox1"));
    // The group spans x 10 to 760, so the records table and the chart start at x 770 to its right.
    group->setGeometry(10, 8, 750, 612);

    edtpspin = placePasswordBox(group, "Label1", tr("管理密码："), "edtpspin", {16, 24});
    edtpspin1 = placePasswordBox(group, "Label2", tr("新管理密码："), "edtpspin1", {386, 24});
    edtpseed = placeTextBox(group, "Label3", tr("种子码："), "edtpseed", {16, 54});
    edtpappid = placeTextBox(group, "Label4", tr("加密锁识别码："), "edtpappid", {386, 54});

    // The editors stack with 8 px gaps: HEP covers y 86 to 264, HE2 272 to 400, HE3 408 to 536,
    // and the key 544 to 602, all inside the group's 612 px height.
    HEP = placeZoneEditor(group, "Label5", tr("第一存储区："), "HEP", 86, 178);
    HE2 = placeZoneEditor(group, "Label6", tr("第二存储区："), "HE2", 272, 128);
    HE3 = placeZoneEditor(group, "Label7", tr("第三存储区："), "HE3", 408, 128);
    HE3deskey = placeZoneEditor(group, "Label8", tr("3DES密钥："), "HE3deskey", 544, 58);
}

void TPForm::buildBottomRow() {
    cbauto = new QCheckBox(tr("插锁自动生产"), this);
    cbauto->setObjectName(QStringLiteral("cbauto"));
    cbauto->move(352, 634);
    cbauto->adjustSize();
    // Two lines up to the check box: a translated status is often longer than one.
    pmsg = placeLabel(this, "pmsg", tr("操作信息"), 10, 624);
    // The label runs from x 10 to 8 px before the auto box. Its height reaches 4 px above the
    // bottom of the client area: 666 − 4 − 624 = 38 px.
    pmsg->resize(cbauto->x() - 8 - pmsg->x(), kClientSize.height() - 4 - pmsg->y());
    pmsg->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    pmsg->setAlignment(Qt::AlignCenter);
    pmsg->setWordWrap(true);
    pmsg->setStyleSheet(QStringLiteral("color: blue; font-weight: bold;"));
    btnExe = placeButton(this, "btnExe", tr("单锁生产", "button"), 464, 630, 90, 26);
    tblrecords = placeRecordTable(this, "tblrecords", {770, 14, 460, 396});
    // The table ends at y 410 (14 + 396), and the chart starts 6 px below it.
    batchChart = new TProductionChart(this, {770, 416, 460, 204});
    // Longer translations push the links along the row, under the records.
    rlsave = placeLinkButton(this, "rlsave", tr("保存当前设置"), 580, 636);
    moveAfter(rlsave, btnExe);
    rlload = placeLinkButton(this, "rlload", tr("加载已存设置"), 676, 636);
    moveAfter(rlload, rlsave);
    rljournal = placeLinkButton(this, "rljournal", tr("查看生产记录"), 770, 636);
    moveAfter(rljournal, rlload);
    cbverify = new QCheckBox(tr("写入后校验"), this);
    cbverify->setObjectName(QStringLiteral("cbverify"));
    cbverify->move(880, 634);
    cbverify->adjustSize();
    moveAfter(cbverify, rljournal);
    // The box starts from the saved setting, and each toggle writes it back through
    // setVerifyAfterWriting.
    cbverify->setChecked(verifyAfterWriting());
    QLabel* batchLabel = placeLabel(this, "Label9", tr("批量数量："), 1000, 636);
    moveAfter(batchLabel, cbverify);
    edtbatch = new QSpinBox(this);
    edtbatch->setObjectName(QStringLiteral("edtbatch"));
    // Zero is shown as the special text instead of a number and is passed to the run as a batch
    // size of 0.
    edtbatch->setRange(0, 1000000);
    edtbatch->setSpecialValueText(tr("不限"));
    edtbatch->setGeometry(1075, 631, 90, 24);
    moveAfter(edtbatch, batchLabel);
    // Pushed along by longer translations, the box gives up width it does not need.
    const int room = kClientSize.width() - 4 - edtbatch->x();
    if (room < edtbatch->width())
        edtbatch->resize(std::max(room, edtbatch->sizeHint().width()), edtbatch->height());

    connect(btnExe, &QPushButton::clicked, this, &TPForm::btnExeClick);
    connect(cbauto, &QCheckBox::clicked, this, &TPForm::cbautoClick);
    connect(cbverify, &QCheckBox::toggled, this, &setVerifyAfterWriting);
    connect(rlsave, &QPushButton::clicked, this, &TPForm::rlsaveClick);
    connect(rlload, &QPushButton::clicked, this, &TPForm::rlloadClick);
    connect(rljournal, &QPushButton::clicked, this, &TPForm::rljournalClick);
}

void TPForm::showEvent(QShowEvent* event) {
    // A window restored from the task bar shows again without opening again.
    if (!event->spontaneous())
        FormShow();
    TbaseForm::showEvent(event);
}

// Closing during a run asks first; on yes the key in progress is finished and
// recorded, and the window closes once the run has stopped before the next key.
void TPForm::closeEvent(QCloseEvent* event) {
    if (running_) {
        event->ignore();
        // Once a stop has been accepted, further close attempts during the run ask nothing again.
        if (!closeAfterRun_)
            offerToStop();
        return;
    }
    // Like every window's, the close box waits while another key call runs.
    if (keysBusy() && event->spontaneous()) {
        event->ignore();
        return;
    }
    TbaseForm::closeEvent(event);
}

void TPForm::offerToStop() {
    bool stop = false;
    withInputLetThrough([&] {
        stop = askYesNo(this, tr("正在生产。是否在当前加密锁完成后停止生产并关闭窗口？"),
                        tr("确认"));
    });
    if (stop) {
        // stopAfterKey_ is what stopRequested reports to the run. closeAfterRun_ is read in
        // btnExeClick once the run returns.
        closeAfterRun_ = true;
        stopAfterKey_ = true;
    }
}

bool TPForm::stopRequested() {
    // btnExeClick clears this before each run, so a stop accepted during an earlier run does not
    // end the next one at once.
    return stopAfterKey_;
}

std::array<TPForm::SizedEditor, 4> TPForm::editors() const {
    // The order matches copyEditorsOut. Each size is the byte count of that zone or of the key.
    return {{{HEP, LX730_ZONE0_SIZE},
             {HE2, LX730_ZONE1_SIZE},
             {HE3, LX730_ZONE2_SIZE},
             {HE3deskey, LX730_TDES_KEY_SIZE}}};
}

void TPForm::FormShow() {
    for (const auto& [editor, size] : editors())
        fillForOpening(*editor, std::vector<uint8_t>(static_cast<size_t>(size)));
}

// The zones and the 3DES key of a run or a profile, in run order; the first
// editor's refusal stops the copy.
Status TPForm::copyEditorsOut(production::KeyContents& contents) const {
    Status copied = copyOut(*HEP, contents.zone0);
    if (copied)
        copied = copyOut(*HE2, contents.zone1);
    if (copied)
        copied = copyOut(*HE3, contents.zone2);
    if (copied)
        copied = copyOut(*HE3deskey, contents.tdesKey);
    return copied;
}

void TPForm::btnExeClick() {
    ProductionParameters parameters;
    // succeeded shows an editor's refusal as a failure box, and no run starts.
    if (!succeeded(this, copyEditorsOut(parameters)))
        return;
    // The run receives the boxes' UTF-8 text. The management password is used only here and is
    // never written to a profile by rlsaveClick.
    parameters.managementPassword = edtpspin->text().toStdString();
    parameters.newManagementPassword = edtpspin1->text().toStdString();
    parameters.seedCode = edtpseed->text().toStdString();
    parameters.identificationCode = edtpappid->text().toStdString();
    parameters.verify = cbverify->isChecked();
    parameters.batchSize = edtbatch->value();
    stopAfterKey_ = false;
    {
        // running_ stays true for the whole onKeyThread call and is restored to its earlier value
        // afterwards, also if an exception leaves the block.
        const QScopedValueRollback running(running_, true);
        // The whole run on the key thread; what it shows comes back to this thread.
        onKeyThread([&] { run_.run(parameters); });
    }
    // exchange clears the flag while reading it, so the close below goes through closeEvent with
    // running_ already false and is not deferred again.
    if (std::exchange(closeAfterRun_, false)) {
        close();
        return;
    }
    // Keys that arrived during the run left searchPending_ set. A queued produceArrivals searches
    // once more after this slot returns.
    if (searchPending_)
        QMetaObject::invokeMethod(this, &TPForm::produceArrivals, Qt::QueuedConnection);
}

void TPForm::cbautoClick() {
    // While auto production is on, runs start only from arrivals, not from the button.
    btnExe->setEnabled(!cbauto->isChecked());
}

// The arrivals of one scan start one run, after the scan; those that come in
// while a run or its boxes hold the window start one more search when it ends.
void TPForm::HidDeviceController1Arrival(THidDevice& HidDev) {
    if (!cbauto->isChecked() || HidDev.Attributes().ProductID != LX730_PRODUCT_ID)
        return;
    // The first arrival of a scan sets the flag and queues one call, and later arrivals see it
    // already set. For example, three keys in one scan queue a single produceArrivals.
    if (std::exchange(searchPending_, true) || running_)
        return;
    QMetaObject::invokeMethod(this, &TPForm::produceArrivals, Qt::QueuedConnection);
}

// Every attached key is produced, not only the one that arrived.
void TPForm::produceArrivals() {
    // Cleared before searching, so a key that arrives during the search or the run that follows
    // queues another search.
    searchPending_ = false;
    if (!cbauto->isChecked())
        return;
    whenKeysIdle(this, [this] {
        // A nonzero result from findKeys skips the run. A zero result produces every attached key
        // through the same path as the button.
        if (onKeyThread([this] { return run_.findKeys(); }) != 0)
            return;
        btnExeClick();
    });
}

void TPForm::rlsaveClick() {
    const QString fileName = chooseSaveFile(this, profileFilter(), kProfileSuffix);
    if (fileName.isEmpty())
        return;
    // An editor's refusal ends the save before anything is asked or written.
    ProfileFields fields;
    if (!succeeded(this, copyEditorsOut(fields)))
        return;
    // Stored as key text, unlike the UTF-8 text that btnExeClick gives the run.
    fields.newManagementPassword = keyTextOf(edtpspin1);
    fields.seedCode = keyTextOf(edtpseed);
    fields.identificationCode = keyTextOf(edtpappid);
    if (QFileInfo::exists(fileName) && !askYesNo(this, tr("文件已存在，是否要覆盖？"), tr("确认")))
        return;
    // The file is written with profileKey, and a failure is shown with a full stop added.
    showIfFailed(this, saveProfile(pathOf(fileName), fields, profileKey().toStdString()));
}

void TPForm::rlloadClick() {
    const QString fileName = chooseOpenFile(this, profileFilter());
    if (fileName.isEmpty())
        return;
    const LoadedProfile loaded = loadProfile(pathOf(fileName), profileKey().toStdString());
    // Only Complete and BadLine profiles fill the controls. If a field does not fit, the bad-line
    // message is shown instead of the usual load message.
    if (loaded.status == LoadedProfile::Status::Complete ||
        loaded.status == LoadedProfile::Status::BadLine) {
        if (!fillControls(loaded))
            return showLoadMessage(badLineMessage());
    }
    // Other statuses skip the controls and show only the message that loadMessage gives, if any.
    if (const auto said = loadMessage(loaded, QFileInfo(fileName).fileName().toStdString()))
        showLoadMessage(*said);
}

void TPForm::showLoadMessage(const production::ProfileLoadMessage& said) {
    // With no source, the argument is shown as it stands. Otherwise the source is translated in
    // the production text context and %1 is filled with the argument.
    const QString text =
        said.source == nullptr
            ? QString::fromStdString(said.argument)
            : QCoreApplication::translate(production::kProductionTextContext, said.source)
                  .arg(QString::fromStdString(said.argument));
    // Plain falls through to a box with the application title and no icon.
    switch (said.box) {
    case production::ProfileLoadMessage::Box::Failure:
        return showFailure(this, text);
    case production::ProfileLoadMessage::Box::Error:
        return console::showError(this, text);
    case production::ProfileLoadMessage::Box::Plain:
        break;
    }
    showMessage({this, text, applicationTitle(), console::MessageIcon::NoIcon});
}

// The decoded fields in file order, up to the first that does not fit its
// control. A text longer than a box's limit goes in all the same: the limit is
// for typing.
bool TPForm::fillControls(const LoadedProfile& loaded) {
    // kProfileFieldLines[i] names the field for the i-th decoded line. Fields already filled stay
    // filled when a later one fails.
    for (size_t i = 0; i < loaded.fields.size(); ++i)
        if (!fillControl(production::kProfileFieldLines[i], loaded.fields[i]))
            return false;
    return true;
}

bool TPForm::fillControl(production::ProfileField field, const std::vector<uint8_t>& bytes) {
    // Text fields are decoded from GBK. A field that fails to decode leaves its box unchanged and
    // returns false.
    if (QLineEdit* box = textBoxOf(field)) {
        const auto text =
            gbkToUtf8(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        if (text)
            box->setText(QString::fromStdString(*text));
        return text.has_value();
    }
    THexByteEditor* editor = editorOf(field);
    // All the bytes are copied in starting at offset 0. The editor's refusal returns false before
    // any repaint.
    if (!editor->CopyBytesIn(bytes.data(), 0, static_cast<int32_t>(bytes.size())))
        return false;
    editor->Repaint();
    return true;
}

QLineEdit* TPForm::textBoxOf(production::ProfileField field) const {
    // Returning null for the zone and key fields tells fillControl to use an editor instead.
    switch (field) {
    case production::ProfileField::NewManagementPassword:
        return edtpspin1;
    case production::ProfileField::SeedCode:
        return edtpseed;
    case production::ProfileField::IdentificationCode:
        return edtpappid;
    default:
        return nullptr;
    }
}

THexByteEditor* TPForm::editorOf(production::ProfileField field) const {
    switch (field) {
    case production::ProfileField::Zone0:
        return HEP;
    case production::ProfileField::Zone1:
        return HE2;
    case production::ProfileField::Zone2:
        return HE3;
    case production::ProfileField::TdesKey:
        return HE3deskey;
    default:
        return nullptr;
    }
}

void TPForm::showError(const production::RunText& text) {
    // The message is shown from the GUI thread, so a run on the key thread can report errors.
    runOnGuiThread([&] { console::showError(this, QString::fromStdString(text.shown)); });
}

void TPForm::focus(ProductionField field) {
    runOnGuiThread([&] { focusField(field); });
}

void TPForm::focusField(ProductionField field) {
    switch (field) {
    case ProductionField::ManagementPassword:
        return edtpspin->setFocus();
    case ProductionField::NewManagementPassword:
        return edtpspin1->setFocus();
    case ProductionField::SeedCode:
        return edtpseed->setFocus();
    case ProductionField::IdentificationCode:
        return edtpappid->setFocus();
    }
}

void TPForm::setBusy(bool busy) {
    runOnGuiThread([this, busy] {
        // busyCursor_ holds an object only while the form is busy: it is created when busy becomes
        // true and destroyed when it becomes false.
        if (busy)
            busyCursor_.emplace();
        else
            busyCursor_.reset();
    });
}

// Painted before the run goes on.
void TPForm::setStatus(const std::string& text) {
    runOnGuiThread([&] {
        pmsg->setText(QString::fromStdString(text));
        // repaint paints at once instead of waiting for the event loop, which is still held while
        // the run goes on.
        pmsg->repaint();
        repaint();
    });
}

void TPForm::stepStarting(int32_t keyIndex, int32_t keyCount, int step) {
    // QT_TR_NOOP only marks the names for lupdate, and tr translates them when shown. step indexes
    // the table, from 0 through kReadBackStage. keyIndex counts from 0, so key 0 of 5 reads as
    // 1/5.
    static const char* const kStepNames[production::kReadBackStage + 1] = {
        QT_TR_NOOP("验证管理密码"), QT_TR_NOOP("修改管理密码"), QT_TR_NOOP("写入登录密码"),
        QT_TR_NOOP("修改识别码"),   QT_TR_NOOP("写第一存储区"), QT_TR_NOOP("写第二存储区"),
        QT_TR_NOOP("写第三存储区"), QT_TR_NOOP("写入3DES密钥"), QT_TR_NOOP("校验写入的数据")};
    const QString progress =
        tr("处理中...第%1/%2只锁：%3").arg(keyIndex + 1).arg(keyCount).arg(tr(kStepNames[step]));
    runOnGuiThread([&] { pmsg->setText(progress); });
}

// The run's texts, collected under its context by lupdate. Translating is
// thread-safe: the run may call from the key thread.
std::string TPForm::translated(const char* source) const {
    return QCoreApplication::translate("lx730::production", source).toStdString();
}

void TPForm::keyDone(const KeyTally& tally, const JournalRecord& record) {
    runOnGuiThread([&] {
        // showRecord returns the row it wrote, and the table scrolls to that row's first cell.
        tblrecords->scrollToItem(tblrecords->item(showRecord(*tblrecords, record), 0));
    });
    // When the tally is complete, the whole window is repainted once more after the record is
    // shown.
    if (tally.complete())
        runOnGuiThread([this] { repaint(); });
    // After every key, the chart redraws for that key's batch, which also starts its journal
    // watch.
    runOnGuiThread([&] { batchChart->showBatch(record.batch); });
}

void TPForm::rljournalClick() {
    // The journal window is modal and lives on the stack, so it is destroyed when exec returns.
    TJournalForm journal(this);
    journal.exec();
}

void showProductionWindow(QWidget* owner) {
    // Modal: the call returns only after the window closes, and the form is destroyed on return.
    TPForm form(owner);
    form.exec();
}

} // namespace lx730::console
