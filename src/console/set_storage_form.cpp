/*
 * Dialog that reads and writes the key's three storage zones, with one hex editor for each zone.
 * The constructor builds each zone's group, buttons and editor from a table. It pairs every editor
 * with its entry in kZones, whose size and read and write calls drive all transfers. Each show
 * event not caused by the window system refills the editors for a fresh opening. Each button
 * forwards to readZone or writeZone, which move the whole zone from offset 0 between the key and
 * the editor.
 */
#include "console/set_storage_form.h"

#include "console/console_state.h"
#include "console/hex_byte_editor.h"
#include "console/key_dialog_flow.h"
#include "console/message_box.h"
#include "console/widgets.h"

#include <QGroupBox>
#include <QPushButton>
#include <QShowEvent>

#include <vector>

namespace lx730::console {

namespace {

// One layout row per zone: the names, places and handlers used to build its group box, its two
// buttons and its editor.
struct ZonePlace {
    const char* group;
    QString caption;
    QRect groupPlace;
    const char* readButton;
    QPoint readAt;
    const char* writeButton;
    QPoint writeAt;
    const char* editor;
    QRect editorPlace;
    void (TSetstorageForm::*onRead)();
    void (TSetstorageForm::*onWrite)();
};

} // namespace

TSetstorageForm::TSetstorageForm(QWidget* owner, ConsoleState& state)
    : TbaseForm(owner, QSize(757, 663), tr("存储区读写")), key_(state.currentKey()) {
    setObjectName(QStringLiteral("SetstorageForm"));
    const ZonePlace places[] = {
        {"GroupBox7",
         tr("第一存储区(1024字节)"),
         {10, 9, 736, 233},
         "btnRead",
         {649, 22},
         "btnWrite",
         {649, 54},
         "HE",
         {13, 23, 630, 196},
         &TSetstorageForm::btnReadClick,
         &TSetstorageForm::btnWriteClick},
        {"GroupBox1",
         tr("第二存储区(512字节)"),
         {10, 251, 736, 180},
         "btnRead2",
         {650, 21},
         "btnWrite2",
         {650, 53},
         "HE2",
         {13, 21, 630, 144},
         &TSetstorageForm::btnRead2Click,
         &TSetstorageForm::btnWrite2Click},
        {"GroupBox2",
         tr("第三存储区(512字节)"),
         {10, 440, 736, 180},
         "btnRead3",
         {649, 21},
         "btnWrite3",
         {650, 53},
         "HE3",
         {13, 20, 630, 146},
         &TSetstorageForm::btnRead3Click,
         &TSetstorageForm::btnWrite3Click},
    };
    for (size_t i = 0; i < std::size(places); ++i) {
        const ZonePlace& place = places[i];
        auto* group = new QGroupBox(place.caption, this);
        group->setObjectName(QString::fromLatin1(place.group));
        group->setGeometry(place.groupPlace);
        auto* read = placeButton(group, place.readButton, tr("读取数据"), place.readAt.x(),
                                 place.readAt.y());
        auto* write = placeButton(group, place.writeButton, tr("写入数据"), place.writeAt.x(),
                                  place.writeAt.y());
        THexByteEditor* editor = placeHexEditor(group, place.editor, place.editorPlace,
                                                consoleFont(15), 16, 50, true, EditorSize::Fixed);
        editor->setRulerBytesPerUnit(1);
        // Index i ties this editor to kZones[i], and the click handlers for row i address
        // zones_[i], so the order of rows matters.
        zones_[i] = {editor, kZones[i]};
        connect(read, &QPushButton::clicked, this, place.onRead);
        connect(write, &QPushButton::clicked, this, place.onWrite);
    }
    auto* btnclose = placeButton(this, "btnclose", tr("关  闭"), 662, 630);
    connect(btnclose, &QPushButton::clicked, this, &QDialog::reject);
}

void TSetstorageForm::showEvent(QShowEvent* event) {
    // A window restored from the task bar shows again without opening again.
    if (!event->spontaneous())
        FormShow();
    TbaseForm::showEvent(event);
}

void TSetstorageForm::FormShow() {
    // Each editor is handed a zero-filled buffer of its zone's size, so its length matches what
    // readZone and writeZone copy.
    for (const Zone& zone : zones_)
        fillForOpening(*zone.editor, std::vector<uint8_t>(static_cast<size_t>(zone.access.size)));
}

// Each of the six click handlers does nothing but pick its zone by index.
void TSetstorageForm::btnReadClick() {
    readZone(zones_[0]);
}
void TSetstorageForm::btnRead2Click() {
    readZone(zones_[1]);
}
void TSetstorageForm::btnRead3Click() {
    readZone(zones_[2]);
}
void TSetstorageForm::btnWriteClick() {
    writeZone(zones_[0]);
}
void TSetstorageForm::btnWrite2Click() {
    writeZone(zones_[1]);
}
void TSetstorageForm::btnWrite3Click() {
    writeZone(zones_[2]);
}

void TSetstorageForm::readZone(const Zone& zone) {
    // The buffer covers the whole zone, and the read always starts at offset 0.
    std::vector<uint8_t> bytes(static_cast<size_t>(zone.access.size));
    if (!keyCallSucceeded(
            *this, [&] { return zone.access.read(key_, 0, zone.access.size, bytes.data()); },
            tr("读取失败，错误码：")))
        return;
    // Refused when the user has shortened the editor; the zone read is then dropped.
    if (!succeeded(this, zone.editor->CopyBytesIn(bytes.data(), 0, zone.access.size)))
        return;
    // The caret goes back to the start and the editor repaints, so the new bytes show before the
    // success message.
    zone.editor->SetCaretOffset(0);
    zone.editor->Repaint();
    showSuccess(this, tr("读取成功！"));
}

void TSetstorageForm::writeZone(const Zone& zone) {
    std::vector<uint8_t> bytes(static_cast<size_t>(zone.access.size));
    // The editor's bytes are copied out first; if that is refused, nothing is written to the key.
    if (!succeeded(this, zone.editor->CopyBytesOut(bytes.data(), 0, zone.access.size)))
        return;
    if (!keyCallSucceeded(
            *this, [&] { return zone.access.write(key_, 0, zone.access.size, bytes.data()); },
            tr("写入失败，错误码：")))
        return;
    showSuccess(this, tr("写入成功！"));
}

} // namespace lx730::console
