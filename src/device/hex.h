// Bytes as hexadecimal text: two digits a byte, high nibble first.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace lx730 {

enum class HexDigits { Lower, Upper };

// Writes 2 × bytes.size() characters to out, no terminator; allocates nothing.
void writeHex(std::span<const uint8_t> bytes, char* out, HexDigits digits = HexDigits::Lower);
[[nodiscard]] std::string toHex(std::span<const uint8_t> bytes,
                                HexDigits digits = HexDigits::Lower);
// The value of one hexadecimal digit, either case.
[[nodiscard]] std::optional<uint8_t> hexDigitValue(char digit);

} // namespace lx730
