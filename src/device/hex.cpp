/*
 * Turns bytes into hexadecimal digits and single digits back into values; toHex sizes its string
 * and lets writeHex fill it, two characters a byte.
 */
#include "device/hex.h"

namespace lx730 {

void writeHex(std::span<const uint8_t> bytes, char* out, HexDigits digits) {
    static constexpr char kLower[] = "0123456789abcdef";
    static constexpr char kUpper[] = "0123456789ABCDEF";
    const char* const table = digits == HexDigits::Upper ? kUpper : kLower;
    // The byte 0xA7 writes table[0xA] then table[7]: "a7", or "A7" with Upper.
    for (const uint8_t byte : bytes) {
        *out++ = table[byte >> 4];
        *out++ = table[byte & 0x0F];
    }
}

std::string toHex(std::span<const uint8_t> bytes, HexDigits digits) {
    std::string text(2 * bytes.size(), '\0');
    writeHex(bytes, text.data(), digits);
    return text;
}

std::optional<uint8_t> hexDigitValue(char digit) {
    if (digit >= '0' && digit <= '9')
        return static_cast<uint8_t>(digit - '0');
    if (digit >= 'a' && digit <= 'f')
        return static_cast<uint8_t>(digit - 'a' + 10);
    if (digit >= 'A' && digit <= 'F')
        return static_cast<uint8_t>(digit - 'A' + 10);
    // Anything outside 0-9, a-f and A-F, a space or sign included, has no value.
    return std::nullopt;
}

} // namespace lx730
