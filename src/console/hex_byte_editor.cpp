/*
 * Hex editor widget over a byte model held in model_. The model keeps the bytes, caret, selection
 * and edit rules. The widget turns keys, mouse clicks and the clipboard into model calls and
 * paints the result. The pixel layout is recomputed from the font, scroll bars and viewport each
 * time it is needed, never stored, so geometry follows font and scroll changes. The vertical
 * scroll bar counts rows and the horizontal one counts pixels. Setters and edits that may alter
 * rows or widths end in contentChanged, which resets the scroll ranges and schedules a repaint.
 */
#include "console/hex_byte_editor.h"

#include "console/message_box.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

namespace lx730::console {

namespace {

// Offset format handed to every editor that placeHexEditor builds; the model interprets it for the
// gutter.
constexpr char kConsoleOffsetFormat[] = "-!10:0x|";
// In insert mode, the caret is a bar this many pixels wide instead of a frame around the cell.
constexpr int kInsertCaretWidth = 2;

QString hexText(uint8_t byte) {
    // Two uppercase hex digits, so 10 becomes "0A".
    return QString::asprintf("%02X", byte);
}

QString characterText(uint8_t byte) {
    // The model maps the byte to one code point, which becomes a one-character string.
    const char32_t character = HexEditModel::displayCharacter(byte);
    return QString::fromUcs4(&character, 1);
}

Qt::KeyboardModifiers editingModifiers(const QKeyEvent& event) {
    // Other modifiers, such as keypad, are masked off, so a keypad Insert still counts as a plain
    // Insert.
    return event.modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
}

} // namespace

// Pixel positions of the cells; x in viewport coordinates after horizontal scrolling.
struct THexByteEditor::Layout {
    // Width of the widest character measured in layout(); every hex digit and character cell is a
    // multiple of it.
    int cellWidth = 0;
    int rowHeight = 0;
    int gutterWidth = 0;
    int rulerHeight = 0;
    int bytesPerRow = 0;
    // Bytes per group; one empty cell separates neighbouring groups in the hex area.
    int bytesPerColumn = 0;
    int scrollX = 0;
    // Top visible row, taken from the vertical scroll bar.
    int32_t firstRow = 0;
    int visibleRows = 0;
    QSize viewport;

    // Half a cell of padding follows the gutter.
    int hexLeft() const { return gutterWidth + cellWidth / 2; }
    int hexAreaWidth() const {
        // For 8 bytes per row in groups of 1, this is 2·8 + 7 = 23 cells; in groups of 4, it is 16
        // + 1 = 17 cells.
        return cellWidth * (2 * bytesPerRow + (bytesPerRow - 1) / bytesPerColumn);
    }
    // Two cells separate the hex area from the character area.
    int characterLeft() const { return hexLeft() + hexAreaWidth() + 2 * cellWidth; }
    int contentWidth() const { return characterLeft() + cellWidth * bytesPerRow + cellWidth / 2; }
    // One character width separates the groups of bytesPerColumn bytes.
    int hexX(int column) const {
        // For column 5 with groups of 1, the cell starts 2·5 + 5 = 15 cells after hexLeft.
        return hexLeft() + cellWidth * (2 * column + column / bytesPerColumn) - scrollX;
    }
    int characterX(int column) const { return characterLeft() + cellWidth * column - scrollX; }
    // Rows above firstRow get y values above the ruler, and the clip in paintEvent hides them.
    int rowY(int32_t row) const { return rulerHeight + (row - firstRow) * rowHeight; }
    int columnOf(int32_t offset) const { return offset % bytesPerRow; }
    int32_t rowOf(int32_t offset) const { return offset / bytesPerRow; }
    QRect hexCell(int32_t offset) const {
        return {hexX(columnOf(offset)), rowY(rowOf(offset)), 2 * cellWidth, rowHeight};
    }
    QRect characterCell(int32_t offset) const {
        return {characterX(columnOf(offset)), rowY(rowOf(offset)), cellWidth, rowHeight};
    }
    // Everything right of the gutter and below the ruler; bytes are drawn and clicked only here.
    QRect dataArea() const {
        return {gutterWidth, rulerHeight, viewport.width() - gutterWidth,
                viewport.height() - rulerHeight};
    }
};

// Built from the widget palette at each paint, so palette changes show at the next paint. Changed
// bytes and the caret use fixed colours.
struct THexByteEditor::Colors {
    QColor background;
    QColor activeFieldBackground;
    QColor changedBackground;
    QColor changedText;
    QColor cursorFrame;
    QColor nonFocusCursorFrame;
    QColor oddColumn;
    QColor evenColumn;
    QColor offset;
    QColor offsetBackground;
    QColor currentOffset;
    QColor currentOffsetBackground;
    QColor grid;
    QColor selection;
    QColor selectedText;
    QColor focusFrame;

    explicit Colors(const QPalette& palette)
        : background(palette.color(QPalette::Base)),
          activeFieldBackground(palette.color(QPalette::Base)), changedBackground(255, 255, 168),
          changedText(128, 0, 0), cursorFrame(0, 0, 128), nonFocusCursorFrame(0, 255, 255),
          oddColumn(0, 0, 255), evenColumn(0, 0, 128), offset(Qt::black),
          offsetBackground(palette.color(QPalette::Button)),
          currentOffset(palette.color(QPalette::Light)),
          currentOffsetBackground(palette.color(QPalette::Dark)),
          grid(palette.color(QPalette::Button)), selection(palette.color(QPalette::Highlight)),
          selectedText(palette.color(QPalette::HighlightedText)),
          focusFrame(palette.color(QPalette::WindowText)) {}
};

THexByteEditor::THexByteEditor(QWidget* parent) : QAbstractScrollArea(parent) {
    QFont font(QStringLiteral("Courier New"), 11);
    font.setStyleHint(QFont::TypeWriter);
    setFont(font);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setCursor(Qt::IBeamCursor);
    // Sets the scroll ranges for the empty model before anything is added.
    contentChanged();
}

void THexByteEditor::ClearBytes(const QString& documentName) {
    model_.clearBytes(documentName.toStdString());
    contentChanged();
}

void THexByteEditor::AppendBytes(const void* bytes, int32_t count, bool moveCaret) {
    model_.appendBytes(static_cast<const uint8_t*>(bytes), count, moveCaret);
    contentChanged();
}

// Only the caret moves, so scrolling to it and repainting are enough; content and size are
// unchanged.
void THexByteEditor::SetCaretOffset(int32_t offset) {
    model_.setCaretOffset(offset);
    ensureCaretVisible();
    viewport()->update();
}

// The model's one refusal, the bounds error, in the console's language.
Status THexByteEditor::translated(const Status& status) {
    // A successful status passes through unchanged. Any failure is replaced by the bounds message,
    // dropping the model's own text.
    return status ? status : Status::failure(tr("数据位置或长度超出数据范围").toStdString());
}

Status THexByteEditor::CopyBytesOut(void* destination, int32_t offset, int32_t count) const {
    return translated(model_.copyBytesOut(static_cast<uint8_t*>(destination), offset, count));
}

Status THexByteEditor::CopyBytesIn(const void* source, int32_t offset, int32_t count) {
    return translated(model_.copyBytesIn(static_cast<const uint8_t*>(source), offset, count));
}

// A full recompute, not just a redraw, so scroll ranges follow bytes written with CopyBytesIn.
void THexByteEditor::Repaint() {
    contentChanged();
}

void THexByteEditor::setBytesPerRow(int count) {
    model_.setBytesPerRow(count);
    contentChanged();
}

void THexByteEditor::setBytesPerColumn(int count) {
    model_.setBytesPerColumn(count);
    contentChanged();
}

void THexByteEditor::setOffsetFormat(const QString& format) {
    model_.setOffsetFormat(format.toStdString());
    contentChanged();
}

void THexByteEditor::setRulerBytesPerUnit(int count) {
    model_.setRulerBytesPerUnit(count);
    contentChanged();
}

void THexByteEditor::setGutterWidth(int pixels) {
    // A negative width makes layout() size the gutter from the text of the last row.
    gutterWidth_ = pixels;
    contentChanged();
}

void THexByteEditor::setShowRuler(bool show) {
    showRuler_ = show;
    contentChanged();
}

void THexByteEditor::setFocusFrame(bool dotted) {
    // Only the look changes, so a repaint is enough.
    focusFrame_ = dotted;
    viewport()->update();
}

void THexByteEditor::setDrawGridLines(bool draw) {
    drawGridLines_ = draw;
    viewport()->update();
}

void THexByteEditor::setNoSizeChange(bool fixed) {
    model_.setNoSizeChange(fixed);
    contentChanged();
}

QRect THexByteEditor::caretRect() const {
    return caretRect(layout());
}

THexByteEditor::Layout THexByteEditor::layout() const {
    const QFontMetrics metrics(font());
    Layout result;
    // Taking the widest of the hex digits and the broad letters M and W makes each digit fit its
    // cell.
    for (const QChar character : QStringLiteral("0123456789ABCDEFMW"))
        result.cellWidth = std::max(result.cellWidth, metrics.horizontalAdvance(character));
    result.rowHeight = metrics.height();
    // In automatic mode, the gutter is the width of the last row's offset text plus one cell.
    result.gutterWidth = gutterWidth_ >= 0 ? gutterWidth_
                                           : metrics.horizontalAdvance(QString::fromStdString(
                                                 model_.gutterText(model_.rowCount() - 1))) +
                                                 result.cellWidth;
    result.rulerHeight = showRuler_ ? result.rowHeight : 0;
    result.bytesPerRow = model_.bytesPerRow();
    result.bytesPerColumn = model_.bytesPerColumn();
    result.scrollX = horizontalScrollBar()->value();
    result.firstRow = verticalScrollBar()->value();
    result.viewport = viewport()->size();
    // At least one row is always counted. For example, a viewport 86 pixels high with a 17-pixel
    // ruler and 17-pixel rows gives (86 − 17) / 17 = 4 rows.
    result.visibleRows =
        std::max(1, (result.viewport.height() - result.rulerHeight) / result.rowHeight);
    return result;
}

QRect THexByteEditor::caretRect(const Layout& layout) const {
    const int32_t offset = model_.caretOffset();
    QRect cell = model_.caretArea() == CaretArea::Hex ? layout.hexCell(offset)
                                                      : layout.characterCell(offset);
    // The low nibble is the second digit of the pair, one cell to the right.
    if (model_.caretArea() == CaretArea::Hex && model_.caretNibble() == Nibble::Low)
        cell.translate(layout.cellWidth, 0);
    // In insert mode, the caret is a thin bar at the cell's left edge. Otherwise it spans one
    // digit or one character.
    cell.setWidth(model_.insertMode() ? kInsertCaretWidth : layout.cellWidth);
    return cell;
}

void THexByteEditor::placeCaretAt(QPoint position, bool extendSelection) {
    const Layout l = layout();
    // Clicks on the gutter or ruler leave the caret where it is.
    if (!l.dataArea().contains(position))
        return;
    const int32_t row = l.firstRow + (position.y() - l.rulerHeight) / l.rowHeight;
    const int x = position.x();
    const auto place = [&](int column, CaretArea area, Nibble nibble) {
        // The multiplication is done in 64 bits and clamped, so a large row number cannot overflow
        // the int32 offset passed to the model.
        const int64_t offset = int64_t{row} * l.bytesPerRow + column;
        model_.placeCaret(static_cast<int32_t>(std::min<int64_t>(offset, INT32_MAX)), area, nibble,
                          extendSelection);
    };
    // Anything right of the character area's start maps into that area, capped at the last column.
    if (x >= l.characterX(0)) {
        place(std::min((x - l.characterX(0)) / l.cellWidth, l.bytesPerRow - 1),
              CaretArea::Character, Nibble::High);
    } else if (x >= l.hexX(0) && x < l.hexX(l.bytesPerRow - 1) + 2 * l.cellWidth) {
        int column = l.bytesPerRow - 1;
        // The scan moves left to the first column whose cell starts at or before x, so a gap
        // between groups belongs to the byte on its left. A click in the first digit's half picks
        // the high nibble, and a click in the second picks the low.
        while (column > 0 && x < l.hexX(column))
            --column;
        place(column, CaretArea::Hex,
              x - l.hexX(column) < l.cellWidth ? Nibble::High : Nibble::Low);
    } else {
        // Clicks in the gap between the two areas are ignored.
        return;
    }
    ensureCaretVisible();
    viewport()->update();
}

void THexByteEditor::changeEvent(QEvent* event) {
    // A new font changes cell width and row height, so the scroll ranges are redone.
    if (event->type() == QEvent::FontChange)
        contentChanged();
    QAbstractScrollArea::changeEvent(event);
}

void THexByteEditor::keyPressEvent(QKeyEvent* event) {
    // Checked first, so size-changing keys in a fixed editor are refused before any handler can
    // act on them.
    if (refusedSizeChange(*event)) {
        event->accept();
        return;
    }
    // The first handler that takes the key wins; movement is tried before clipboard shortcuts and
    // edits.
    if (handleMoveKey(*event) || handleClipboardKey(*event) || handleEditKey(*event)) {
        ensureCaretVisible();
        contentChanged();
        event->accept();
        return;
    }
    // Unhandled keys such as Tab, Escape and Enter go to the base class, so the dialog can act on
    // them.
    QAbstractScrollArea::keyPressEvent(event);
}

bool THexByteEditor::refusedSizeChange(const QKeyEvent& event) {
    // Only editors that are both fixed in size and editable refuse keys; for others the handlers
    // decide.
    if (!model_.noSizeChange() || model_.readOnlyView())
        return false;
    const bool sizeKey =
        (event.key() == Qt::Key_Insert && editingModifiers(event) == Qt::NoModifier) ||
        (event.key() == Qt::Key_Delete && (event.modifiers() & Qt::ControlModifier)) ||
        event.matches(QKeySequence::Cut);
    if (sizeKey)
        showSizeRefusal();
    return sizeKey;
}

void THexByteEditor::showSizeRefusal() {
    showError(this, tr("这些数据的大小是固定的，不能插入或删除字节。"));
}

bool THexByteEditor::handleClipboardKey(const QKeyEvent& event) {
    // Each standard shortcut maps to a member, so the platform's own bindings for copy, cut, paste
    // and select all apply.
    const std::pair<QKeySequence::StandardKey, void (THexByteEditor::*)()> actions[] = {
        {QKeySequence::Copy, &THexByteEditor::copy},
        {QKeySequence::Cut, &THexByteEditor::cut},
        {QKeySequence::Paste, &THexByteEditor::paste},
        {QKeySequence::SelectAll, &THexByteEditor::selectAll},
    };
    for (const auto& [key, action] : actions) {
        if (event.matches(key)) {
            (this->*action)();
            return true;
        }
    }
    return false;
}

void THexByteEditor::copy() {
    QGuiApplication::clipboard()->setText(QString::fromStdU32String(model_.copyText()));
}

void THexByteEditor::cut() {
    // Checked here too because refusedSizeChange lets the keys of a read-only view through.
    if (model_.noSizeChange())
        return showSizeRefusal();
    // The selection is copied before it is removed, so the clipboard holds the removed bytes.
    copy();
    model_.removeAtCaret();
}

void THexByteEditor::paste() {
    const auto result = model_.pasteText(QGuiApplication::clipboard()->text().toStdU32String());
    const QString shortfall = pasteShortfall(result);
    if (shortfall.isEmpty())
        return;
    // If nothing was pasted, the reasons appear as an error; after a partial paste, they appear in
    // a success box.
    if (result.pasted == 0)
        showError(this, shortfall);
    else
        showSuccess(this, shortfall);
}

void THexByteEditor::selectAll() {
    model_.selectAll();
}

// Why a paste left something out, or nothing when it pasted all.
QString THexByteEditor::pasteShortfall(const HexEditModel::PasteResult& result) const {
    // Text that is not pairs of hex digits gets this message alone.
    if (result.notHex)
        return tr("剪贴板中不是成对的十六进制数字，没有粘贴。");
    QStringList reasons;
    // For example, 10 bytes offered and 6 pasted gives a message naming both counts.
    if (result.pasted < result.offered)
        reasons << tr("只粘贴了%1个字节中的%2个：粘贴到数据末尾为止。")
                       .arg(result.offered)
                       .arg(result.pasted);
    if (result.leftOut > 0)
        reasons << tr("%1个字符没有单字节编码，没有粘贴。").arg(result.leftOut);
    // An empty clipboard gets its own message. A paste that took everything returns empty text,
    // and no box is shown.
    if (result.offered == 0 && result.leftOut == 0)
        reasons << tr("剪贴板中没有可粘贴的内容。");
    // The boxes break lines with carriage returns.
    return reasons.join(u'\r');
}

void THexByteEditor::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    const bool editable = !model_.readOnlyView();
    const auto addAction = [&](const QString& text, QKeySequence::StandardKey key,
                               void (THexByteEditor::*action)(), bool enabled) {
        QAction* item = menu.addAction(text);
        item->setShortcut(key);
        // Cut and paste are greyed out in a read-only view.
        item->setEnabled(enabled);
        // Each action then scrolls to the caret and refreshes, just as after a key.
        connect(item, &QAction::triggered, this, [this, action] {
            (this->*action)();
            ensureCaretVisible();
            contentChanged();
        });
    };
    // Cut only where the size may change.
    if (!model_.noSizeChange())
        addAction(tr("剪切(&T)"), QKeySequence::Cut, &THexByteEditor::cut, editable);
    addAction(tr("复制(&C)"), QKeySequence::Copy, &THexByteEditor::copy, true);
    addAction(tr("粘贴(&V)"), QKeySequence::Paste, &THexByteEditor::paste, editable);
    menu.addSeparator();
    addAction(tr("全选(&A)"), QKeySequence::SelectAll, &THexByteEditor::selectAll, true);
    // exec returns only after the menu closes, so the actions run while the menu still exists.
    menu.exec(event->globalPos());
}

bool THexByteEditor::handleEditKey(const QKeyEvent& event) {
    const Qt::KeyboardModifiers modifiers = editingModifiers(event);
    switch (event.key()) {
    // Tab leaves the editor, as it leaves every control.
    case Qt::Key_F6:
        // A modified F6 is left for the window.
        if (modifiers != Qt::NoModifier)
            return false;
        model_.switchArea();
        return true;
    case Qt::Key_Insert:
        if (modifiers != Qt::NoModifier)
            return false;
        model_.toggleInsertMode();
        return true;
    case Qt::Key_Backspace:
        // Backspace goes to the model whatever modifiers are held.
        model_.backspace();
        return true;
    case Qt::Key_Delete:
        // Ctrl+Delete removes bytes; plain Delete is left to the model's delete rule.
        if (modifiers & Qt::ControlModifier)
            model_.removeAtCaret();
        else
            model_.deleteKey();
        return true;
    default:
        break;
    }
    // Escape, Enter and shortcuts go on to the window.
    const QString text = event.text();
    // Non-printing text and Ctrl or Alt combinations go on. Shifted characters are typed.
    if (text.isEmpty() || !text.at(0).isPrint() ||
        (modifiers & (Qt::ControlModifier | Qt::AltModifier)))
        return false;
    // Every code point in the event's text is typed, so an event carrying several characters types
    // them all.
    for (const char32_t character : text.toUcs4())
        model_.typeCharacter(character);
    return true;
}

bool THexByteEditor::handleMoveKey(const QKeyEvent& event) {
    const bool extend = event.modifiers() & Qt::ShiftModifier;
    const bool wholeBuffer = event.modifiers() & Qt::ControlModifier;
    const int32_t perRow = model_.bytesPerRow();
    // For example, with 8 per row and the caret at 19, the column is 3. Home moves by −3 to 16,
    // and End moves by 8 − 1 − 3 = 4 to 23.
    const int32_t column = model_.caretOffset() % perRow;
    int32_t delta = 0;
    switch (event.key()) {
    case Qt::Key_Left:
        delta = -1;
        break;
    case Qt::Key_Right:
        delta = 1;
        break;
    case Qt::Key_Up:
        delta = -perRow;
        break;
    case Qt::Key_Down:
        delta = perRow;
        break;
    case Qt::Key_PageUp:
        // A page is as many rows as the viewport shows.
        delta = -perRow * layout().visibleRows;
        break;
    case Qt::Key_PageDown:
        delta = perRow * layout().visibleRows;
        break;
    case Qt::Key_Home:
        // Ctrl+Home moves by minus the caret offset, to offset 0.
        delta = wholeBuffer ? -model_.caretOffset() : -column;
        break;
    case Qt::Key_End:
        // Ctrl+End moves by the whole data size from wherever the caret is.
        delta = wholeBuffer ? model_.dataSize() : perRow - 1 - column;
        break;
    default:
        return false;
    }
    // Holding Shift extends the selection instead of moving past it.
    model_.moveCaretBy(delta, extend);
    return true;
}

void THexByteEditor::mousePressEvent(QMouseEvent* event) {
    const QPoint position = event->position().toPoint();
    if (event->button() == Qt::LeftButton) {
        // Shift+click extends the selection from the caret.
        placeCaretAt(position, event->modifiers() & Qt::ShiftModifier);
    } else if (event->button() == Qt::RightButton) {
        // The menu then acts where the user pointed; a click on the selection keeps it.
        if (!pointsAtSelection(position))
            placeCaretAt(position, false);
    } else {
        // Other buttons go to the base class.
        QAbstractScrollArea::mousePressEvent(event);
    }
}

bool THexByteEditor::pointsAtSelection(QPoint position) const {
    const auto& selection = model_.selection();
    if (!selection)
        return false;
    const Layout l = layout();
    // Both cells of every selected byte are tested, so the cost grows with the size of the
    // selection.
    for (int32_t offset = selection->first; offset < selection->first + selection->count; ++offset)
        if (l.hexCell(offset).contains(position) || l.characterCell(offset).contains(position))
            return true;
    return false;
}

void THexByteEditor::mouseMoveEvent(QMouseEvent* event) {
    // Dragging with the left button extends the selection to the byte under the pointer.
    if (event->buttons() & Qt::LeftButton)
        placeCaretAt(event->position().toPoint(), true);
}

void THexByteEditor::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // The visible row count and viewport width change, so the scroll ranges are redone.
    updateScrollBars();
}

void THexByteEditor::scrollContentsBy(int, int) {
    // Layout reads the scroll bar values at paint time, so a redraw is all a scroll needs; nothing
    // is shifted pixel by pixel.
    viewport()->update();
}

void THexByteEditor::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    // The caret colour depends on focus, so both focus changes repaint.
    viewport()->update();
}

void THexByteEditor::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

void THexByteEditor::contentChanged() {
    updateScrollBars();
    viewport()->update();
}

void THexByteEditor::updateScrollBars() {
    const Layout l = layout();
    // The range counts rows. For example, 128 rows with 4 visible gives 0..124, so the last page
    // ends at the last row.
    verticalScrollBar()->setRange(0, std::max(0, model_.rowCount() - l.visibleRows));
    verticalScrollBar()->setPageStep(l.visibleRows);
    // The range counts pixels beyond the viewport's width.
    horizontalScrollBar()->setRange(0, std::max(0, l.contentWidth() - l.viewport.width()));
    horizontalScrollBar()->setPageStep(l.viewport.width());
    horizontalScrollBar()->setSingleStep(l.cellWidth);
}

void THexByteEditor::ensureCaretVisible() {
    const Layout l = layout();
    const int32_t row = l.rowOf(model_.caretOffset());
    // A caret above the view becomes the top row. One below becomes the bottom row: caret row 10
    // with 4 rows visible sets the top to 7.
    if (row < l.firstRow)
        verticalScrollBar()->setValue(row);
    else if (row >= l.firstRow + l.visibleRows)
        verticalScrollBar()->setValue(row - l.visibleRows + 1);

    const QRect caret = caretRect(l);
    // The caret rectangle uses the old scroll value, so the bar moves by exactly how far the caret
    // sticks out on either side.
    if (caret.left() < l.gutterWidth)
        horizontalScrollBar()->setValue(l.scrollX - (l.gutterWidth - caret.left()));
    else if (caret.right() >= l.viewport.width())
        horizontalScrollBar()->setValue(l.scrollX + caret.right() + 1 - l.viewport.width());
}

void THexByteEditor::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    const Layout l = layout();
    const Colors colors(palette());
    painter.fillRect(viewport()->rect(), colors.background);
    // Bytes, grid and caret are clipped to the data area. Clipping is then turned off, so the
    // gutter, ruler and mode tag can paint over their strips.
    painter.setClipRect(l.dataArea());
    paintBytes(painter, l, colors);
    if (drawGridLines_)
        paintGridLines(painter, l, colors);
    paintCaret(painter, l, colors);
    painter.setClipping(false);
    paintGutter(painter, l, colors);
    if (showRuler_)
        paintRuler(painter, l, colors);
    paintModeIndicator(painter, l, colors);
}

QString THexByteEditor::modeIndicator() const {
    // Empty in overwrite mode, so no tag is drawn.
    return model_.insertMode() ? tr("插入") : QString();
}

// A tag in the top right corner, over whatever is there.
void THexByteEditor::paintModeIndicator(QPainter& painter, const Layout& l,
                                        const Colors& colors) const {
    const QString text = modeIndicator();
    if (text.isEmpty())
        return;
    // The tag is padded by 3 pixels at the sides and 1 at the top and bottom, then pinned 2 pixels
    // from the right edge.
    QRect tag = painter.fontMetrics().boundingRect(text).adjusted(-3, -1, 3, 1);
    tag.moveTopRight(QPoint(l.viewport.width() - 2, 1));
    painter.fillRect(tag, colors.currentOffsetBackground);
    painter.setPen(colors.currentOffset);
    painter.drawText(tag, Qt::AlignCenter, text);
}

void THexByteEditor::paintBytes(QPainter& painter, const Layout& l, const Colors& colors) const {
    const int height = l.viewport.height();
    // The band behind the area that holds the caret. With these colours it matches the background,
    // since both use the palette's Base.
    const QRect activeArea =
        model_.caretArea() == CaretArea::Hex
            ? QRect(l.hexX(0), l.rulerHeight, l.hexAreaWidth(), height)
            : QRect(l.characterX(0), l.rulerHeight, l.cellWidth * l.bytesPerRow, height);
    painter.fillRect(activeArea, colors.activeFieldBackground);

    const auto& selection = model_.selection();
    // One extra row is drawn for a partly visible bottom row, but never past the end of the data.
    const int64_t first = int64_t{l.firstRow} * l.bytesPerRow;
    const int64_t end =
        std::min<int64_t>(model_.dataSize(), first + int64_t{l.visibleRows + 1} * l.bytesPerRow);
    for (auto offset = static_cast<int32_t>(first); offset < end; ++offset) {
        const bool selected = selection && selection->contains(offset);
        const bool marked = model_.isMarked(offset);
        const QRect cells[] = {l.hexCell(offset), l.characterCell(offset)};
        // The selection colour takes precedence over the changed-byte colour.
        if (selected || marked)
            for (const QRect& cell : cells)
                painter.fillRect(cell, selected ? colors.selection : colors.changedBackground);
        // Text colour: selected, then changed, then alternating colours by column.
        painter.setPen(selected                      ? colors.selectedText
                       : marked                      ? colors.changedText
                       : l.columnOf(offset) % 2 != 0 ? colors.oddColumn
                                                     : colors.evenColumn);
        const uint8_t byte = model_.byteAt(offset);
        painter.drawText(cells[0], Qt::AlignCenter, hexText(byte));
        painter.drawText(cells[1], Qt::AlignCenter, characterText(byte));
    }
}

void THexByteEditor::paintCaret(QPainter& painter, const Layout& l, const Colors& colors) const {
    const QColor caretColour = hasFocus() ? colors.cursorFrame : colors.nonFocusCursorFrame;
    const QRect caret = caretRect(l);
    if (model_.insertMode()) {
        painter.fillRect(caret, caretColour);
    } else {
        painter.setPen(QPen(caretColour, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(caret.adjusted(1, 1, -1, -1));
    }
    // A caret at or past the end of the data has no byte to mirror.
    if (model_.caretOffset() >= model_.dataSize())
        return;
    // The same byte in the other area gets a thin frame.
    const QRect other = model_.caretArea() == CaretArea::Hex ? l.characterCell(model_.caretOffset())
                                                             : l.hexCell(model_.caretOffset());
    painter.setPen(focusFrame_ ? QPen(colors.focusFrame, 1, Qt::DotLine) : QPen(caretColour, 1));
    painter.drawRect(other.adjusted(0, 0, -1, -1));
}

void THexByteEditor::paintGridLines(QPainter& painter, const Layout& l,
                                    const Colors& colors) const {
    painter.setPen(colors.grid);
    const int bottom = l.rowY(l.firstRow + l.visibleRows + 1);
    for (int column = 0; column <= l.bytesPerRow; ++column) {
        // One extra line closes the last hex cell on its right.
        const int hexX =
            column < l.bytesPerRow ? l.hexX(column) : l.hexX(column - 1) + 2 * l.cellWidth;
        painter.drawLine(hexX, l.rulerHeight, hexX, bottom);
        const int characterX = l.characterX(column);
        painter.drawLine(characterX, l.rulerHeight, characterX, bottom);
    }
    // Horizontal lines run through one row beyond the visible ones, matching the vertical lines'
    // reach.
    for (int32_t row = l.firstRow; row <= l.firstRow + l.visibleRows + 1; ++row)
        painter.drawLine(l.gutterWidth, l.rowY(row), l.viewport.width(), l.rowY(row));
}

void THexByteEditor::paintGutter(QPainter& painter, const Layout& l, const Colors& colors) const {
    painter.fillRect(0, 0, l.gutterWidth, l.viewport.height(), colors.offsetBackground);
    const int32_t caretRow = l.rowOf(model_.caretOffset());
    // Labels stop at the last data row or one row past the view, whichever comes first.
    const int32_t lastRow = std::min(model_.rowCount() - 1, l.firstRow + l.visibleRows);
    for (int32_t row = l.firstRow; row <= lastRow; ++row) {
        const QRect cell(0, l.rowY(row), l.gutterWidth, l.rowHeight);
        if (row == caretRow)
            painter.fillRect(cell, colors.currentOffsetBackground);
        painter.setPen(row == caretRow ? colors.currentOffset : colors.offset);
        // Offsets are right-aligned, with half a cell of margin before the data.
        painter.drawText(cell.adjusted(0, 0, -l.cellWidth / 2, 0),
                         Qt::AlignRight | Qt::AlignVCenter,
                         QString::fromStdString(model_.gutterText(row)));
    }
}

void THexByteEditor::paintRuler(QPainter& painter, const Layout& l, const Colors& colors) const {
    painter.fillRect(0, 0, l.viewport.width(), l.rulerHeight, colors.offsetBackground);
    // The clip keeps labels scrolled left from drawing over the gutter's corner.
    painter.setClipRect(l.gutterWidth, 0, l.viewport.width() - l.gutterWidth, l.rulerHeight);
    painter.setPen(colors.offset);
    for (int column = 0; column < l.bytesPerRow; ++column) {
        painter.drawText(QRect(l.hexX(column), 0, 2 * l.cellWidth, l.rulerHeight), Qt::AlignCenter,
                         QString::fromStdString(model_.rulerHexLabel(column)));
        painter.drawText(QRect(l.characterX(column), 0, l.cellWidth, l.rulerHeight),
                         Qt::AlignCenter,
                         QString::fromStdString(model_.rulerCharacterLabel(column)));
    }
}

THexByteEditor* placeHexEditor(QWidget* parent, const char* name, const QRect& place,
                               const QFont& font, int bytesPerRow, int gutterWidth, bool showRuler,
                               EditorSize size) {
    auto* editor = new THexByteEditor(parent);
    editor->setObjectName(QString::fromLatin1(name));
    editor->setGeometry(place);
    editor->setFont(font);
    editor->setBytesPerRow(bytesPerRow);
    // One byte per group puts a gap cell between every pair of bytes.
    editor->setBytesPerColumn(1);
    editor->setOffsetFormat(QString::fromLatin1(kConsoleOffsetFormat));
    editor->setGutterWidth(gutterWidth);
    editor->setShowRuler(showRuler);
    // The mirror frame is dotted and no grid is drawn. A Fixed size refuses inserting or deleting
    // bytes.
    editor->setFocusFrame(true);
    editor->setDrawGridLines(false);
    editor->setNoSizeChange(size == EditorSize::Fixed);
    return editor;
}

void fillForOpening(THexByteEditor& editor, std::span<const uint8_t> bytes) {
    editor.ClearBytes();
    // After appending, SetCaretOffset(0) puts the caret on the first byte and scrolls back to the
    // top.
    editor.AppendBytes(bytes.data(), static_cast<int32_t>(bytes.size()), true);
    editor.SetCaretOffset(0);
}

} // namespace lx730::console
