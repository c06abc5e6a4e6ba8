// The hex edit model under random sequences of the operations the editor's
// windows and keys call, checked after each against a simple reference: the
// bytes a plain vector would hold for the same edit, and the caret, selection
// and change marks within their bounds.
#include "console/hex_edit_model.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <vector>

namespace {

using lx730::console::ByteRange;
using lx730::console::CaretArea;
using lx730::console::HexEditModel;
using lx730::console::Nibble;
using Bytes = std::vector<uint8_t>;

// Aborting turns any broken expectation into a crash that the fuzzer records with its input.
void check(bool holds) {
    if (!holds)
        std::abort();
}

// Reads the whole model back through copyBytesOut, which must succeed; an empty model skips the
// copy and yields an empty vector.
Bytes bytesOf(const HexEditModel& model) {
    Bytes bytes(static_cast<size_t>(model.dataSize()));
    if (!bytes.empty())
        check(model.copyBytesOut(bytes.data(), 0, model.dataSize()).ok());
    return bytes;
}

// Accepts both letter cases, so 'B' and 'b' both give 11; any other character gives nullopt and
// types nothing in the hex area.
std::optional<uint8_t> hexDigit(char32_t c) {
    if (c >= '0' && c <= '9')
        return static_cast<uint8_t>(c - '0');
    if (c >= 'a' && c <= 'f')
        return static_cast<uint8_t>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F')
        return static_cast<uint8_t>(c - 'A' + 10);
    return std::nullopt;
}

// What typing c does to the bytes, worked out from the state before.
Bytes typedInto(Bytes bytes, const HexEditModel& model, char32_t c) {
    // A read-only view ignores typing, so the reference stays as it was.
    if (model.readOnlyView())
        return bytes;
    const bool hex = model.caretArea() == CaretArea::Hex;
    // The hex area only takes hex digits and the character area only takes what byteForCharacter
    // maps, so at most one of the two is set.
    const std::optional<uint8_t> digit = hex ? hexDigit(c) : std::nullopt;
    const std::optional<uint8_t> byte = hex ? std::nullopt : HexEditModel::byteForCharacter(c);
    if (!digit && !byte)
        return bytes;
    auto caret = static_cast<size_t>(model.caretOffset());
    // Insert mode inserts a whole byte in the character area, over a selection, or on the high
    // nibble; typing on the low nibble in insert mode still overwrites.
    const bool inserts =
        model.insertMode() && (!hex || model.selection() || model.caretNibble() == Nibble::High);
    if (inserts) {
        // A selection is removed first and the caret lands on its start, so the new byte takes the
        // selection's place.
        if (const auto& selection = model.selection()) {
            bytes.erase(bytes.begin() + selection->first,
                        bytes.begin() + selection->first + selection->count);
            caret = static_cast<size_t>(selection->first);
        }
        // A hex digit starts a new byte in its high nibble: '7' inserts 0x70.
        bytes.insert(bytes.begin() + static_cast<ptrdiff_t>(caret),
                     digit ? static_cast<uint8_t>(*digit << 4) : *byte);
        return bytes;
    }
    if (bytes.empty())
        return bytes;
    // Overwriting: on byte 0x3C, '7' gives 0x7C on the high nibble and 0x37 on the low one, and a
    // character replaces the whole byte.
    uint8_t& at = bytes.at(caret);
    if (byte)
        at = *byte;
    else if (model.caretNibble() == Nibble::High)
        at = static_cast<uint8_t>(*digit << 4 | (at & 0x0F));
    else
        at = static_cast<uint8_t>((at & 0xF0) | *digit);
    return bytes;
}

void checkBounds(const HexEditModel& model) {
    const int32_t size = model.dataSize();
    check(model.caretOffset() >= 0 && model.caretOffset() <= size);
    // Outside insert mode the caret must sit on a byte, not past the end, unless there are no
    // bytes.
    check(model.insertMode() || size == 0 || model.caretOffset() < size);
    if (const auto& selection = model.selection())
        check(selection->first >= 0 && selection->count > 0 &&
              selection->first + selection->count <= size);
    // isMarked and gutterText are called only to run them over every byte and the last row; their
    // results are not checked.
    for (int32_t i = 0; i < size; ++i)
        (void)model.isMarked(i);
    check(model.rowCount() >= 1);
    (void)model.gutterText(model.rowCount() - 1);
}

void step(HexEditModel& model, Bytes& reference, FuzzedDataProvider& input) {
    const Bytes before = bytesOf(model);
    // The model must still match the reference before each operation, not only after the previous
    // one.
    check(before == reference);
    switch (input.ConsumeIntegralInRange(0, 15)) {
    case 0:
        model.clearBytes();
        reference.clear();
        break;
    case 1: {
        const Bytes added = input.ConsumeBytes<uint8_t>(input.ConsumeIntegralInRange(0, 40));
        model.appendBytes(added.data(), static_cast<int32_t>(added.size()), input.ConsumeBool());
        reference.insert(reference.end(), added.begin(), added.end());
        break;
    }
    case 2: {
        // Offsets reach two past either end so that refused copies are tried; a refusal is only
        // allowed when the range falls outside the data.
        const auto offset = input.ConsumeIntegralInRange<int32_t>(-2, model.dataSize() + 2);
        const Bytes in = input.ConsumeBytes<uint8_t>(input.ConsumeIntegralInRange(0, 8));
        if (model.copyBytesIn(in.data(), offset, static_cast<int32_t>(in.size())))
            std::copy(in.begin(), in.end(), reference.begin() + offset);
        else
            check(offset < 0 || offset + static_cast<int32_t>(in.size()) > model.dataSize());
        break;
    }
    case 3: {
        // The range includes control characters and 0x80, which must leave the bytes alone unless
        // the model maps them.
        const char32_t c = input.ConsumeIntegralInRange<char32_t>(0, 0x80);
        reference = typedInto(reference, model, c);
        model.typeCharacter(c);
        break;
    }
    // Area, mode and caret operations must not change the bytes, so the reference is left as it
    // is.
    case 4:
        model.switchArea();
        break;
    case 5:
        model.toggleInsertMode();
        break;
    case 6: {
        // Outside insert mode only the caret moves.
        if (model.insertMode() && !model.readOnlyView()) {
            if (const auto& selection = model.selection()) {
                reference.erase(reference.begin() + selection->first,
                                reference.begin() + selection->first + selection->count);
            } else {
                // On the low nibble in the hex area the byte under the caret is the one being
                // typed, so backspace removes it rather than the one before.
                const bool onTypedByte =
                    model.caretArea() == CaretArea::Hex && model.caretNibble() == Nibble::Low;
                const int32_t target = model.caretOffset() - (onTypedByte ? 0 : 1);
                // At offset 0 with nothing to remove, the bytes stay.
                if (target >= 0)
                    reference.erase(reference.begin() + target);
            }
        }
        model.backspace();
        break;
    }
    case 7:
    case 8: {
        // Two cases share this branch, making deletion twice as likely; outside insert mode a
        // random choice picks removeAtCaret, which removes, or deleteKey, which leaves the bytes.
        const bool removes = model.insertMode() || input.ConsumeBool();
        // The selection and caret are taken before the call, because the removal moves them.
        const std::optional<ByteRange> selection = model.selection();
        const int32_t caret = model.caretOffset();
        const bool fixed = model.readOnlyView() || model.noSizeChange();
        removes && !model.insertMode() ? model.removeAtCaret() : model.deleteKey();
        if (!removes || fixed)
            break;
        if (selection)
            reference.erase(reference.begin() + selection->first,
                            reference.begin() + selection->first + selection->count);
        else if (caret < static_cast<int32_t>(reference.size()))
            reference.erase(reference.begin() + caret);
        break;
    }
    case 9:
        model.moveCaretBy(input.ConsumeIntegralInRange(-20, 20), input.ConsumeBool());
        break;
    case 10:
        model.placeCaret(input.ConsumeIntegralInRange(-2, model.dataSize() + 2),
                         input.ConsumeBool() ? CaretArea::Hex : CaretArea::Character,
                         input.ConsumeBool() ? Nibble::High : Nibble::Low, input.ConsumeBool());
        break;
    case 11:
        try {
            // -1 is offered so that the step tolerates an out_of_range throw and goes on.
            model.setCaretOffset(input.ConsumeIntegralInRange(-1, model.dataSize()));
        } catch (const std::out_of_range&) {
        }
        break;
    case 12:
        model.setAllowInsertMode(input.ConsumeBool());
        break;
    case 13:
        model.setNoSizeChange(input.ConsumeBool());
        break;
    case 14:
        model.setReadOnlyView(input.ConsumeBool());
        break;
    case 15:
        // Negative widths and arbitrary format strings may throw invalid_argument; in every case
        // the layout settings must leave the bytes as they were.
        try {
            switch (input.ConsumeIntegralInRange(0, 3)) {
            case 0:
                model.setBytesPerRow(input.ConsumeIntegralInRange(-1, 40));
                break;
            case 1:
                model.setBytesPerColumn(input.ConsumeIntegralInRange(-1, 40));
                break;
            case 2:
                model.setRulerBytesPerUnit(input.ConsumeIntegralInRange(-2, 40));
                break;
            default:
                model.setOffsetFormat(input.ConsumeRandomLengthString(24));
                break;
            }
        } catch (const std::invalid_argument&) {
        }
        break;
    }
    check(bytesOf(model) == reference);
}

} // namespace

// Each input starts from an empty model and reference, and bounds are checked after every step
// until the input runs out.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    HexEditModel model;
    Bytes reference;
    while (input.remaining_bytes() > 0) {
        step(model, reference, input);
        checkBounds(model);
    }
    return 0;
}
