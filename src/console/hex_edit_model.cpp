/*
 * Holds the bytes of a hex editor with a parallel vector of change marks, a caret (offset, hex or
 * character area, high or low nibble) and an optional selected byte range with its anchor, and
 * turns typing, deleting, copying and pasting into edits of that buffer. Insert mode grows and
 * shrinks the data and lets the caret sit one past the last byte; overwrite mode changes bytes in
 * place and marks each one whose value changes. An offset format string is parsed into radix,
 * width, unit, prefix and suffix, which drive the row labels in the gutter and the ruler labels.
 * moveCaretTo also resets the selection anchor, so code that extends a selection sets the anchor
 * before it moves the caret.
 */
#include "console/hex_edit_model.h"

#include "base/hex.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <stdexcept>

namespace lx730::console {

namespace {

// Shared by appendBytes, copyBytesOut and copyBytesIn.
constexpr char kOutOfBounds[] = "Data position/length out of data bounds";
// An int32 offset needs at most 31 digits (radix 2); wider padding shows nothing more.
constexpr int32_t kMaxOffsetDigits = 32;
// Only byte 0x80 has its own non-ASCII glyph; other non-printable bytes show as this dot, which
// byteForCharacter does not turn back into a byte.
constexpr char32_t kMiddleDot = U'\u00B7';
constexpr char32_t kEuroSign = U'\u20AC';
constexpr uint8_t kEuroByte = 0x80;

// snprintf truncates anything past 95 characters; the int32 arguments callers pass widen to long
// long to match %lld and %llx.
std::string formatted(const char* format, long long value) {
    char text[96];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// Uppercase digits, zero-padded to at least minimumDigits.
std::string digitsInRadix(int32_t value, int32_t radix, int32_t minimumDigits) {
    std::string digits;
    do {
        digits.insert(digits.begin(), "0123456789ABCDEF"[value % radix]);
        value /= radix;
    } while (value > 0);
    if (static_cast<int32_t>(digits.size()) < minimumDigits)
        digits.insert(0, static_cast<size_t>(minimumDigits) - digits.size(), '0');
    return digits;
}

// Throws unless the unit is 1, 2, 4 or 8 bytes.
void checkUnit(int32_t bytes) {
    if (bytes != 1 && bytes != 2 && bytes != 4 && bytes != 8)
        throw std::invalid_argument(
            formatted("Invalid bytes per unit value %lld, allowed: 1,2,4,8", bytes));
}

bool inBounds(int32_t offset, int32_t count, int32_t size) {
    // The sum is taken in 64 bits, so a large offset plus count cannot wrap around and pass the
    // check.
    return offset >= 0 && count >= 0 && int64_t{offset} + count <= size;
}

[[noreturn]] void throwMissing(const char* what) {
    throw std::invalid_argument(std::string("Missing char in offset format: ") + what);
}

// Reads an offset format left to right.
class FormatReader {
  public:
    // Keeps a reference, so the text must outlive the reader.
    explicit FormatReader(const std::string& text) : text_(text) {}

    // Returns '\0' past the end, so lookahead checks simply fail at the end of the text.
    char peek(size_t ahead = 0) const {
        return at_ + ahead < text_.size() ? text_[at_ + ahead] : '\0';
    }
    void skip(size_t count) { at_ += count; }
    size_t position() const { return at_; }

    // A run of hexadecimal digits, saturated at the largest int32.
    std::optional<int32_t> hexNumber() {
        std::optional<int32_t> value;
        while (const auto digit = hexDigitValue(static_cast<unsigned char>(peek()))) {
            const int64_t next = int64_t{value.value_or(0)} * 16 + *digit;
            value = static_cast<int32_t>(std::min<int64_t>(next, INT32_MAX));
            ++at_;
        }
        return value;
    }

    // A number followed by terminator, or nothing (and nothing read) without the terminator.
    std::optional<std::optional<int32_t>> numberEndingWith(char terminator) {
        const size_t start = at_;
        const auto value = hexNumber();
        if (peek() != terminator) {
            at_ = start;
            return std::nullopt;
        }
        ++at_;
        return value;
    }

  private:
    const std::string& text_;
    size_t at_ = 0;
};

} // namespace

// Reads [unit%][width!]radix:prefix|suffix, with every number in hex. Example: "4%8!10:0x|h" gives
// 4-byte units, at least 8 digits, radix 16, prefix "0x" and suffix "h"; "r%-!A:|" counts rows,
// sizes the width automatically and uses radix 10.
HexEditModel::OffsetFormat HexEditModel::parseOffsetFormat(const std::string& text) {
    OffsetFormat format;
    FormatReader reader(text);

    const char unitLetter =
        static_cast<char>(std::tolower(static_cast<unsigned char>(reader.peek())));
    if ((unitLetter == 'r' || unitLetter == 'c') && reader.peek(1) == '%') {
        format.unit = unitLetter == 'r' ? OffsetFormat::Unit::Row : OffsetFormat::Unit::Column;
        reader.skip(2);
    } else if (const auto unit = reader.numberEndingWith('%'); unit && *unit) {
        format.unit = OffsetFormat::Unit::Bytes;
        format.unitBytes = **unit;
        checkUnit(format.unitBytes);
    }

    if (reader.peek() == '-' && reader.peek(1) == '!') {
        format.automaticWidth = true;
        reader.skip(2);
    } else if (const auto width = reader.numberEndingWith('!')) {
        // A bare "!" means one digit; wider requests are capped at 32.
        format.minimumDigits = std::min(width->value_or(1), kMaxOffsetDigits);
    }

    // The radix is hex, so "10" means sixteen and "A" means ten.
    const auto radix = reader.hexNumber();
    if (!radix)
        throwMissing("number radix");
    if (*radix < 2 || *radix > 16)
        throw std::invalid_argument(
            formatted("Invalid radix in offset format (%llxh), allowed: 02h..10h", *radix));
    format.radix = *radix;
    if (reader.peek() != ':')
        throwMissing(":");
    reader.skip(1);

    // The prefix runs to the first '|' after the colon; any later '|' stays in the suffix.
    const size_t bar = text.find('|', reader.position());
    if (bar == std::string::npos)
        throwMissing("|");
    format.prefix = text.substr(reader.position(), bar - reader.position());
    format.suffix = text.substr(bar + 1);
    return format;
}

// An empty name becomes "Untitled"; the caret returns to the high nibble of offset 0 in the hex
// area.
void HexEditModel::clearBytes(const std::string& documentName) {
    bytes_.clear();
    marks_.clear();
    selection_.reset();
    documentName_ = documentName.empty() ? "Untitled" : documentName;
    caretArea_ = CaretArea::Hex;
    moveCaretTo(0, Nibble::High);
}

void HexEditModel::appendBytes(const uint8_t* bytes, int32_t count, bool moveCaret) {
    // Null or empty input is ignored; negative counts or growth past INT32_MAX throw before
    // anything changes.
    if (!bytes || count == 0)
        return;
    if (count < 0 || int64_t{dataSize()} + count > INT32_MAX)
        throw std::invalid_argument(kOutOfBounds);
    const int32_t first = dataSize();
    bytes_.insert(bytes_.end(), bytes, bytes + count);
    marks_.resize(bytes_.size(), false);
    // The appended bytes become the selection and get unset marks.
    selection_ = ByteRange{first, count};
    selectionAnchor_ = first;
    if (moveCaret)
        moveCaretTo(first, Nibble::High);
}

void HexEditModel::setCaretOffset(int32_t offset) {
    // Offset dataSize() is rejected even in insert mode, so with no data this always throws.
    if (offset < 0 || offset >= dataSize())
        throw std::out_of_range("Invalid selection start");
    selection_.reset();
    moveCaretTo(offset, Nibble::High);
}

// Reports a range error as a failed Status instead of throwing; the destination must hold count
// bytes.
Status HexEditModel::copyBytesOut(uint8_t* destination, int32_t offset, int32_t count) const {
    if (!inBounds(offset, count, dataSize()))
        return Status::failure(kOutOfBounds);
    std::copy_n(bytes_.begin() + offset, count, destination);
    return {};
}

Status HexEditModel::copyBytesIn(const uint8_t* source, int32_t offset, int32_t count) {
    if (!inBounds(offset, count, dataSize()))
        return Status::failure(kOutOfBounds);
    std::copy_n(source, count, bytes_.begin() + offset);
    return {};
}

void HexEditModel::setBytesPerRow(int count) {
    if (count < 1 || count > 256)
        throw std::invalid_argument("Invalid bytes per line argument");
    // The new row width is checked against the unit it would produce before it is stored. Example:
    // with a row-based unit, 16 bytes per row is a 16-byte unit, so checkUnit throws and the old
    // width stays.
    checkUnit(unitOf(offsetFormat_, count, bytesPerColumn_));
    bytesPerRow_ = count;
}

void HexEditModel::setBytesPerColumn(int count) {
    if (count < 1 || count > 256)
        throw std::invalid_argument("Invalid bytes per column argument");
    checkUnit(unitOf(offsetFormat_, bytesPerRow_, count));
    bytesPerColumn_ = count;
}

void HexEditModel::setRulerBytesPerUnit(int count) {
    if (count != -1 && count != 1 && count != 2 && count != 4 && count != 8)
        throw std::invalid_argument(
            formatted("Invalid ruler bytes per unit value %lld, allowed: -1,1,2,4,8", count));
    rulerBytesPerUnit_ = count;
}

void HexEditModel::setOffsetFormat(const std::string& format) {
    // Parsing and the unit check both run before anything is stored, so a rejected format leaves
    // the previous one in place.
    OffsetFormat parsed = parseOffsetFormat(format);
    checkUnit(unitOf(parsed, bytesPerRow_, bytesPerColumn_));
    offsetFormat_ = std::move(parsed);
    offsetFormatText_ = format;
}

void HexEditModel::setAllowInsertMode(bool allow) {
    allowInsertMode_ = allow;
    // Taking away insert mode also leaves it.
    if (!allow)
        setInsertMode(false);
}

void HexEditModel::setNoSizeChange(bool fixed) {
    noSizeChange_ = fixed;
    if (fixed)
        setInsertMode(false);
}

// The hex area takes only hex digits and the character area only characters byteForCharacter maps;
// anything else is dropped.
void HexEditModel::typeCharacter(char32_t character) {
    if (readOnlyView_)
        return;
    if (caretArea_ == CaretArea::Hex) {
        if (const auto digit = hexDigitValue(character))
            typeHexDigit(*digit);
    } else if (const auto byte = byteForCharacter(character)) {
        typeByte(*byte);
    }
}

// The caret keeps its offset and restarts at the high nibble.
void HexEditModel::switchArea() {
    caretArea_ = caretArea_ == CaretArea::Hex ? CaretArea::Character : CaretArea::Hex;
    caretNibble_ = Nibble::High;
}

void HexEditModel::toggleInsertMode() {
    if (allowInsertMode_ && !noSizeChange_)
        setInsertMode(!insertMode_);
}

void HexEditModel::backspace() {
    // In overwrite mode backspace only steps the caret back, half a byte at a time in the hex
    // area, and changes no data.
    if (!insertMode_) {
        selection_.reset();
        retreatCaret();
        return;
    }
    if (readOnlyView_)
        return;
    if (selection_) {
        removeSelection();
        return;
    }
    // A byte whose high nibble was just typed counts as before the caret.
    const bool onTypedByte = caretArea_ == CaretArea::Hex && caretNibble_ == Nibble::Low;
    // Example: caret on byte 5 at its low nibble in the hex area removes byte 5; anywhere else
    // byte 4 goes.
    const int32_t target = onTypedByte ? caretOffset_ : caretOffset_ - 1;
    if (target < 0)
        return;
    removeBytes(target, 1);
    moveCaretTo(target, Nibble::High);
}

// Delete removes data only in insert mode.
void HexEditModel::deleteKey() {
    if (insertMode_)
        removeAtCaret();
}

void HexEditModel::removeAtCaret() {
    if (readOnlyView_ || noSizeChange_)
        return;
    if (selection_)
        removeSelection();
    else if (caretOffset_ < dataSize())
        removeBytes(caretOffset_, 1);
    else
        return;
    // Removal can leave the caret past the new end, so it is clamped.
    moveCaretTo(std::min(caretOffset_, lastCaretOffset()), Nibble::High);
}

void HexEditModel::moveCaretBy(int32_t byteDelta, bool extendSelection) {
    const int64_t target = int64_t{caretOffset_} + byteDelta;
    // The sum is clamped in 64 bits, so a huge delta cannot overflow.
    const auto offset = static_cast<int32_t>(std::clamp<int64_t>(target, 0, lastCaretOffset()));
    if (!extendSelection) {
        placeCaret(offset, caretArea_, Nibble::High, false);
        return;
    }
    if (!selection_)
        selectionAnchor_ = caretOffset_;
    caretOffset_ = offset;
    caretNibble_ = Nibble::High;
    // The end is exclusive, except when the move overshot the last position, where the selection
    // runs to the end of data. Example: 10 bytes in overwrite mode, caret 7, delta +5: target 12
    // clamps to 9 and selects 7 to 10, count 3.
    selectBetween(selectionAnchor_, target > offset ? dataSize() : offset);
}

// The bytes from anchor up to end, end excluded, in either order.
void HexEditModel::selectBetween(int32_t anchor, int32_t end) {
    const int32_t first = std::min(anchor, end);
    // The end is clipped to the data size; an empty range clears the selection.
    const int32_t count = std::min(std::max(anchor, end), dataSize()) - first;
    if (count > 0)
        selection_ = ByteRange{first, count};
    else
        selection_.reset();
}

// With no data there is nothing to select and the selection is cleared.
void HexEditModel::selectAll() {
    moveCaretTo(lastCaretOffset(), Nibble::High);
    selectionAnchor_ = 0;
    selectBetween(0, dataSize());
}

// Unlike moveCaretBy, an extended selection here includes the byte under the caret. Example:
// anchor 3, offset 6 selects bytes 3..6, count 4.
void HexEditModel::placeCaret(int32_t offset, CaretArea area, Nibble nibble, bool extendSelection) {
    offset = std::clamp(offset, 0, lastCaretOffset());
    // The end-of-data position and the character area have no low nibble.
    if (offset >= dataSize() || area == CaretArea::Character)
        nibble = Nibble::High;
    if (!extendSelection)
        selection_.reset();
    else if (!selection_)
        selectionAnchor_ = caretOffset_;
    caretArea_ = area;
    caretOffset_ = offset;
    caretNibble_ = nibble;
    if (!extendSelection) {
        selectionAnchor_ = offset;
        return;
    }
    selectBetween(std::min(selectionAnchor_, offset), std::max(selectionAnchor_, offset) + 1);
}

std::u32string HexEditModel::copyText() const {
    // Without a selection the byte under the caret is copied, or nothing when the caret is past
    // the end.
    const int32_t underCaret = caretOffset_ < dataSize() ? 1 : 0;
    const ByteRange range = selection_.value_or(ByteRange{caretOffset_, underCaret});
    static constexpr char32_t kDigits[] = U"0123456789ABCDEF";
    std::u32string text;
    for (int32_t offset = range.first; offset < range.first + range.count; ++offset) {
        const uint8_t byte = byteAt(offset);
        // The character area copies glyphs; the hex area copies space-separated pairs such as "0A
        // FF".
        if (caretArea_ == CaretArea::Character) {
            text += displayCharacter(byte);
            continue;
        }
        if (!text.empty())
            text += U' ';
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0x0F];
    }
    return text;
}

HexEditModel::PasteResult HexEditModel::pasteText(std::u32string_view text) {
    PasteResult result;
    std::vector<uint8_t> bytes;
    // Hex text that does not parse pastes nothing and only sets notHex; character text drops
    // unmappable characters and counts them in leftOut.
    if (caretArea_ == CaretArea::Hex) {
        const auto hexBytes = bytesOfHexText(text);
        if (!hexBytes) {
            result.notHex = true;
            return result;
        }
        bytes = *hexBytes;
    } else {
        for (const char32_t character : text) {
            if (const auto byte = byteForCharacter(character))
                bytes.push_back(*byte);
            else
                ++result.leftOut;
        }
    }
    // offered can exceed pasted when overwrite mode reaches the end of the data.
    result.offered = static_cast<int32_t>(bytes.size());
    result.pasted = paste(bytes);
    return result;
}

std::optional<std::vector<uint8_t>> HexEditModel::bytesOfHexText(std::u32string_view text) {
    return parseHex(text, {.blanksBetween = true});
}

int32_t HexEditModel::rowCount() const {
    const int32_t size = dataSize();
    // Rows are rounded up. In insert mode a full last row gets an extra row for the caret after
    // the last byte. Example: 32 bytes at 16 per row is 2 rows, or 3 in insert mode. Empty data
    // still has one row.
    int32_t rows = size / bytesPerRow_ + (size % bytesPerRow_ != 0 ? 1 : 0);
    if (insertMode_ && size % bytesPerRow_ == 0)
        ++rows;
    return std::max(rows, 1);
}

std::string HexEditModel::gutterText(int32_t row) const {
    const int32_t unit = unitOf(offsetFormat_, bytesPerRow_, bytesPerColumn_);
    const auto offsetOfRow = [&](int32_t r) {
        // The label counts units, not bytes. Example: 16 bytes per row, 4-byte units, row 3 shows
        // offset 12.
        return static_cast<int32_t>(int64_t{r} * bytesPerRow_ / unit);
    };
    const int32_t radix = offsetFormat_.radix;
    const int32_t digits =
        offsetFormat_.automaticWidth
            ? static_cast<int32_t>(digitsInRadix(offsetOfRow(rowCount() - 1), radix, 1).size())
            : offsetFormat_.minimumDigits;
    return offsetFormat_.prefix + digitsInRadix(offsetOfRow(row), radix, digits) +
           offsetFormat_.suffix;
}

// Only columns on a unit boundary get a label, the two-digit hex unit index. Example: unit 4,
// column 8 gives "02" and column 9 gives nothing.
std::string HexEditModel::rulerHexLabel(int column) const {
    if (column % rulerUnit() != 0)
        return {};
    return digitsInRadix(column / rulerUnit(), 16, 2);
}

std::string HexEditModel::rulerCharacterLabel(int column) const {
    const std::string label = rulerHexLabel(column);
    // The character ruler keeps just the last digit of the hex label.
    return label.empty() ? label : label.substr(label.size() - 1);
}

char32_t HexEditModel::displayCharacter(uint8_t byte) {
    if (byte >= 0x20 && byte <= 0x7E)
        return byte;
    return byte == kEuroByte ? kEuroSign : kMiddleDot;
}

// The inverse of displayCharacter for printable ASCII and the euro sign; everything else has no
// byte.
std::optional<uint8_t> HexEditModel::byteForCharacter(char32_t character) {
    if (character >= 0x20 && character <= 0x7E)
        return static_cast<uint8_t>(character);
    if (character == kEuroSign)
        return kEuroByte;
    return std::nullopt;
}

int32_t HexEditModel::lastCaretOffset() const {
    // Insert mode lets the caret stand one past the last byte; overwrite stops on the last byte;
    // empty data gives 0 either way.
    return insertMode_ ? dataSize() : std::max(dataSize() - 1, 0);
}

int32_t HexEditModel::unitOf(const OffsetFormat& format, int row, int column) const {
    switch (format.unit) {
    case OffsetFormat::Unit::Row:
        return row;
    case OffsetFormat::Unit::Column:
        return column;
    case OffsetFormat::Unit::Bytes:
        return format.unitBytes;
    // Ruler units, and any value not listed, fall back to rulerUnit().
    case OffsetFormat::Unit::Ruler:
        break;
    }
    return rulerUnit();
}

void HexEditModel::setInsertMode(bool on) {
    if (insertMode_ == on)
        return;
    // The marks stay: they show what the user changed, in either mode.
    insertMode_ = on;
    // Leaving insert mode can strand the caret on the end-of-data position, so it moves back onto
    // the last byte.
    if (caretOffset_ > lastCaretOffset())
        moveCaretTo(lastCaretOffset(), Nibble::High);
}

void HexEditModel::typeHexDigit(uint8_t digit) {
    const auto highNibble = static_cast<uint8_t>(digit << 4);
    // In insert mode a digit at the high nibble, or over a selection, inserts a new byte with that
    // high nibble and zero low nibble. The caret stays on it at the low nibble, so the next digit
    // fills it in place. Example: "A" then "3" inserts 0xA0, then makes it 0xA3.
    if (insertMode_ && (selection_ || caretNibble_ == Nibble::High)) {
        removeSelection();
        insertByte(highNibble);
        caretNibble_ = Nibble::Low;
        return;
    }
    if (bytes_.empty())
        return;
    selection_.reset();
    const uint8_t old = bytes_[static_cast<size_t>(caretOffset_)];
    const auto typed = static_cast<uint8_t>(caretNibble_ == Nibble::High ? highNibble | (old & 0x0F)
                                                                         : (old & 0xF0) | digit);
    // The byte being completed in insert mode is new, so it is written without setting a mark.
    if (insertMode_)
        bytes_[static_cast<size_t>(caretOffset_)] = typed;
    else
        overwrite(caretOffset_, typed);
    advanceCaret();
}

void HexEditModel::typeByte(uint8_t value) {
    if (insertMode_) {
        removeSelection();
        insertByte(value);
    } else {
        if (bytes_.empty())
            return;
        selection_.reset();
        overwrite(caretOffset_, value);
    }
    advanceCaret();
}

// A mark is set only when the value really changes.
void HexEditModel::overwrite(int32_t offset, uint8_t value) {
    const auto at = static_cast<size_t>(offset);
    if (bytes_[at] == value)
        return;
    bytes_[at] = value;
    marks_[at] = true;
}

// Inserts at the caret without moving it and keeps marks_ the same length as bytes_.
void HexEditModel::insertByte(uint8_t value) {
    bytes_.insert(bytes_.begin() + caretOffset_, value);
    marks_.insert(marks_.begin() + caretOffset_, false);
}

// Insert mode replaces the selection and inserts everything. Overwrite mode writes from the
// selection start or the caret and never grows the data. Example: 10 bytes, caret 8, 5 bytes
// pasted: 2 are written and the caret lands on 9.
int32_t HexEditModel::paste(const std::vector<uint8_t>& bytes) {
    if (readOnlyView_ || bytes.empty())
        return 0;
    const auto count = static_cast<int32_t>(bytes.size());
    if (insertMode_) {
        removeSelection();
        bytes_.insert(bytes_.begin() + caretOffset_, bytes.begin(), bytes.end());
        marks_.insert(marks_.begin() + caretOffset_, bytes.size(), false);
        moveCaretTo(caretOffset_ + count, Nibble::High);
        return count;
    }
    const int32_t first = selection_ ? selection_->first : caretOffset_;
    const int32_t written = std::max(0, std::min(count, dataSize() - first));
    for (int32_t i = 0; i < written; ++i)
        overwrite(first + i, bytes[static_cast<size_t>(i)]);
    selection_.reset();
    moveCaretTo(std::min(first + written, lastCaretOffset()), Nibble::High);
    return written;
}

void HexEditModel::removeSelection() {
    if (!selection_)
        return;
    const int32_t first = selection_->first;
    removeBytes(first, selection_->count);
    moveCaretTo(first, Nibble::High);
}

// The range must lie inside the data; the caret is not moved.
void HexEditModel::removeBytes(int32_t first, int32_t count) {
    bytes_.erase(bytes_.begin() + first, bytes_.begin() + first + count);
    marks_.erase(marks_.begin() + first, marks_.begin() + first + count);
    selection_.reset();
}

void HexEditModel::advanceCaret() {
    // In the hex area the caret steps from high to low nibble, then on to the next byte; it never
    // passes lastCaretOffset().
    if (caretArea_ == CaretArea::Hex && caretNibble_ == Nibble::High)
        caretNibble_ = Nibble::Low;
    else if (caretOffset_ < lastCaretOffset())
        moveCaretTo(caretOffset_ + 1, Nibble::High);
}

void HexEditModel::retreatCaret() {
    if (caretArea_ == CaretArea::Hex && caretNibble_ == Nibble::Low)
        caretNibble_ = Nibble::High;
    else if (caretOffset_ > 0)
        moveCaretTo(caretOffset_ - 1, caretArea_ == CaretArea::Hex ? Nibble::Low : Nibble::High);
}

// Does not clamp and does not clear the selection, but moves the anchor to the new offset.
void HexEditModel::moveCaretTo(int32_t offset, Nibble nibble) {
    caretOffset_ = offset;
    caretNibble_ = nibble;
    selectionAnchor_ = offset;
}

} // namespace lx730::console
