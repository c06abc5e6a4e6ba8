// The hex byte editor widget: keys and clicks reach its model, Tab, F6 and
// Escape are handled as the console needs, and it paints at each setting.
#include "console/widgets.h"
#include "hex_editor_test.h"
#include "support/console_test.h"

#include <QClipboard>
#include <QDialog>
#include <QGuiApplication>
#include <QImage>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>

#include <memory>
#include <vector>

using namespace lx730::console;
using lx730::console::testing::contents;

namespace {

std::vector<uint8_t> zeros(size_t count) {
    return std::vector<uint8_t>(count);
}

// Counts pixels exactly equal to colour, scanning every row and column.
int pixelsOf(const QImage& image, QColor colour) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += image.pixelColor(x, y) == colour ? 1 : 0;
    return count;
}

// Background of bytes marked as changed; a freshly filled editor shows none of it.
const QColor kChangedBackground(255, 255, 168);

} // namespace

// Each slot gets a new dialog holding one editor with 64 zero bytes and the keyboard focus; the
// editor belongs to the dialog, so resetting window frees it.
class HexByteEditorTest : public QObject {
    Q_OBJECT

  private:
    std::unique_ptr<QDialog> window;
    THexByteEditor* editor = nullptr;
    // No box may wait for a click: the editor says what a paste left out.
    std::unique_ptr<lx730::console::testing::MessageBoxRecorder> boxes;

    const HexEditModel& model() const { return editor->model(); }

  private slots:
    void init() {
        // The recorder is made before any editor exists, so no box can block a test waiting for a
        // click.
        boxes = std::make_unique<lx730::console::testing::MessageBoxRecorder>();
        window = std::make_unique<QDialog>();
        window->resize(700, 260);
        // Free size lets insert and delete change the length; 16 bytes per row and 50 for the
        // gutter match the storage zone row of paintsAtEachSetting.
        editor = placeHexEditor(window.get(), "HE", {13, 23, 630, 196}, consoleFont(15), 16, 50,
                                true, EditorSize::Free);
        fillForOpening(*editor, zeros(64));
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        editor->setFocus();
        // Key clicks go to the focus widget, so every test below depends on this.
        QVERIFY(editor->hasFocus());
    }

    void cleanup() {
        window.reset();
        boxes.reset();
    }

    void typedDigitsOverwriteTheByteUnderTheCaret() {
        QTest::keyClicks(editor, QStringLiteral("A5"));
        std::vector<uint8_t> expected = zeros(64);
        expected[0] = 0xA5;
        QCOMPARE(contents(*editor), expected);
        QVERIFY(model().isMarked(0));
        // Two digits fill both nibbles of byte 0, mark it changed, and move the caret to byte 1.
        QCOMPARE(model().caretOffset(), 1);
        QTest::keyClicks(editor, QStringLiteral("x0"));
        // The x is not a hex digit and is ignored; the 0 fills the high nibble, leaving the caret
        // on the low nibble of byte 1.
        QCOMPARE(model().caretOffset(), 1);
        QCOMPARE(model().caretNibble(), Nibble::Low);
    }

    void f6SwitchesAreas() {
        QTest::keyClick(editor, Qt::Key_F6);
        QCOMPARE(model().caretArea(), CaretArea::Character);
        lx730::console::testing::typeText(editor, QStringLiteral("Hi€中"));
        QCOMPARE(contents(*editor).at(0), uint8_t{'H'});
        QCOMPARE(contents(*editor).at(1), uint8_t{'i'});
        // The euro sign becomes the single byte 0x80; the last character writes no byte, so the
        // caret is at 3.
        QCOMPARE(contents(*editor).at(2), uint8_t{0x80});
        QTest::keyClick(editor, Qt::Key_F6);
        QCOMPARE(model().caretArea(), CaretArea::Hex);
        QCOMPARE(model().caretOffset(), 3);
    }

    // Tab, Shift+Tab and Ctrl+Tab pass the focus on and leave the caret's area.
    void tabLeavesTheEditor_data() {
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::newRow("Tab") << Qt::KeyboardModifiers{};
        QTest::newRow("Shift+Tab") << Qt::KeyboardModifiers{Qt::ShiftModifier};
        QTest::newRow("Ctrl+Tab") << Qt::KeyboardModifiers{Qt::ControlModifier};
    }

    void tabLeavesTheEditor() {
        QFETCH(Qt::KeyboardModifiers, modifiers);
        // A line edit below the editor gives Tab somewhere to move the focus; the dialog owns and
        // frees it.
        auto* next = new QLineEdit(window.get());
        next->move(13, 225);
        next->show();
        QTest::keyClick(editor, Qt::Key_Tab, modifiers);
        // In every row the caret stays in the hex area, so Tab is not taken as an area switch.
        QCOMPARE(model().caretArea(), CaretArea::Hex);
        if (modifiers == Qt::ControlModifier) // not a focus key in a dialog: only not taken
            return;
        QTRY_VERIFY(next->hasFocus());
    }

    void insertSwitchesModeAndTheCaretFromBlockToBar() {
        const int blockWidth = editor->caretRect().width();
        QVERIFY(blockWidth > 2);
        QCOMPARE(editor->modeIndicator(), QString());
        QTest::keyClicks(editor, QStringLiteral("5"));
        QTest::keyClick(editor, Qt::Key_Insert);
        QVERIFY(model().insertMode());
        QCOMPARE(editor->modeIndicator(), QStringLiteral("插入"));
        QVERIFY(model().isMarked(0)); // the marks stay
        // Insert mode draws the caret as a 2-pixel bar; the block is wider, as checked above.
        QCOMPARE(editor->caretRect().width(), 2);
        editor->SetCaretOffset(0);
        QTest::keyClicks(editor, QStringLiteral("7"));
        // In insert mode the typed digit adds a byte at offset 0, 64 becoming 65, with 7 in its
        // high nibble.
        QCOMPARE(editor->DataSize(), 65);
        QCOMPARE(contents(*editor).at(0), uint8_t{0x70});
        // Shift+Insert leaves the mode as it is; only plain Insert toggles it back.
        QTest::keyClick(editor, Qt::Key_Insert, Qt::ShiftModifier);
        QVERIFY(model().insertMode());
        QTest::keyClick(editor, Qt::Key_Insert);
        QVERIFY(!model().insertMode());
        QCOMPARE(editor->caretRect().width(), blockWidth);
    }

    // A zone's or a key's editor keeps its size and says why.
    void fixedSizeEditorRefusesInsertAndDelete_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::newRow("Insert") << int{Qt::Key_Insert} << Qt::KeyboardModifiers{};
        QTest::newRow("Ctrl+Delete")
            << int{Qt::Key_Delete} << Qt::KeyboardModifiers{Qt::ControlModifier};
        QTest::newRow("Ctrl+X") << int{Qt::Key_X} << Qt::KeyboardModifiers{Qt::ControlModifier};
    }

    void fixedSizeEditorRefusesInsertAndDelete() {
        QFETCH(int, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        editor->setNoSizeChange(true);
        QTest::keyClick(editor, static_cast<Qt::Key>(key), modifiers);
        // Each refused key shows exactly one box.
        QCOMPARE(boxes->takeOnly().text,
                 QStringLiteral("这些数据的大小是固定的，不能插入或删除字节。"));
        QVERIFY(!model().insertMode());
        QCOMPARE(editor->DataSize(), 64);
        QTest::keyClicks(editor, QStringLiteral("77"));
        // Typing still overwrites, so the size stays 64.
        QCOMPARE(editor->DataSize(), 64);
    }

    // A paste that leaves something out says what and why.
    void pasteSaysWhatItLeftOut_data() {
        QTest::addColumn<QString>("clipboard");
        QTest::addColumn<bool>("characterArea");
        QTest::addColumn<QString>("said");
        QTest::newRow("all of it") << "11 22" << false << QString();
        QTest::newRow("past the end")
            << "11 22 33" << false
            << QStringLiteral("只粘贴了3个字节中的2个：粘贴到数据末尾为止。");
        QTest::newRow("not hex") << "11 2x" << false
                                 << QStringLiteral("剪贴板中不是成对的十六进制数字，没有粘贴。");
        QTest::newRow("characters without a byte")
            << "a中" << true << QStringLiteral("1个字符没有单字节编码，没有粘贴。");
        QTest::newRow("nothing") << "" << false << QStringLiteral("剪贴板中没有可粘贴的内容。");
    }

    void pasteSaysWhatItLeftOut() {
        QFETCH(QString, clipboard);
        QFETCH(bool, characterArea);
        QFETCH(QString, said);
        QGuiApplication::clipboard()->setText(clipboard);
        editor->SetCaretOffset(62);
        if (characterArea)
            QTest::keyClick(editor, Qt::Key_F6);
        QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
        // A paste overwrites rather than inserts, so the size stays 64 in every row.
        QCOMPARE(editor->DataSize(), 64);
        if (said.isEmpty())
            QVERIFY(boxes->boxes.isEmpty());
        else
            QCOMPARE(boxes->takeOnly().text, said);
    }

    void selectAllAndCutInAFreeSizeEditor() {
        QTest::keyClicks(editor, QStringLiteral("1A"));
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        // A range is a start and a count, here all 64 bytes.
        QCOMPARE(model().selection(), (ByteRange{0, 64}));
        QTest::keyClick(editor, Qt::Key_X, Qt::ControlModifier);
        // A free-size editor can be cut down to no bytes at all.
        QCOMPARE(editor->DataSize(), 0);
        QVERIFY(QGuiApplication::clipboard()->text().startsWith(QStringLiteral("1A 00")));
    }

    // The context menu then acts where the user pointed, unless on the selection.
    void rightPressMovesTheCaretOffTheSelection() {
        editor->SetCaretOffset(21);
        const QRect cell21 = editor->caretRect();
        editor->SetCaretOffset(2);
        const QRect cell2 = editor->caretRect();
        // Two Shift+Right presses select offsets 2 and 3, that is ByteRange{2, 2}.
        QTest::keyClick(editor, Qt::Key_Right, Qt::ShiftModifier);
        QTest::keyClick(editor, Qt::Key_Right, Qt::ShiftModifier);
        QTest::mousePress(editor->viewport(), Qt::RightButton, {}, cell2.center());
        // A right press inside the selection keeps it; one outside moves the caret and drops it.
        QCOMPARE(model().selection(), (ByteRange{2, 2}));
        QTest::mousePress(editor->viewport(), Qt::RightButton, {}, cell21.center());
        QCOMPARE(model().caretOffset(), 21);
        QCOMPARE(model().selection(), std::nullopt);
    }

    void onlyCtrlDeleteRemovesInOverwriteMode() {
        // A plain Delete in overwrite mode removes nothing; Ctrl+Delete removes the byte under the
        // caret.
        QTest::keyClick(editor, Qt::Key_Delete);
        QCOMPARE(editor->DataSize(), 64);
        QTest::keyClick(editor, Qt::Key_Delete, Qt::ControlModifier);
        QCOMPARE(editor->DataSize(), 63);
    }

    void escapeReachesTheWindow() {
        QTest::keyClick(editor, Qt::Key_Escape);
        // The editor passes Escape on, and the dialog closes and hides.
        QVERIFY(!window->isVisible());
    }

    void clickPutsTheCaretOnTheCellUnderTheMouse() {
        editor->SetCaretOffset(21);
        QTest::keyClick(editor, Qt::Key_F6);
        const QRect characterCell = editor->caretRect();
        editor->SetCaretOffset(5);
        QTest::keyClick(editor, Qt::Key_F6);
        // One digit moves the caret onto the low nibble of byte 5, so its rectangle is the low
        // nibble's cell.
        QTest::keyClicks(editor, QStringLiteral("1"));
        const QRect lowNibble = editor->caretRect();
        editor->SetCaretOffset(0);

        QTest::mouseClick(editor->viewport(), Qt::LeftButton, {}, characterCell.center());
        QCOMPARE(model().caretOffset(), 21);
        QCOMPARE(model().caretArea(), CaretArea::Character);
        QTest::mouseClick(editor->viewport(), Qt::LeftButton, {}, lowNibble.center());
        QCOMPARE(model().caretOffset(), 5);
        QCOMPARE(model().caretArea(), CaretArea::Hex);
        QCOMPARE(model().caretNibble(), Nibble::Low);
        QTest::mouseClick(editor->viewport(), Qt::LeftButton, Qt::ShiftModifier,
                          characterCell.center());
        // Shift+click extends from offset 5 to 21 inclusive, a count of 17.
        QCOMPARE(model().selection(), (ByteRange{5, 17}));
    }

    // Shift+arrows select; Ctrl+C copies the selection as hex, Ctrl+V in the
    // character area pastes text as bytes.
    void selectionCopiesAndPastesThroughTheClipboard() {
        QTest::keyClicks(editor, QStringLiteral("1A2B"));
        editor->SetCaretOffset(0);
        QTest::keyClick(editor, Qt::Key_Right, Qt::ShiftModifier);
        QTest::keyClick(editor, Qt::Key_C, Qt::ControlModifier);
        // One selected byte copies as two hex digits; two bytes are separated by a space.
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("1A"));
        QTest::keyClick(editor, Qt::Key_Right, Qt::ShiftModifier);
        QTest::keyClick(editor, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("1A 2B"));

        QGuiApplication::clipboard()->setText(QStringLiteral("Hi"));
        editor->SetCaretOffset(62);
        QTest::keyClick(editor, Qt::Key_F6);
        QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
        // The two characters overwrite bytes 62 and 63, so the size stays 64.
        QCOMPARE(editor->DataSize(), 64);
        QCOMPARE(model().byteAt(62), uint8_t{'H'});
        QCOMPARE(model().byteAt(63), uint8_t{'i'});
    }

    void movingTheCaretScrollsItIntoView() {
        fillForOpening(*editor, zeros(1024));
        QCOMPARE(editor->verticalScrollBar()->value(), 0);
        // Ctrl+End goes to the last byte, 1023, and scrolls to the bottom; Ctrl+Home scrolls back
        // to the top.
        QTest::keyClick(editor, Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(model().caretOffset(), 1023);
        QVERIFY(editor->verticalScrollBar()->value() > 0);
        QCOMPARE(editor->verticalScrollBar()->value(), editor->verticalScrollBar()->maximum());
        QTest::keyClick(editor, Qt::Key_Home, Qt::ControlModifier);
        QCOMPARE(editor->verticalScrollBar()->value(), 0);
    }

    void paintsAtEachSetting_data() {
        QTest::addColumn<QFont>("font");
        QTest::addColumn<int>("bytesPerRow");
        QTest::addColumn<int>("gutterWidth");
        QTest::addColumn<bool>("showRuler");
        QTest::addColumn<bool>("focusFrame");
        QTest::addColumn<bool>("gridLines");
        QTest::addColumn<bool>("insertMode");
        QFont courier(QStringLiteral("Courier New"));
        courier.setPixelSize(15);
        QTest::newRow("storage zone")
            << consoleFont(15) << 16 << 50 << true << true << false << false;
        QTest::newRow("3DES data") << courier << 8 << 70 << true << true << false << false;
        QTest::newRow("3DES IV") << courier << 8 << 70 << false << true << false << false;
        // A gutter width of -1 lets the editor size the gutter to its text.
        QTest::newRow("gutter sized to text")
            << courier << 8 << -1 << true << true << false << false;
        QTest::newRow("frame and grid") << courier << 16 << 50 << true << false << true << false;
        QTest::newRow("insert mode")
            << consoleFont(15) << 16 << 50 << true << true << false << true;
    }

    void paintsAtEachSetting() {
        QFETCH(QFont, font);
        QFETCH(int, bytesPerRow);
        QFETCH(int, gutterWidth);
        QFETCH(bool, showRuler);
        QFETCH(bool, focusFrame);
        QFETCH(bool, gridLines);
        QFETCH(bool, insertMode);
        editor->setFont(font);
        editor->setBytesPerRow(bytesPerRow);
        editor->setGutterWidth(gutterWidth);
        editor->setShowRuler(showRuler);
        editor->setFocusFrame(focusFrame);
        editor->setDrawGridLines(gridLines);
        // Refilling after the settings clears every mark, so no changed background can be painted
        // yet.
        fillForOpening(*editor, zeros(1024));
        QCOMPARE(pixelsOf(editor->grab().toImage(), kChangedBackground), 0);

        // Two digits mark byte 0 changed, and Shift+Down selects from there, so both colours must
        // show.
        QTest::keyClicks(editor, QStringLiteral("FF"));
        QTest::keyClick(editor, Qt::Key_Down, Qt::ShiftModifier);
        // Grabbed before any mode change, for comparing the top right corner later.
        const QImage overwriting = editor->grab().toImage();
        if (insertMode)
            QTest::keyClick(editor, Qt::Key_Insert);
        const QImage image = editor->grab().toImage();
        QVERIFY(!image.isNull());
        // The marks stay in insert mode, which a tag in the top right corner shows.
        QVERIFY(pixelsOf(image, kChangedBackground) > 0);
        QVERIFY(pixelsOf(image, editor->palette().color(QPalette::Highlight)) > 0);
        const QRect viewport = editor->viewport()->geometry();
        const QRect corner(viewport.right() - 40, viewport.top(), 40, 16);
        // Only when insert mode is on does the corner differ, showing the mode tag.
        QCOMPARE(image.copy(corner) != overwriting.copy(corner), insertMode);
    }
};

QTEST_MAIN(HexByteEditorTest)
#include "hex_byte_editor_test.moc"
