// HexEditModel: what a hex byte editor holds and how its keys edit it (bytes,
// change marks, caret, selection, insert mode, settings, gutter and ruler
// texts), apart from painting so that it is tested without a screen.
#pragma once

#include "base/status.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lx730::console {

enum class CaretArea { Hex, Character };
enum class Nibble { High, Low };

struct ByteRange {
    int32_t first = 0;
    int32_t count = 0;

    bool contains(int32_t offset) const { return offset >= first && offset - first < count; }
    bool operator==(const ByteRange&) const = default;
};

// A refused call leaves the model as it was. The user can change the data's
// size, so the copies return their refusal; the settings, the caret offset and
// the appended count come from the windows' code alone, and a wrong one is a
// bug thrown as std::invalid_argument or std::out_of_range.
class HexEditModel {
  public:
    // The operations of the console's windows.
    void clearBytes(const std::string& documentName = {});
    // Selects the appended bytes; no bytes or a count of 0 change nothing.
    void appendBytes(const uint8_t* bytes, int32_t count, bool moveCaret);
    // Throws std::out_of_range unless offset names a byte.
    void setCaretOffset(int32_t offset);
    Status copyBytesOut(uint8_t* destination, int32_t offset, int32_t count) const;
    // Overwrites without touching size, caret, selection or change marks.
    Status copyBytesIn(const uint8_t* source, int32_t offset, int32_t count);
    int32_t dataSize() const { return static_cast<int32_t>(bytes_.size()); }

    uint8_t byteAt(int32_t offset) const { return bytes_.at(static_cast<size_t>(offset)); }
    bool isMarked(int32_t offset) const { return marks_.at(static_cast<size_t>(offset)); }
    const std::string& documentName() const { return documentName_; }

    int bytesPerRow() const { return bytesPerRow_; }
    void setBytesPerRow(int count);
    // Bytes per group in the hex area.
    int bytesPerColumn() const { return bytesPerColumn_; }
    void setBytesPerColumn(int count);
    // -1 follows the byte unit, which is 1.
    int rulerBytesPerUnit() const { return rulerBytesPerUnit_; }
    void setRulerBytesPerUnit(int count);
    // [unit][width]radix:prefix|suffix. unit: "r%" a row, "c%" a column group, hex
    // digits and "%" that many bytes, none or "%" the ruler's unit; it must come to 1, 2,
    // 4 or 8, and row or column sizes that would break that are refused later too.
    // width: "-!" the digits the last row needs, hex digits and "!" at least that many.
    // radix: hex digits, 02 to 10.
    const std::string& offsetFormat() const { return offsetFormatText_; }
    void setOffsetFormat(const std::string& format);
    // Leaving either allows no insert mode, so it ends one in force.
    bool allowInsertMode() const { return allowInsertMode_; }
    void setAllowInsertMode(bool allow);
    bool noSizeChange() const { return noSizeChange_; }
    void setNoSizeChange(bool fixed);
    // Refuses typing and removing bytes; the caret still moves.
    bool readOnlyView() const { return readOnlyView_; }
    void setReadOnlyView(bool readOnly) { readOnlyView_ = readOnly; }

    int32_t caretOffset() const { return caretOffset_; }
    CaretArea caretArea() const { return caretArea_; }
    Nibble caretNibble() const { return caretNibble_; }
    const std::optional<ByteRange>& selection() const { return selection_; }
    bool insertMode() const { return insertMode_; }

    // The keys of the editor.
    void typeCharacter(char32_t character);
    void switchArea();
    void toggleInsertMode();
    void backspace();
    void deleteKey();
    // Ctrl+Delete, and Delete in insert mode: removes the selection or the byte under the caret.
    void removeAtCaret();

    // The clipboard's text for the selection, or else the byte under the caret:
    // in the hex area two digits a byte with blanks between, in the character
    // area the characters shown for the bytes.
    std::u32string copyText() const;
    // What a paste did, for the user to be told when it was not everything.
    struct PasteResult {
        bool notHex = false; // the hex area got other characters: nothing pasted
        int32_t offered = 0; // bytes the text stands for
        int32_t pasted = 0;  // of them, written (overwrite mode stops at the end)
        int32_t leftOut = 0; // characters without a single-byte code
    };
    // Pastes text as the area takes it: hex digits (blanks and line breaks
    // ignored; any other character, or an odd digit count, pastes nothing), or
    // characters as typing takes them. Overwrite mode writes from the first
    // selected byte (or the caret) on and stops at the end of the data, never
    // changing its size; insert mode puts the bytes in place of the selection.
    PasteResult pasteText(std::u32string_view text);
    void selectAll();

    // Moves the caret to a byte's high nibble; extendSelection selects the
    // bytes passed over from where the selection (or else the caret) started:
    // one step, one byte; a step past the last byte selects it too.
    void moveCaretBy(int32_t byteDelta, bool extendSelection);
    // extendSelection selects from the selection's start to the byte placed on, both included.
    void placeCaret(int32_t offset, CaretArea area, Nibble nibble, bool extendSelection);

    // Rows shown, the last one empty when insert mode may append there.
    int32_t rowCount() const;
    // Prefix, the row's first offset over the unit in the format's radix, suffix.
    std::string gutterText(int32_t row) const;
    // The ruler above a column of the hex area, empty between labels.
    std::string rulerHexLabel(int column) const;
    std::string rulerCharacterLabel(int column) const;

    // Single-byte GBK characters show as themselves, every other byte as a middle dot.
    static char32_t displayCharacter(uint8_t byte);
    // The single-byte code a typed character stands for, if it has one.
    static std::optional<uint8_t> byteForCharacter(char32_t character);
    static std::optional<std::vector<uint8_t>> bytesOfHexText(std::u32string_view text);

  private:
    struct OffsetFormat {
        enum class Unit { Ruler, Row, Column, Bytes };
        Unit unit = Unit::Ruler;
        int32_t unitBytes = 0; // for Unit::Bytes
        bool automaticWidth = false;
        int32_t minimumDigits = 1;
        int32_t radix = 16;
        std::string prefix;
        std::string suffix;
    };
    static OffsetFormat parseOffsetFormat(const std::string& text);

    int32_t lastCaretOffset() const;
    int rulerUnit() const { return rulerBytesPerUnit_ == -1 ? 1 : rulerBytesPerUnit_; }
    int32_t unitOf(const OffsetFormat& format, int row, int column) const;
    void setInsertMode(bool on);

    void typeHexDigit(uint8_t digit);
    void typeByte(uint8_t value);
    void overwrite(int32_t offset, uint8_t value);
    void insertByte(uint8_t value);
    // Returns the count written.
    int32_t paste(const std::vector<uint8_t>& bytes);
    void selectBetween(int32_t anchor, int32_t end);
    void removeSelection();
    void removeBytes(int32_t first, int32_t count);
    void advanceCaret();
    void retreatCaret();
    void moveCaretTo(int32_t offset, Nibble nibble);

    std::vector<uint8_t> bytes_;
    std::vector<bool> marks_;
    std::string documentName_ = "Untitled";

    int bytesPerRow_ = 16;
    int bytesPerColumn_ = 1;
    int rulerBytesPerUnit_ = -1;
    std::string offsetFormatText_ = "-!10:0x|";
    OffsetFormat offsetFormat_ = parseOffsetFormat(offsetFormatText_);
    bool allowInsertMode_ = true;
    bool noSizeChange_ = false;
    bool readOnlyView_ = false;

    int32_t caretOffset_ = 0;
    CaretArea caretArea_ = CaretArea::Hex;
    Nibble caretNibble_ = Nibble::High;
    std::optional<ByteRange> selection_;
    int32_t selectionAnchor_ = 0;
    bool insertMode_ = false;
};

} // namespace lx730::console
