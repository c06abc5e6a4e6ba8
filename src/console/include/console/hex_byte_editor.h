// THexByteEditor: the console's hex byte editor. Paints an offset gutter, an
// optional ruler, a hex area and a character area, and turns keys and clicks
// into operations of its HexEditModel, whose refusals it passes on.
#pragma once

#include "console/hex_edit_model.h"

#include <QAbstractScrollArea>

#include <span>

namespace lx730::console {

class THexByteEditor : public QAbstractScrollArea {
    Q_OBJECT
  public:
    explicit THexByteEditor(QWidget* parent = nullptr);

    // The operations of the console's windows.
    void ClearBytes(const QString& documentName = {});
    void AppendBytes(const void* bytes, int32_t count, bool moveCaret);
    void SetCaretOffset(int32_t offset);
    Status CopyBytesOut(void* destination, int32_t offset, int32_t count) const;
    // The caller repaints.
    Status CopyBytesIn(const void* source, int32_t offset, int32_t count);
    int32_t DataSize() const { return model_.dataSize(); }
    void Repaint();

    const HexEditModel& model() const { return model_; }

    void setBytesPerRow(int count);
    void setBytesPerColumn(int count);
    void setOffsetFormat(const QString& format);
    void setRulerBytesPerUnit(int count);
    // Pixels; -1 sizes the gutter to the offset text.
    void setGutterWidth(int pixels);
    void setShowRuler(bool show);
    // Outline of the caret's byte in the other area: dotted focus rectangle, or a caret frame.
    void setFocusFrame(bool dotted);
    void setDrawGridLines(bool draw);
    // A storage zone's or a key's editor: insert and delete are refused, with the reason.
    void setNoSizeChange(bool fixed);

    // Shown in the corner while typing inserts bytes; empty in overwrite mode.
    QString modeIndicator() const;

    // Where the caret is drawn, in viewport coordinates: a cell-wide block, or a
    // 2-pixel bar in insert mode.
    QRect caretRect() const;

  protected:
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

  private:
    struct Layout;
    struct Colors;

    static Status translated(const Status& status);
    Layout layout() const;
    QRect caretRect(const Layout& layout) const;
    void paintBytes(QPainter& painter, const Layout& layout, const Colors& colors) const;
    void paintCaret(QPainter& painter, const Layout& layout, const Colors& colors) const;
    void paintGridLines(QPainter& painter, const Layout& layout, const Colors& colors) const;
    void paintGutter(QPainter& painter, const Layout& layout, const Colors& colors) const;
    void paintRuler(QPainter& painter, const Layout& layout, const Colors& colors) const;
    void placeCaretAt(QPoint position, bool extendSelection);
    bool pointsAtSelection(QPoint position) const;
    bool handleEditKey(const QKeyEvent& event);
    bool handleClipboardKey(const QKeyEvent& event);
    // True after showing why a size change is refused.
    bool refusedSizeChange(const QKeyEvent& event);
    void showSizeRefusal();
    void copy();
    void cut();
    void paste();
    void selectAll();
    QString pasteShortfall(const HexEditModel::PasteResult& result) const;
    void paintModeIndicator(QPainter& painter, const Layout& layout, const Colors& colors) const;
    bool handleMoveKey(const QKeyEvent& event);
    void contentChanged();
    void updateScrollBars();
    void ensureCaretVisible();

    HexEditModel model_;
    int gutterWidth_ = -1;
    bool showRuler_ = false;
    bool focusFrame_ = true;
    bool drawGridLines_ = false;
};

// Fixed: the bytes of a zone or a key, whose size the editor keeps.
enum class EditorSize { Fixed, Free };

// Places an editor with the settings every console window gives its editors.
THexByteEditor* placeHexEditor(QWidget* parent, const char* name, const QRect& place,
                               const QFont& font, int bytesPerRow, int gutterWidth, bool showRuler,
                               EditorSize size);

// How the windows fill an editor when they open: the bytes, unmarked, caret on the first.
void fillForOpening(THexByteEditor& editor, std::span<const uint8_t> bytes);

} // namespace lx730::console
