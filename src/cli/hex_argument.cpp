/*
 * Reads a hexadecimal argument into bytes, two digits a byte with the high one first, taking each
 * digit's value from hexDigitValue; an odd length or any digit it rejects gives nothing.
 */
#include "cli/hex_argument.h"

#include "device/hex.h"

namespace lx730::cli {

std::optional<std::vector<uint8_t>> parseHex(std::string_view digits) {
    if (digits.size() % 2 != 0)
        return std::nullopt;
    std::vector<uint8_t> bytes;
    bytes.reserve(digits.size() / 2);
    for (size_t i = 0; i < digits.size(); i += 2) {
        const auto high = hexDigitValue(digits[i]);
        const auto low = hexDigitValue(digits[i + 1]);
        if (!high || !low)
            return std::nullopt;
        bytes.push_back(static_cast<uint8_t>(*high << 4 | *low));
    }
    return bytes;
}

} // namespace lx730::cli
