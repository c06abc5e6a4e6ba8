// Bytes as hexadecimal text: two digits a byte, high nibble first.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace lx730 {

enum class HexDigits { Lower, Upper };

// Writes 2 × bytes.size() characters to out, no terminator; allocates nothing.
void writeHex(std::span<const uint8_t> bytes, char* out, HexDigits digits = HexDigits::Lower);
[[nodiscard]] std::string toHex(std::span<const uint8_t> bytes,
                                HexDigits digits = HexDigits::Lower);

enum class HexCase { Either, LowerOnly };

// The value of one hexadecimal digit.
[[nodiscard]] std::optional<uint8_t> hexDigitValue(char32_t digit,
                                                   HexCase accepted = HexCase::Either);

// What else than pairs of digits a text may hold.
struct HexSyntax {
    HexCase digits = HexCase::Either;
    // Spaces, tabs and line ends between the digits are left out.
    bool blanksBetween = false;
    // A lone last digit is a byte of its own (its value); otherwise the text is refused.
    bool loneLastDigit = false;
};

// The bytes of hexadecimal text; nothing when the text breaks the syntax.
[[nodiscard]] std::optional<std::vector<uint8_t>> parseHex(std::string_view text,
                                                           HexSyntax syntax = {});
[[nodiscard]] std::optional<std::vector<uint8_t>> parseHex(std::u32string_view text,
                                                           HexSyntax syntax = {});

} // namespace lx730
