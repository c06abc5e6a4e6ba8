// The hex byte editor's model: offset format and gutter, settings, ruler,
// rows, keyboard editing, and the buffer operations the console's windows use.
#include "console/hex_edit_model.h"
#include "device/gbk.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <utility>

namespace lx730::console {
namespace {

using Bytes = std::vector<uint8_t>;

// Reads the whole buffer through copyBytesOut from offset 0 for dataSize bytes. A refused read is
// recorded as a non-fatal failure and the returned vector then stays all zero. For an empty model
// the count is 0, which the bounds tests show is accepted.
Bytes contents(const HexEditModel& model) {
    Bytes bytes(static_cast<size_t>(model.dataSize()));
    EXPECT_TRUE(model.copyBytesOut(bytes.data(), 0, model.dataSize()).ok());
    return bytes;
}

// Asks isMarked for every offset in turn, so the result is in ascending order. Expected mark lists
// in the tables must be written sorted to compare equal.
std::vector<int32_t> markedOffsets(const HexEditModel& model) {
    std::vector<int32_t> marked;
    for (int32_t offset = 0; offset < model.dataSize(); ++offset)
        if (model.isMarked(offset))
            marked.push_back(offset);
    return marked;
}

// appendBytes with true moves the caret onto the new bytes and selects them (see the AppendBytes
// test). setCaretOffset(0) then drops that selection and puts the caret on byte 0's high nibble.
// The empty case is skipped because setCaretOffset(0) on an empty model throws "Invalid selection
// start".
HexEditModel filledWith(const Bytes& bytes) {
    HexEditModel model;
    model.appendBytes(bytes.data(), static_cast<int32_t>(bytes.size()), true);
    if (!bytes.empty())
        model.setCaretOffset(0);
    return model;
}

// Everything a refused call must leave as it was.
struct Snapshot {
    // The whole buffer, so a refused call that wrote even one byte is caught.
    Bytes bytes;
    std::vector<int32_t> marked;
    int32_t caret;
    CaretArea area;
    Nibble nibble;
    // Compared as an optional, so "no selection" and "a selection" differ even when the caret is
    // the same.
    std::optional<ByteRange> selection;
    bool insertMode;
    int bytesPerRow;
    int bytesPerColumn;
    int rulerBytesPerUnit;
    std::string offsetFormat;
    // The last row's gutter text depends on data size, row size, insert mode and the offset format
    // at once, so a change to any of them alters this string.
    std::string lastGutter;

    // rowCount() is at least 1 even for an empty model (see the Rows test), so rowCount() - 1 is
    // never negative here.
    explicit Snapshot(const HexEditModel& m)
        : bytes(contents(m)), marked(markedOffsets(m)), caret(m.caretOffset()), area(m.caretArea()),
          nibble(m.caretNibble()), selection(m.selection()), insertMode(m.insertMode()),
          bytesPerRow(m.bytesPerRow()), bytesPerColumn(m.bytesPerColumn()),
          rulerBytesPerUnit(m.rulerBytesPerUnit()), offsetFormat(m.offsetFormat()),
          lastGutter(m.gutterText(m.rowCount() - 1)) {}
    // Defaulted memberwise equality; every field's type, including ByteRange inside the optional,
    // must itself support ==.
    bool operator==(const Snapshot&) const = default;
};

// Runs call, which must fail with message and change nothing.
void expectFailed(HexEditModel& model, const std::string& message,
                  const std::function<Status()>& call) {
    // Taken before the call so the comparison afterwards covers every observable part of the
    // model.
    const Snapshot before(model);
    const Status status = call();
    // EXPECT rather than ASSERT, so the message and the unchanged state are still checked when the
    // status wrongly comes back ok.
    EXPECT_FALSE(status.ok()) << "not refused; expected: " << message;
    EXPECT_EQ(status.message(), message);
    EXPECT_TRUE(Snapshot(model) == before) << "refused call changed the model: " << message;
}

// Runs call, which only a bug in the calling code makes wrong: it must throw
// a std::logic_error with message and change nothing.
void expectRejectedAsBug(HexEditModel& model, const std::string& message,
                         const std::function<void()>& call) {
    // Only std::logic_error is caught; any other exception leaves this helper and fails the test
    // through gtest's own handler.
    const Snapshot before(model);
    try {
        call();
        // Reached only when call returned normally; the snapshot check below still runs so a
        // silent change is reported too.
        ADD_FAILURE() << "not refused; expected: " << message;
    } catch (const std::logic_error& error) {
        EXPECT_EQ(error.what(), message);
    }
    // Runs after the catch, so the model must throw before it alters anything, not part way
    // through.
    EXPECT_TRUE(Snapshot(model) == before) << "refused call changed the model: " << message;
}

// ---- Offset format and gutter ----

struct GutterCase {
    // An offset format string, applied after the sizes below so its unit check sees them.
    const char* format;
    int32_t size;
    int bytesPerRow;
    int bytesPerColumn;
    // -1 is the default ruler setting; other values change the unit a format without an explicit
    // unit counts in.
    int rulerBytesPerUnit;
    bool insertMode;
    // Expected rowCount(), which also fixes how many digits the last row's offset has.
    int32_t rows;
    // Only the listed rows are checked; each pair is a row index and its exact gutter text.
    std::vector<std::pair<int32_t, const char*>> gutters; // row, text
};

// Lets gtest print a readable parameter in failure messages instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const GutterCase& c) {
    return out << '"' << c.format << "\" " << c.size << " bytes, " << c.bytesPerRow << " per row";
}

class GutterTable : public ::testing::TestWithParam<GutterCase> {};

// The sizes and insert mode are set before setOffsetFormat because the format checks its unit
// against the current row and column sizes. For example, "r%" with 16 bytes per row is refused, as
// the error table shows.
TEST_P(GutterTable, ShowsEachRowsOffset) {
    const GutterCase& c = GetParam();
    HexEditModel model = filledWith(Bytes(static_cast<size_t>(c.size)));
    model.setBytesPerRow(c.bytesPerRow);
    model.setBytesPerColumn(c.bytesPerColumn);
    model.setRulerBytesPerUnit(c.rulerBytesPerUnit);
    if (c.insertMode)
        model.toggleInsertMode();
    model.setOffsetFormat(c.format);
    // The format reads back exactly as written, not in a normalised form.
    EXPECT_EQ(model.offsetFormat(), c.format);
    EXPECT_EQ(model.rowCount(), c.rows);
    for (const auto& [row, text] : c.gutters)
        EXPECT_EQ(model.gutterText(row), text) << "row " << row;
}

// Worked example for the first case: 1024 bytes at 16 per row give 64 rows. The last row starts at
// 1008 = 0x3F0, three hex digits, so the "-" flag pads every row to three digits: row 0 reads
// "0x000". With 24 bytes the last row starts at 0x10, so two digits are used. With 8 bytes there
// is one row at offset 0, so one digit is used.
INSTANTIATE_TEST_SUITE_P(
    Formats, GutterTable,
    ::testing::Values(
        // The console's format: digits of the last row's offset.
        GutterCase{
            "-!10:0x|", 1024, 16, 1, -1, false, 64, {{0, "0x000"}, {1, "0x010"}, {63, "0x3F0"}}},
        GutterCase{"-!10:0x|", 512, 16, 1, -1, false, 32, {{0, "0x000"}, {31, "0x1F0"}}},
        GutterCase{"-!10:0x|", 24, 16, 1, -1, false, 2, {{0, "0x00"}, {1, "0x10"}}},
        GutterCase{"-!10:0x|", 24, 8, 1, -1, false, 3, {{0, "0x00"}, {1, "0x08"}, {2, "0x10"}}},
        GutterCase{"-!10:0x|", 8, 8, 1, -1, false, 1, {{0, "0x0"}}},
        GutterCase{"-!10:0x|", 0, 16, 1, -1, false, 1, {{0, "0x0"}}},
        // The empty row that insert mode adds counts for the width.
        GutterCase{"-!10:0x|", 256, 16, 1, -1, true, 17, {{0, "0x000"}, {16, "0x100"}}},
        // Units: a row, a column group, a number of bytes, the ruler's unit.
        GutterCase{"r%-!10:|", 24, 8, 1, -1, false, 3, {{0, "0"}, {1, "1"}, {2, "2"}}},
        GutterCase{"R%!0A:|", 48, 4, 1, -1, false, 12, {{10, "10"}, {11, "11"}}},
        GutterCase{"c%4!10:|", 32, 16, 4, -1, false, 2, {{0, "0000"}, {1, "0004"}}},
        GutterCase{"C%-!10:|", 32, 16, 2, -1, false, 2, {{0, "0"}, {1, "8"}}},
        GutterCase{"8%-!10:|", 1024, 16, 1, -1, false, 64, {{0, "00"}, {1, "02"}, {63, "7E"}}},
        GutterCase{"%-!10:|", 64, 16, 1, 2, false, 4, {{0, "00"}, {3, "18"}}},
        GutterCase{"-!10:|", 64, 16, 1, 4, false, 4, {{1, "4"}, {3, "C"}}},
        // Widths are minimums; radixes 2 to 16; prefix and suffix as written.
        GutterCase{"2!10:0x|", 1024, 16, 1, -1, false, 64, {{0, "0x00"}, {63, "0x3F0"}}},
        GutterCase{"3!02:b|", 4, 1, 1, -1, false, 4, {{0, "b000"}, {2, "b010"}, {3, "b011"}}},
        GutterCase{"!08:|", 24, 8, 1, -1, false, 3, {{0, "0"}, {1, "10"}, {2, "20"}}},
        GutterCase{"10:|", 32, 16, 1, -1, false, 2, {{0, "0"}, {1, "10"}}},
        GutterCase{"-!0A:[|]h", 1024, 16, 1, -1, false, 64, {{0, "[0000]h"}, {63, "[1008]h"}}},
        GutterCase{"-!10::|:", 16, 8, 1, -1, false, 2, {{1, ":8:"}}},
        // Absurd widths are capped: no int32 offset needs more than 32 digits.
        GutterCase{
            "FFFFFFFFF!10:|", 16, 16, 1, -1, false, 1, {{0, "00000000000000000000000000000000"}}}));

// A format that setOffsetFormat must refuse under the given row and column sizes, and the exact
// text of the logic_error it throws.
struct FormatErrorCase {
    const char* format;
    int bytesPerRow;
    int bytesPerColumn;
    const char* message;
};

std::ostream& operator<<(std::ostream& out, const FormatErrorCase& c) {
    return out << '"' << c.format << '"';
}

class FormatErrorTable : public ::testing::TestWithParam<FormatErrorCase> {};

// A valid, non-default format is set first so the snapshot can show that a refused format leaves
// it, and the gutter it produces, in place.
TEST_P(FormatErrorTable, KeepsThePreviousFormat) {
    const FormatErrorCase& c = GetParam();
    HexEditModel model = filledWith(Bytes(48));
    model.setBytesPerRow(c.bytesPerRow);
    model.setBytesPerColumn(c.bytesPerColumn);
    model.setOffsetFormat("4!0A:#|");
    expectRejectedAsBug(model, c.message, [&] { model.setOffsetFormat(c.format); });
}

// The refused radix is echoed in lower-case hex with an "h" suffix, so "1F" appears as "1fh". Unit
// numbers are read in hex, so "10%" is reported as 16. "r%" and "c%" are refused when the current
// row size (16) or column size (3) is not one of 1, 2, 4, 8.
INSTANTIATE_TEST_SUITE_P(
    Errors, FormatErrorTable,
    ::testing::Values(
        FormatErrorCase{"", 16, 1, "Missing char in offset format: number radix"},
        FormatErrorCase{"-!:0x|", 16, 1, "Missing char in offset format: number radix"},
        FormatErrorCase{"-10:0x|", 16, 1, "Missing char in offset format: number radix"},
        FormatErrorCase{"4%", 16, 1, "Missing char in offset format: number radix"},
        FormatErrorCase{"-!10", 16, 1, "Missing char in offset format: :"},
        FormatErrorCase{"-!10;0x|", 16, 1, "Missing char in offset format: :"},
        FormatErrorCase{"-!10:0x", 16, 1, "Missing char in offset format: |"},
        FormatErrorCase{"-!11:0x|", 16, 1,
                        "Invalid radix in offset format (11h), allowed: 02h..10h"},
        FormatErrorCase{"-!1F:0x|", 16, 1,
                        "Invalid radix in offset format (1fh), allowed: 02h..10h"},
        FormatErrorCase{"-!1:0x|", 16, 1, "Invalid radix in offset format (1h), allowed: 02h..10h"},
        FormatErrorCase{"-!0:0x|", 16, 1, "Invalid radix in offset format (0h), allowed: 02h..10h"},
        FormatErrorCase{"3%-!10:|", 16, 1, "Invalid bytes per unit value 3, allowed: 1,2,4,8"},
        FormatErrorCase{"10%-!10:|", 16, 1, "Invalid bytes per unit value 16, allowed: 1,2,4,8"},
        FormatErrorCase{"0%-!10:|", 16, 1, "Invalid bytes per unit value 0, allowed: 1,2,4,8"},
        FormatErrorCase{"r%-!10:|", 16, 1, "Invalid bytes per unit value 16, allowed: 1,2,4,8"},
        FormatErrorCase{"c%-!10:|", 8, 3, "Invalid bytes per unit value 3, allowed: 1,2,4,8"}));

// While a row- or column-based format is in force, the matching size setter is checked against the
// same 1, 2, 4, 8 rule. A size of 4 is accepted and row 5 then shows "5"; 16 or 3 throws, and the
// snapshot confirms the size stays at its last accepted value.
TEST(OffsetUnit, FollowsRowAndColumnSizesAndRefusesSizesItCannotUse) {
    HexEditModel model = filledWith(Bytes(32));
    model.setBytesPerRow(8);
    model.setOffsetFormat("r%-!10:|");
    model.setBytesPerRow(4);
    EXPECT_EQ(model.gutterText(5), "5");
    expectRejectedAsBug(model, "Invalid bytes per unit value 16, allowed: 1,2,4,8",
                        [&] { model.setBytesPerRow(16); });

    model.setOffsetFormat("c%-!10:|");
    model.setBytesPerColumn(2);
    EXPECT_EQ(model.gutterText(1), "2");
    expectRejectedAsBug(model, "Invalid bytes per unit value 3, allowed: 1,2,4,8",
                        [&] { model.setBytesPerColumn(3); });
}

// ---- Settings ----

struct SettingCase {
    const char* name;
    // A setter and getter held as std::function, so one loop can drive every setting alike.
    std::function<void(HexEditModel&, int)> set;
    std::function<int(const HexEditModel&)> get;
    std::vector<int> accepted;
    std::vector<std::pair<int, const char*>> refused;
};

// The accepted lists include both ends of each range (1 and 256 for the row and column sizes). The
// ruler accepts -1 besides the powers of two; its refusal message quotes the offending value,
// while the row and column messages do not.
TEST(Settings, AcceptTheirRangeAndRefuseTheRestWithTheirTexts) {
    const SettingCase cases[] = {
        {"BytesPerRow",
         [](HexEditModel& m, int v) { m.setBytesPerRow(v); },
         [](const HexEditModel& m) { return m.bytesPerRow(); },
         {1, 8, 256},
         {{0, "Invalid bytes per line argument"},
          {257, "Invalid bytes per line argument"},
          {-16, "Invalid bytes per line argument"}}},
        {"BytesPerColumn",
         [](HexEditModel& m, int v) { m.setBytesPerColumn(v); },
         [](const HexEditModel& m) { return m.bytesPerColumn(); },
         {1, 3, 256},
         {{0, "Invalid bytes per column argument"}, {257, "Invalid bytes per column argument"}}},
        {"RulerBytesPerUnit",
         [](HexEditModel& m, int v) { m.setRulerBytesPerUnit(v); },
         [](const HexEditModel& m) { return m.rulerBytesPerUnit(); },
         {-1, 1, 2, 4, 8},
         {{0, "Invalid ruler bytes per unit value 0, allowed: -1,1,2,4,8"},
          {3, "Invalid ruler bytes per unit value 3, allowed: -1,1,2,4,8"},
          {16, "Invalid ruler bytes per unit value 16, allowed: -1,1,2,4,8"},
          {-2, "Invalid ruler bytes per unit value -2, allowed: -1,1,2,4,8"}}},
    };
    // Each setting gets a fresh 40-byte model. The accepted values are applied in order, so each
    // refusal is checked against the last accepted value, for example 256 bytes per row. The
    // default format has no unit, so row sizes up to 256 pass its check.
    for (const SettingCase& c : cases) {
        SCOPED_TRACE(c.name);
        HexEditModel model = filledWith(Bytes(40));
        for (int value : c.accepted) {
            c.set(model, value);
            EXPECT_EQ(c.get(model), value);
        }
        for (const auto& [value, message] : c.refused)
            expectRejectedAsBug(model, message, [&] { c.set(model, value); });
    }
}

// A default-constructed model with no data, in overwrite mode, with insert mode allowed and size
// changes permitted.
TEST(Settings, StartAsTheConsoleExpects) {
    const HexEditModel model;
    EXPECT_EQ(model.bytesPerRow(), 16);
    EXPECT_EQ(model.bytesPerColumn(), 1);
    EXPECT_EQ(model.rulerBytesPerUnit(), -1);
    EXPECT_EQ(model.offsetFormat(), "-!10:0x|");
    EXPECT_TRUE(model.allowInsertMode());
    EXPECT_FALSE(model.noSizeChange());
    EXPECT_FALSE(model.readOnlyView());
    EXPECT_FALSE(model.insertMode());
    EXPECT_EQ(model.dataSize(), 0);
    EXPECT_EQ(model.documentName(), "Untitled");
}

// ---- Ruler and rows ----

TEST(Ruler, LabelsEachByteOfTheRowInHexAndItsLastDigitOverTheCharacters) {
    // The same model is reused, so the labels must follow a change of row size from 16 to 8.
    HexEditModel model;
    const char* const digits = "0123456789ABCDEF";
    for (int bytesPerRow : {16, 8}) {
        model.setBytesPerRow(bytesPerRow);
        for (int column = 0; column < bytesPerRow; ++column) {
            // The hex label is the column number in two upper-case hex digits.
            EXPECT_EQ(model.rulerHexLabel(column), std::string("0") + digits[column]);
            // The character label is that number's last hex digit.
            EXPECT_EQ(model.rulerCharacterLabel(column), std::string(1, digits[column]));
        }
    }
}

// With a ruler unit of 2, only the first column of each unit is labelled, and the label is the
// unit number. Column 30 is unit 15, shown "0F" and "F"; column 1 gets empty labels.
TEST(Ruler, LabelsEveryUnitOfBytesOnce) {
    HexEditModel model;
    model.setBytesPerRow(32);
    model.setRulerBytesPerUnit(2);
    EXPECT_EQ(model.rulerHexLabel(0), "00");
    EXPECT_EQ(model.rulerHexLabel(1), "");
    EXPECT_EQ(model.rulerCharacterLabel(1), "");
    EXPECT_EQ(model.rulerHexLabel(30), "0F");
    EXPECT_EQ(model.rulerCharacterLabel(30), "F");
    // Back to unit 1, every column is labelled again: column 31 reads "1F", with "F" over the
    // characters.
    model.setRulerBytesPerUnit(1);
    EXPECT_EQ(model.rulerHexLabel(31), "1F");
    EXPECT_EQ(model.rulerCharacterLabel(31), "F");
}

// rowCount is the size divided by bytesPerRow, rounded up, with a minimum of 1. Insert mode adds a
// row only when the last row is full: 16 bytes at 16 per row give 2 rows, while 17 bytes stay at 2
// rows. An empty buffer has 1 row in both modes.
TEST(Rows, CountWholeRowsPlusTheInsertRowAndOneForNothing) {
    struct Case {
        int32_t size;
        int bytesPerRow;
        bool insertMode;
        int32_t rows;
    };
    const Case cases[] = {{0, 16, false, 1},  {0, 16, true, 1},      {1, 16, false, 1},
                          {16, 16, false, 1}, {16, 16, true, 2},     {17, 16, false, 2},
                          {17, 16, true, 2},  {1024, 16, false, 64}, {1024, 16, true, 65},
                          {24, 8, false, 3},  {5, 1, false, 5},      {5, 1, true, 6}};
    for (const Case& c : cases) {
        HexEditModel model = filledWith(Bytes(static_cast<size_t>(c.size)));
        model.setBytesPerRow(c.bytesPerRow);
        if (c.insertMode)
            model.toggleInsertMode();
        EXPECT_EQ(model.rowCount(), c.rows)
            << c.size << " bytes, " << c.bytesPerRow << " per row, insert " << c.insertMode;
    }
}

// ---- Keyboard editing ----

// Keys as typed: characters, and {Tab} {Ins} {BS} {Del} {^Del} for the keys.
void press(HexEditModel& model, std::u32string_view keys) {
    // Maps each key token to the model's no-argument member function it stands for.
    const std::pair<std::u32string_view, void (HexEditModel::*)()> named[] = {
        {U"{Tab}", &HexEditModel::switchArea},     {U"{Ins}", &HexEditModel::toggleInsertMode},
        {U"{BS}", &HexEditModel::backspace},       {U"{Del}", &HexEditModel::deleteKey},
        {U"{^Del}", &HexEditModel::removeAtCaret},
    };
    // Named tokens are matched first. Any character that does not start one, a lone '{' included,
    // is typed as a single char32_t.
    while (!keys.empty()) {
        bool matched = false;
        for (const auto& [name, action] : named) {
            if (keys.starts_with(name)) {
                (model.*action)();
                keys.remove_prefix(name.size());
                matched = true;
                break;
            }
        }
        if (!matched) {
            model.typeCharacter(keys.front());
            keys.remove_prefix(1);
        }
    }
}

// Where the caret sits: byte offset, area, and, in the hex area, which half of the byte.
struct Caret {
    int32_t offset;
    CaretArea area;
    Nibble nibble;
};

// Short aliases that keep the table rows narrow.
constexpr CaretArea kHex = CaretArea::Hex;
constexpr CaretArea kChar = CaretArea::Character;
constexpr Nibble kHigh = Nibble::High;
constexpr Nibble kLow = Nibble::Low;

// One keyboard case: starting bytes and caret, keys pressed, then the bytes, mark list and caret
// expected afterwards.
struct EditCase {
    const char* name;
    Bytes start;
    Caret caret;
    bool insertMode;
    // Its count is at least 1; the byte under the caret at the start is the range's last byte.
    std::optional<ByteRange> selection; // selected by extending from its first byte to its last
    std::u32string keys;
    Bytes bytes;
    std::vector<int32_t> marked;
    Caret caretAfter;
};

std::ostream& operator<<(std::ostream& out, const EditCase& c) {
    return out << c.name;
}

class EditTable : public ::testing::TestWithParam<EditCase> {};

// Insert mode is switched on before the caret is placed, because only in insert mode may the caret
// sit at offset == size (the "appends at the end" cases rely on this). A selection is built from
// its first byte to its last with high nibbles. The ASSERT stops the case if that setup does not
// give the range asked for.
TEST_P(EditTable, ChangesBytesMarksAndCaret) {
    const EditCase& c = GetParam();
    HexEditModel model = filledWith(c.start);
    if (c.insertMode)
        model.toggleInsertMode();
    if (c.selection) {
        model.placeCaret(c.selection->first, c.caret.area, kHigh, false);
        model.placeCaret(c.selection->first + c.selection->count - 1, c.caret.area, kHigh, true);
        ASSERT_EQ(model.selection(), c.selection);
    } else {
        model.placeCaret(c.caret.offset, c.caret.area, c.caret.nibble, false);
    }
    press(model, c.keys);
    EXPECT_EQ(contents(model), c.bytes);
    EXPECT_EQ(markedOffsets(model), c.marked);
    EXPECT_EQ(model.caretOffset(), c.caretAfter.offset);
    EXPECT_EQ(model.caretArea(), c.caretAfter.area);
    EXPECT_EQ(model.caretNibble(), c.caretAfter.nibble);
}

// In overwrite mode the size never changes, except through ctrl+delete. A byte is marked only when
// its value actually changes, and the caret never moves past the last byte. For "stops at the last
// byte", '1' and '2' make 0x12 at byte 1 and leave the caret on its low nibble; '3' then
// overwrites that nibble, giving 0x13. For "non-hex ignored", only '5' is a hex digit, giving 0x50
// with the caret on byte 0's low nibble.
INSTANTIATE_TEST_SUITE_P(
    Overwrite, EditTable,
    ::testing::Values(
        EditCase{"both nibbles",
                 {0, 0, 0},
                 {0, kHex, kHigh},
                 false,
                 {},
                 U"A5",
                 {0xA5, 0, 0},
                 {0},
                 {1, kHex, kHigh}},
        EditCase{"lower case",
                 {0, 0, 0},
                 {0, kHex, kHigh},
                 false,
                 {},
                 U"a5",
                 {0xA5, 0, 0},
                 {0},
                 {1, kHex, kHigh}},
        EditCase{"non-hex ignored",
                 {0, 0},
                 {0, kHex, kHigh},
                 false,
                 {},
                 U"g -z€中5",
                 {0x50, 0},
                 {0},
                 {0, kHex, kLow}},
        EditCase{"low nibble",
                 {0x12, 0x34},
                 {0, kHex, kLow},
                 false,
                 {},
                 U"F",
                 {0x1F, 0x34},
                 {0},
                 {1, kHex, kHigh}},
        EditCase{"same value, no mark",
                 {0xA5, 0},
                 {0, kHex, kHigh},
                 false,
                 {},
                 U"A5",
                 {0xA5, 0},
                 {},
                 {1, kHex, kHigh}},
        EditCase{"mark from the changing nibble",
                 {0xA5},
                 {0, kHex, kHigh},
                 false,
                 {},
                 U"A6",
                 {0xA6},
                 {0},
                 {0, kHex, kLow}},
        EditCase{"stops at the last byte",
                 {0, 0},
                 {1, kHex, kHigh},
                 false,
                 {},
                 U"123",
                 {0, 0x13},
                 {1},
                 {1, kHex, kLow}},
        EditCase{"empty buffer", {}, {0, kHex, kHigh}, false, {}, U"A5", {}, {}, {0, kHex, kHigh}},
        EditCase{"characters",
                 {0, 0, 0},
                 {0, kChar, kHigh},
                 false,
                 {},
                 U"Hi",
                 {'H', 'i', 0},
                 {0, 1},
                 {2, kChar, kHigh}},
        EditCase{"euro and no double-byte",
                 {0, 0},
                 {0, kChar, kHigh},
                 false,
                 {},
                 U"中·€\u00E9\t",
                 {0x80, 0},
                 {0},
                 {1, kChar, kHigh}},
        EditCase{"characters stop at the end",
                 {0, 0},
                 {1, kChar, kHigh},
                 false,
                 {},
                 U"xy",
                 {0, 'y'},
                 {1},
                 {1, kChar, kHigh}},
        EditCase{"same character, no mark",
                 {'A', 'B'},
                 {0, kChar, kHigh},
                 false,
                 {},
                 U"AC",
                 {'A', 'C'},
                 {1},
                 {1, kChar, kHigh}},
        EditCase{"selection not replaced",
                 {0, 0x11, 0x22},
                 {0, kHex, kHigh},
                 false,
                 ByteRange{0, 2},
                 U"F",
                 {0, 0xF1, 0x22},
                 {1},
                 {1, kHex, kLow}},
        EditCase{"tab to characters",
                 {0, 0},
                 {1, kHex, kLow},
                 false,
                 {},
                 U"{Tab}",
                 {0, 0},
                 {},
                 {1, kChar, kHigh}},
        EditCase{"tab and back",
                 {0, 0},
                 {1, kHex, kLow},
                 false,
                 {},
                 U"{Tab}{Tab}",
                 {0, 0},
                 {},
                 {1, kHex, kHigh}},
        EditCase{"tab then type",
                 {0, 0},
                 {0, kHex, kHigh},
                 false,
                 {},
                 U"{Tab}A",
                 {'A', 0},
                 {0},
                 {1, kChar, kHigh}},
        EditCase{"insert keeps the marks",
                 {0, 0},
                 {0, kHex, kHigh},
                 false,
                 {},
                 U"5{Ins}",
                 {0x50, 0},
                 {0},
                 {0, kHex, kLow}},
        EditCase{"backspace steps back a nibble",
                 {0x11, 0x22, 0x33},
                 {2, kHex, kHigh},
                 false,
                 {},
                 U"{BS}",
                 {0x11, 0x22, 0x33},
                 {},
                 {1, kHex, kLow}},
        EditCase{"backspace twice",
                 {0x11, 0x22, 0x33},
                 {2, kHex, kHigh},
                 false,
                 {},
                 U"{BS}{BS}",
                 {0x11, 0x22, 0x33},
                 {},
                 {1, kHex, kHigh}},
        EditCase{"backspace at the start",
                 {0x11},
                 {0, kHex, kHigh},
                 false,
                 {},
                 U"{BS}",
                 {0x11},
                 {},
                 {0, kHex, kHigh}},
        EditCase{"backspace in characters",
                 {0x11, 0x22, 0x33},
                 {2, kChar, kHigh},
                 false,
                 {},
                 U"{BS}",
                 {0x11, 0x22, 0x33},
                 {},
                 {1, kChar, kHigh}},
        EditCase{"delete does nothing",
                 {0x11, 0x22},
                 {0, kHex, kHigh},
                 false,
                 {},
                 U"{Del}",
                 {0x11, 0x22},
                 {},
                 {0, kHex, kHigh}},
        EditCase{"ctrl+delete removes the byte",
                 {0x11, 0x22, 0x33},
                 {1, kHex, kLow},
                 false,
                 {},
                 U"{^Del}",
                 {0x11, 0x33},
                 {},
                 {1, kHex, kHigh}},
        EditCase{"ctrl+delete keeps later marks",
                 {0x11, 0x22, 0x33},
                 {2, kChar, kHigh},
                 false,
                 {},
                 U"x{BS}{BS}{^Del}",
                 {0x22, 'x'},
                 {1},
                 {0, kChar, kHigh}},
        EditCase{"ctrl+delete the last byte",
                 {0x11, 0x22},
                 {1, kHex, kHigh},
                 false,
                 {},
                 U"{^Del}",
                 {0x11},
                 {},
                 {0, kHex, kHigh}},
        EditCase{"ctrl+delete the only byte",
                 {0x11},
                 {0, kHex, kHigh},
                 false,
                 {},
                 U"{^Del}",
                 {},
                 {},
                 {0, kHex, kHigh}},
        EditCase{"ctrl+delete a selection",
                 {0, 0x11, 0x22, 0x33},
                 {0, kHex, kHigh},
                 false,
                 ByteRange{1, 2},
                 U"{^Del}",
                 {0, 0x33},
                 {},
                 {1, kHex, kHigh}}));

// In insert mode, a hex digit on a high nibble inserts a new byte holding it, and the low nibble
// then fills in that byte. Bytes added this way are not marked, and even overwriting the low
// nibble of an existing byte sets no mark. A selection is removed first and the new byte goes in
// its place.
INSTANTIATE_TEST_SUITE_P(
    Insert, EditTable,
    ::testing::Values(
        EditCase{"high nibble inserts",
                 {0x11, 0x22},
                 {1, kHex, kHigh},
                 true,
                 {},
                 U"A",
                 {0x11, 0xA0, 0x22},
                 {},
                 {1, kHex, kLow}},
        EditCase{"low nibble replaces",
                 {0x11, 0x22},
                 {1, kHex, kHigh},
                 true,
                 {},
                 U"A5",
                 {0x11, 0xA5, 0x22},
                 {},
                 {2, kHex, kHigh}},
        EditCase{"low nibble of a byte already there",
                 {0x12, 0x34},
                 {0, kHex, kLow},
                 true,
                 {},
                 U"F",
                 {0x1F, 0x34},
                 {},
                 {1, kHex, kHigh}},
        EditCase{"appends at the end",
                 {0x11},
                 {1, kHex, kHigh},
                 true,
                 {},
                 U"A5B",
                 {0x11, 0xA5, 0xB0},
                 {},
                 {2, kHex, kLow}},
        EditCase{"into nothing", {}, {0, kHex, kHigh}, true, {}, U"7", {0x70}, {}, {0, kHex, kLow}},
        EditCase{"characters",
                 {0x11, 0x22},
                 {1, kChar, kHigh},
                 true,
                 {},
                 U"ab",
                 {0x11, 'a', 'b', 0x22},
                 {},
                 {3, kChar, kHigh}},
        EditCase{"characters without a code",
                 {0x11},
                 {0, kChar, kHigh},
                 true,
                 {},
                 U"中\u00B7",
                 {0x11},
                 {},
                 {0, kChar, kHigh}},
        EditCase{"digit replaces the selection",
                 {0, 0x11, 0x22, 0x33},
                 {0, kHex, kHigh},
                 true,
                 ByteRange{1, 2},
                 U"A",
                 {0, 0xA0, 0x33},
                 {},
                 {1, kHex, kLow}},
        EditCase{"character replaces the selection",
                 {0, 0x11, 0x22, 0x33},
                 {0, kChar, kHigh},
                 true,
                 ByteRange{1, 2},
                 U"z",
                 {0, 'z', 0x33},
                 {},
                 {2, kChar, kHigh}},
        EditCase{"insert off keeps the caret on a byte",
                 {0x11},
                 {1, kHex, kHigh},
                 true,
                 {},
                 U"{Ins}",
                 {0x11},
                 {},
                 {0, kHex, kHigh}},
        EditCase{"backspace removes the byte before",
                 {0x11, 0x22, 0x33},
                 {2, kHex, kHigh},
                 true,
                 {},
                 U"{BS}",
                 {0x11, 0x33},
                 {},
                 {1, kHex, kHigh}},
        EditCase{"backspace at the start",
                 {0x11},
                 {0, kHex, kHigh},
                 true,
                 {},
                 U"{BS}",
                 {0x11},
                 {},
                 {0, kHex, kHigh}},
        EditCase{"backspace takes back a typed nibble",
                 {0x11},
                 {1, kHex, kHigh},
                 true,
                 {},
                 U"A{BS}",
                 {0x11},
                 {},
                 {1, kHex, kHigh}},
        EditCase{"backspace in characters",
                 {0x11, 0x22},
                 {2, kChar, kHigh},
                 true,
                 {},
                 U"{BS}",
                 {0x11},
                 {},
                 {1, kChar, kHigh}},
        EditCase{"backspace removes the selection",
                 {0, 0x11, 0x22, 0x33},
                 {0, kHex, kHigh},
                 true,
                 ByteRange{0, 3},
                 U"{BS}",
                 {0x33},
                 {},
                 {0, kHex, kHigh}},
        EditCase{"delete removes the byte under the caret",
                 {0x11, 0x22, 0x33},
                 {1, kHex, kHigh},
                 true,
                 {},
                 U"{Del}",
                 {0x11, 0x33},
                 {},
                 {1, kHex, kHigh}},
        EditCase{"delete at the end",
                 {0x11},
                 {1, kHex, kHigh},
                 true,
                 {},
                 U"{Del}",
                 {0x11},
                 {},
                 {1, kHex, kHigh}},
        EditCase{"delete the selection",
                 {0, 0x11, 0x22, 0x33},
                 {0, kChar, kHigh},
                 true,
                 ByteRange{2, 2},
                 U"{Del}",
                 {0, 0x11},
                 {},
                 {2, kChar, kHigh}},
        EditCase{"ctrl+delete",
                 {0x11, 0x22},
                 {0, kHex, kHigh},
                 true,
                 {},
                 U"{^Del}",
                 {0x22},
                 {},
                 {0, kHex, kHigh}}));

// '5' writes and marks byte 0. Once insert mode is switched on, either setting turns it off at
// once, and later {Ins} presses are refused. '7' then overwrites byte 0's low nibble, giving 0x57
// in a buffer whose size is unchanged.
TEST(InsertMode, IsRefusedWhenNotAllowedOrTheSizeIsFixedAndEndsWhenEitherIsSet) {
    // Captureless lambdas, so each converts to the plain function pointer in the pair.
    const std::pair<const char*, void (*)(HexEditModel&)> refusals[] = {
        {"AllowInsertMode false", [](HexEditModel& m) { m.setAllowInsertMode(false); }},
        {"NoSizeChange", [](HexEditModel& m) { m.setNoSizeChange(true); }},
    };
    for (const auto& [name, refuse] : refusals) {
        SCOPED_TRACE(name);
        HexEditModel model = filledWith({0, 0});
        press(model, U"5{Ins}");
        ASSERT_TRUE(model.insertMode());
        refuse(model);
        EXPECT_FALSE(model.insertMode());
        press(model, U"7{Ins}");
        EXPECT_FALSE(model.insertMode());
        EXPECT_EQ(contents(model), (Bytes{0x57, 0}));
        EXPECT_EQ(markedOffsets(model), std::vector<int32_t>{0});
    }
}

// The model is in overwrite mode, where {Del} already does nothing, so ctrl+delete is the key
// whose removal the fixed size must block.
TEST(FixedSize, CtrlDeleteRemovesNothing) {
    HexEditModel model = filledWith({0x11, 0x22});
    model.setNoSizeChange(true);
    press(model, U"{^Del}{Del}");
    EXPECT_EQ(contents(model), (Bytes{0x11, 0x22}));
}

// Keys are pressed both in insert mode and, after the toggle, in overwrite mode. Neither typing
// nor any removal changes the bytes or sets a mark, yet caret movement still works.
TEST(ReadOnlyView, RefusesTypingAndRemovingButMovesTheCaret) {
    HexEditModel model = filledWith({0x11, 0x22, 0x33});
    model.toggleInsertMode();
    model.setReadOnlyView(true);
    press(model, U"A{^Del}{Del}{BS}{Tab}x");
    model.toggleInsertMode();
    press(model, U"{Tab}F{^Del}{BS}");
    EXPECT_EQ(contents(model), (Bytes{0x11, 0x22, 0x33}));
    EXPECT_TRUE(markedOffsets(model).empty());
    model.moveCaretBy(2, false);
    EXPECT_EQ(model.caretOffset(), 2);
}

// The anchor is the caret's offset when extending starts, 16. Stepping to 17 selects {16, 1}. A
// step of 100 is clamped to the last byte, 39, and selects 16 to 39, 24 bytes. Stepping back to 19
// leaves {16, 3}, and back to the anchor leaves no selection. Going below it selects 6 to 15.
TEST(Navigation, MovesWithinTheBytesAndExtendsTheSelectionFromItsStart) {
    HexEditModel model = filledWith(Bytes(40));
    model.moveCaretBy(16, false);
    EXPECT_EQ(model.caretOffset(), 16);
    // One step, one byte; a step past the last byte takes it too.
    model.moveCaretBy(1, true);
    EXPECT_EQ(model.selection(), (ByteRange{16, 1}));
    model.moveCaretBy(100, true);
    EXPECT_EQ(model.caretOffset(), 39);
    EXPECT_EQ(model.selection(), (ByteRange{16, 24}));
    model.moveCaretBy(-20, true);
    EXPECT_EQ(model.selection(), (ByteRange{16, 3}));
    model.moveCaretBy(-3, true);
    EXPECT_EQ(model.selection(), std::nullopt);
    model.moveCaretBy(-10, true);
    EXPECT_EQ(model.selection(), (ByteRange{6, 10}));
    // A negative offset is clamped to 0. In the character area a low nibble is not kept, and the
    // caret lands on High.
    model.placeCaret(-5, CaretArea::Character, Nibble::Low, false);
    EXPECT_EQ(model.selection(), std::nullopt);
    EXPECT_EQ(model.caretOffset(), 0);
    EXPECT_EQ(model.caretNibble(), Nibble::High);
    model.toggleInsertMode();
    // With insert mode on, offset 40 (== size) is accepted, but there is no byte there, so the
    // nibble is forced to High.
    model.placeCaret(40, CaretArea::Hex, Nibble::Low, false);
    EXPECT_EQ(model.caretOffset(), 40);
    EXPECT_EQ(model.caretNibble(), Nibble::High);
}

// ---- Clipboard ----

struct PasteCase {
    const char* name;
    Bytes start;
    CaretArea area;
    bool insertMode;
    std::optional<ByteRange> selection; // else the caret on byte 1
    std::u32string text;
    Bytes bytes;
    std::vector<int32_t> marked;
    int32_t caretAfter;
};

std::ostream& operator<<(std::ostream& out, const PasteCase& c) {
    return out << c.name;
}

class PasteTable : public ::testing::TestWithParam<PasteCase> {};

// Without a selection, both placeCaret calls target byte 1 and the second does not extend, so the
// caret simply sits there. Every case expects the selection to be gone after the paste.
TEST_P(PasteTable, WritesWhatTheAreaTakesAndKeepsTheSizeInOverwriteMode) {
    const PasteCase& c = GetParam();
    HexEditModel model = filledWith(c.start);
    if (c.insertMode)
        model.toggleInsertMode();
    const ByteRange caret{1, 1};
    const ByteRange range = c.selection.value_or(caret);
    model.placeCaret(range.first, c.area, kHigh, false);
    model.placeCaret(range.first + range.count - 1, c.area, kHigh, c.selection.has_value());
    model.pasteText(c.text);
    EXPECT_EQ(contents(model), c.bytes);
    EXPECT_EQ(markedOffsets(model), c.marked);
    EXPECT_EQ(model.caretOffset(), c.caretAfter);
    EXPECT_EQ(model.selection(), std::nullopt);
}

// Hex pastes ignore spaces and line breaks, and a pair of digits forms each byte. " a1 B2\r\n0c"
// writes A1, B2 and 0C at bytes 1 to 3 and leaves the caret at 4. In overwrite mode writing stops
// at the last byte. A single non-hex character, or an odd number of digits, refuses the whole
// paste. An unchanged value sets no mark, and bytes inserted in insert mode are never marked.
INSTANTIATE_TEST_SUITE_P(
    Clipboard, PasteTable,
    ::testing::Values(PasteCase{"hex digits, blanks and line breaks ignored",
                                Bytes(5),
                                kHex,
                                false,
                                {},
                                U" a1 B2\r\n0c",
                                Bytes{0, 0xA1, 0xB2, 0x0C, 0},
                                {1, 2, 3},
                                4},
                      PasteCase{"stops at the end of the data",
                                Bytes(3),
                                kHex,
                                false,
                                {},
                                U"11 22 33 44",
                                Bytes{0, 0x11, 0x22},
                                {1, 2},
                                2},
                      PasteCase{"from the selection's first byte on, past its end",
                                Bytes(5),
                                kHex,
                                false,
                                ByteRange{1, 1},
                                U"1122",
                                Bytes{0, 0x11, 0x22, 0, 0},
                                {1, 2},
                                3},
                      PasteCase{"same values set no marks",
                                Bytes{0, 7, 0},
                                kHex,
                                false,
                                {},
                                U"07 09",
                                Bytes{0, 7, 9},
                                {2},
                                2},
                      PasteCase{"another character pastes nothing",
                                Bytes(3),
                                kHex,
                                false,
                                {},
                                U"11 2x",
                                Bytes(3),
                                {},
                                1},
                      PasteCase{"an odd digit count pastes nothing",
                                Bytes(3),
                                kHex,
                                false,
                                {},
                                U"112",
                                Bytes(3),
                                {},
                                1},
                      PasteCase{"characters as bytes, those without a byte left out",
                                Bytes(5),
                                kChar,
                                false,
                                {},
                                U"A中b",
                                Bytes{0, 'A', 'b', 0, 0},
                                {1, 2},
                                3},
                      PasteCase{"insert mode puts the bytes in place of the selection",
                                Bytes{1, 2, 3, 4},
                                kHex,
                                true,
                                ByteRange{1, 2},
                                U"AA BB CC",
                                Bytes{1, 0xAA, 0xBB, 0xCC, 4},
                                {},
                                4},
                      PasteCase{"insert mode at the caret",
                                Bytes{1, 2},
                                kChar,
                                true,
                                {},
                                U"xy",
                                Bytes{1, 'x', 'y', 2},
                                {},
                                3}));

// What a paste reports, for the editor to say what it left out.
TEST(Clipboard, PasteReportsWhatItLeftOut) {
    struct Case {
        const char* name;
        CaretArea area;
        std::u32string text;
        HexEditModel::PasteResult expected;
    };
    // With 4 bytes and the caret on byte 1, only 3 of 4 offered bytes fit. Hex text that cannot be
    // parsed reports notHex with zero counts. In the character area, 中 has no byte, so 2 bytes are
    // offered and pasted and 1 character is left out.
    const Case cases[] = {
        {"all of it", kHex, U"11 22", {false, 2, 2, 0}},
        {"cut short at the end", kHex, U"11 22 33 44", {false, 4, 3, 0}},
        {"not hex", kHex, U"11 zz", {true, 0, 0, 0}},
        {"characters without a byte", kChar, U"a中b", {false, 2, 2, 1}},
        {"nothing", kHex, U"", {false, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HexEditModel model = filledWith(Bytes(4));
        model.placeCaret(1, c.area, kHigh, false);
        const auto result = model.pasteText(c.text);
        EXPECT_EQ(result.notHex, c.expected.notHex);
        EXPECT_EQ(result.offered, c.expected.offered);
        EXPECT_EQ(result.pasted, c.expected.pasted);
        EXPECT_EQ(result.leftOut, c.expected.leftOut);
    }
}

// copyText writes each byte as two upper-case hex digits, separated by single spaces.
TEST(Clipboard, SelectAllTakesEveryByte) {
    HexEditModel model = filledWith(Bytes{1, 2, 3});
    model.selectAll();
    EXPECT_EQ(model.selection(), (ByteRange{0, 3}));
    EXPECT_EQ(model.copyText(), U"01 02 03");
}

// 48 digits in three space-separated groups give 24 bytes, exactly filling the buffer from offset
// 0, so nothing is cut short.
TEST(Clipboard, A48DigitKeyPastesInOneGo) {
    HexEditModel model = filledWith(Bytes(24));
    model.pasteText(U"0123456789ABCDEF FEDCBA9876543210 0011223344556677");
    const Bytes expected{0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF, 0xFE, 0xDC, 0xBA, 0x98,
                         0x76, 0x54, 0x32, 0x10, 0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77};
    EXPECT_EQ(contents(model), expected);
}

// With no selection, copyText gives only the byte under the caret. Extending to byte 3 selects all
// four bytes. In the character area, characters are joined with no separator, and bytes without a
// shown character (0x0A, 0xFF) come out as the middle dot. An empty model copies to an empty
// string.
TEST(Clipboard, CopiesTheSelectionOrTheByteUnderTheCaretAsTheAreaShowsIt) {
    HexEditModel model = filledWith(Bytes{0x41, 0x0A, 0xFF, 0x7E});
    EXPECT_EQ(model.copyText(), U"41");
    model.placeCaret(3, kHex, kHigh, true);
    EXPECT_EQ(model.copyText(), U"41 0A FF 7E");
    model.switchArea();
    EXPECT_EQ(model.copyText(), U"A\u00B7\u00B7~");
    EXPECT_EQ(HexEditModel().copyText(), U"");
}

// ---- The console's buffer operations ----

TEST(Buffer, OpeningPatternGivesZeroBytesWithoutMarksOrSelection) {
    // "FF" marks byte 0, so the test can show that clearBytes drops marks along with the data.
    HexEditModel model = filledWith({1, 2, 3});
    press(model, U"FF");
    model.clearBytes();
    EXPECT_EQ(model.dataSize(), 0);
    const Bytes zeros(1024);
    // The same append-then-place order as filledWith, here on 1024 zeros; setCaretOffset(0)
    // removes the selection the append made.
    model.appendBytes(zeros.data(), 1024, true);
    model.setCaretOffset(0);
    EXPECT_EQ(contents(model), zeros);
    EXPECT_TRUE(markedOffsets(model).empty());
    EXPECT_EQ(model.selection(), std::nullopt);
    EXPECT_EQ(model.gutterText(0), "0x000");
    EXPECT_EQ(model.gutterText(model.rowCount() - 1), "0x3F0");
    EXPECT_EQ(model.rulerHexLabel(0), "00");
    EXPECT_EQ(model.rulerHexLabel(15), "0F");
}

// clearBytes resets the caret to offset 0 in the hex area and removes any selection. Without an
// argument it names the document "Untitled".
TEST(Buffer, ClearBytesEmptiesAndNamesTheDocument) {
    HexEditModel model = filledWith({1, 2, 3});
    press(model, U"{Tab}{BS}");
    model.clearBytes("zone");
    EXPECT_EQ(model.dataSize(), 0);
    EXPECT_EQ(model.documentName(), "zone");
    EXPECT_EQ(model.caretOffset(), 0);
    EXPECT_EQ(model.caretArea(), CaretArea::Hex);
    EXPECT_EQ(model.selection(), std::nullopt);
    model.clearBytes();
    EXPECT_EQ(model.documentName(), "Untitled");
}

// With false, the appended bytes are selected ({3, 2}) but the caret stays at 2. With true it
// moves to the first new byte, 5, and keeps the character area. The mark on byte 1 from typing 'x'
// survives both appends.
TEST(Buffer, AppendBytesSelectsTheNewBytesKeepsMarksAndMovesTheCaretWhenAsked) {
    HexEditModel model = filledWith({1, 2, 3});
    model.placeCaret(1, CaretArea::Character, Nibble::High, false);
    press(model, U"x");
    const Bytes more{7, 8};
    model.appendBytes(more.data(), 2, false);
    EXPECT_EQ(contents(model), (Bytes{1, 'x', 3, 7, 8}));
    EXPECT_EQ(markedOffsets(model), std::vector<int32_t>{1});
    EXPECT_EQ(model.selection(), (ByteRange{3, 2}));
    EXPECT_EQ(model.caretOffset(), 2);
    model.appendBytes(more.data(), 1, true);
    EXPECT_EQ(model.selection(), (ByteRange{5, 1}));
    EXPECT_EQ(model.caretOffset(), 5);
    EXPECT_EQ(model.caretArea(), CaretArea::Character);
}

TEST(Buffer, AppendBytesOfNothingChangesNothing) {
    HexEditModel model = filledWith({1, 2, 3});
    press(model, U"F");
    const Snapshot before(model);
    const uint8_t byte = 9;
    // A zero count, or a null pointer with any count, is a no-op with no selection or caret
    // change; only a negative count throws.
    model.appendBytes(&byte, 0, true);
    model.appendBytes(nullptr, 4, true);
    EXPECT_TRUE(Snapshot(model) == before);
    expectRejectedAsBug(model, "Data position/length out of data bounds",
                        [&] { model.appendBytes(&byte, -1, true); });
}

// "ab" in the character area writes and marks bytes 0 and 1 and leaves the caret at 2. Extending
// by 2 then moves the caret to 4. copyBytesIn overwrites bytes 0 to 5 without adding or clearing
// any marks.
TEST(Buffer, CopyBytesInOverwritesWithoutTouchingMarksCaretOrSelection) {
    HexEditModel model = filledWith(Bytes(8));
    press(model, U"{Tab}ab");
    model.moveCaretBy(2, true);
    const auto selection = model.selection();
    const Bytes key{0x10, 0x20, 0x30, 0x40, 0x50, 0x60};
    EXPECT_TRUE(model.copyBytesIn(key.data(), 0, 6).ok());
    EXPECT_EQ(contents(model), (Bytes{0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0, 0}));
    EXPECT_EQ(markedOffsets(model), (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(model.caretOffset(), 4);
    EXPECT_EQ(model.selection(), selection);
    Bytes out(3, 0xEE);
    // Reads the last three bytes: byte 5 written above and the two untouched zeros.
    EXPECT_TRUE(model.copyBytesOut(out.data(), 5, 3).ok());
    EXPECT_EQ(out, (Bytes{0x60, 0, 0}));
}

// The refused pairs cover a negative offset, a count past the end, offset == size with a count,
// offset plus count one past size, a negative count, and INT32_MAX plus 1, whose sum overflows
// int32. Neither direction may copy part of a range.
TEST(Buffer, OutOfBoundsCopiesAreRefusedAndCopyNothing) {
    HexEditModel model = filledWith({1, 2, 3, 4});
    const std::pair<int32_t, int32_t> refused[] = {{-1, 1}, {0, 5},  {4, 1},
                                                   {1, 4},  {0, -1}, {INT32_MAX, 1}};
    for (const auto& [offset, count] : refused) {
        SCOPED_TRACE(::testing::Message() << offset << ", " << count);
        Bytes out(8, 0xEE);
        expectFailed(model, "Data position/length out of data bounds",
                     [&] { return model.copyBytesOut(out.data(), offset, count); });
        EXPECT_EQ(out, Bytes(8, 0xEE));
        const Bytes in(8, 0x55);
        expectFailed(model, "Data position/length out of data bounds",
                     [&] { return model.copyBytesIn(in.data(), offset, count); });
    }
    Bytes out(4);
    // An empty read at offset == size is within bounds.
    EXPECT_TRUE(model.copyBytesOut(out.data(), 4, 0).ok());
    EXPECT_TRUE(model.copyBytesOut(out.data(), 0, 4).ok());
    EXPECT_EQ(out, (Bytes{1, 2, 3, 4}));
}

// Ctrl+delete leaves 1023 bytes, so a 1024-byte read is refused as a whole and the output buffer
// keeps its fill.
TEST(Buffer, ShortenedEditorRefusesTheWholeZone) {
    HexEditModel model = filledWith(Bytes(1024));
    press(model, U"{^Del}");
    Bytes out(1024, 0xEE);
    expectFailed(model, "Data position/length out of data bounds",
                 [&] { return model.copyBytesOut(out.data(), 0, 1024); });
    EXPECT_EQ(out, Bytes(1024, 0xEE));
}

// setCaretOffset accepts only offsets of existing bytes. In insert mode, offset 3 (== size) is
// refused even though placeCaret allows it. The selection made by moveCaretBy is part of the
// snapshot, so each refusal must keep it.
TEST(Buffer, SetCaretOffsetRefusesOffsetsOutsideTheBytes) {
    HexEditModel empty;
    expectRejectedAsBug(empty, "Invalid selection start", [&] { empty.setCaretOffset(0); });

    HexEditModel model = filledWith({1, 2, 3});
    model.toggleInsertMode();
    model.moveCaretBy(1, true);
    for (int32_t offset : {-1, 3})
        expectRejectedAsBug(model, "Invalid selection start",
                            [&] { model.setCaretOffset(offset); });
    // A valid call moves the caret onto the byte's high nibble and drops any selection.
    model.placeCaret(1, CaretArea::Hex, Nibble::Low, false);
    model.setCaretOffset(2);
    EXPECT_EQ(model.caretOffset(), 2);
    EXPECT_EQ(model.caretNibble(), Nibble::High);
    EXPECT_EQ(model.selection(), std::nullopt);
}

// ---- Character area ----

std::string utf8Of(char32_t character) {
    // Encodes a code point below U+10000 as one to three UTF-8 bytes; there is no four-byte
    // branch. The euro sign, U+20AC, takes the three-byte branch.
    if (character < 0x80)
        return std::string(1, static_cast<char>(character));
    if (character < 0x800)
        return {static_cast<char>(0xC0 | (character >> 6)),
                static_cast<char>(0x80 | (character & 0x3F))};
    return {static_cast<char>(0xE0 | (character >> 12)),
            static_cast<char>(0x80 | ((character >> 6) & 0x3F)),
            static_cast<char>(0x80 | (character & 0x3F))};
}

// Every byte value is decoded on its own with gbkToUtf8. It counts as printable only when decoding
// succeeds with a non-empty result and the byte is neither below 0x20 nor 0x7F. A printable byte
// must be shown as that same character, and byteForCharacter must map it back to the byte. Every
// other byte is shown as the middle dot.
TEST(Characters, ShowSingleByteGbkCharactersAndADotForEveryOtherByte) {
    for (int value = 0; value < 256; ++value) {
        const auto byte = static_cast<uint8_t>(value);
        SCOPED_TRACE(value);
        const auto gbk = gbkToUtf8(std::string(1, static_cast<char>(byte)));
        const char32_t shown = HexEditModel::displayCharacter(byte);
        // A control character is no character to show.
        const bool printable = gbk && !gbk->empty() && byte >= 0x20 && byte != 0x7F;
        if (!printable) {
            EXPECT_EQ(shown, U'\u00B7');
            continue;
        }
        EXPECT_EQ(utf8Of(shown), *gbk);
        EXPECT_EQ(HexEditModel::byteForCharacter(shown), byte);
    }
    EXPECT_EQ(HexEditModel::displayCharacter(0x80), U'\u20AC');
    EXPECT_EQ(HexEditModel::displayCharacter('A'), U'A');
    // The dot shown for unprintable bytes maps to no byte, so typing or pasting it writes nothing.
    EXPECT_EQ(HexEditModel::byteForCharacter(U'\u00B7'), std::nullopt);
    EXPECT_EQ(HexEditModel::byteForCharacter(U'中'), std::nullopt);
    EXPECT_EQ(HexEditModel::byteForCharacter(U'\n'), std::nullopt);
}

} // namespace
} // namespace lx730::console
