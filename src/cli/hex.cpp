/*
 * Converts between bytes and hexadecimal text. toHex writes two lowercase digits per byte, high
 * nibble first, and parseHex reads them back through digitValue, accepting either case.
 */
#include "hex.h"

namespace lx730::cli {

namespace {

std::optional<uint8_t> digitValue(char digit) {
    if (digit >= '0' && digit <= '9')
        return static_cast<uint8_t>(digit - '0');
    if (digit >= 'a' && digit <= 'f')
        return static_cast<uint8_t>(digit - 'a' + 10);
    if (digit >= 'A' && digit <= 'F')
        return static_cast<uint8_t>(digit - 'A' + 10);
    // Any other character, such as a blank, a sign or a "0x" prefix, makes parseHex refuse the
    // whole text.
    return std::nullopt;
}

} // namespace

std::string toHex(std::span<const uint8_t> bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(2 * bytes.size());
    for (const uint8_t byte : bytes) {
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0x0F];
    }
    return text;
}

std::optional<std::vector<uint8_t>> parseHex(std::string_view digits) {
    // Refusing an odd count here guarantees that digits[i + 1] below exists. An empty text gives
    // an empty vector, not nothing.
    if (digits.size() % 2 != 0)
        return std::nullopt;
    std::vector<uint8_t> bytes;
    bytes.reserve(digits.size() / 2);
    for (size_t i = 0; i < digits.size(); i += 2) {
        const auto high = digitValue(digits[i]);
        const auto low = digitValue(digits[i + 1]);
        if (!high || !low)
            return std::nullopt;
        // For example, "A7" gives 10 << 4 | 7 = 0xa7.
        bytes.push_back(static_cast<uint8_t>(*high << 4 | *low));
    }
    return bytes;
}

} // namespace lx730::cli
