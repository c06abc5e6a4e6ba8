/*
 * Converts between bytes and hexadecimal text. writeHex picks a digit table and writes each byte
 * as its high nibble, then its low one; toHex sizes a string to twice the byte count and fills it
 * through writeHex. Both parseHex overloads share the bytesOfHex template, which checks each
 * character with hexDigitValue under the rules of a HexSyntax.
 */
#include "base/hex.h"

namespace lx730 {

namespace {

bool isBlank(char32_t character) {
    return character == U' ' || character == U'\t' || character == U'\r' || character == U'\n';
}

template <typename Char>
std::optional<std::vector<uint8_t>> bytesOfHex(std::basic_string_view<Char> text,
                                               HexSyntax syntax) {
    std::vector<uint8_t> bytes;
    // An upper bound, since every two digits make a byte and an odd count gets one more: 5 digits
    // reserve 3 bytes.
    bytes.reserve((text.size() + 1) / 2);
    bool highNibble = true;
    for (const Char character : text) {
        // Blanks are skipped only when the syntax allows them; otherwise hexDigitValue refuses
        // them and the whole text is refused.
        if (syntax.blanksBetween && isBlank(static_cast<char32_t>(character)))
            continue;
        const auto digit = hexDigitValue(static_cast<char32_t>(character), syntax.digits);
        if (!digit)
            return std::nullopt;
        // A high digit starts a new byte and a low one is ORed into it: "a5" gives 0xa0, then
        // 0xa5.
        if (highNibble)
            bytes.push_back(static_cast<uint8_t>(*digit << 4));
        else
            bytes.back() = static_cast<uint8_t>(bytes.back() | *digit);
        highNibble = !highNibble;
    }
    if (!highNibble) {
        if (!syntax.loneLastDigit)
            return std::nullopt;
        // The lone digit was stored as a high nibble and is shifted back to its own value: "abc"
        // gives 0xab, then 0xc0 becomes 0x0c.
        bytes.back() = static_cast<uint8_t>(bytes.back() >> 4);
    }
    return bytes;
}

} // namespace

void writeHex(std::span<const uint8_t> bytes, char* out, HexDigits digits) {
    static constexpr char kLower[] = "0123456789abcdef";
    static constexpr char kUpper[] = "0123456789ABCDEF";
    const char* const table = digits == HexDigits::Upper ? kUpper : kLower;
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

std::optional<uint8_t> hexDigitValue(char32_t digit, HexCase accepted) {
    if (digit >= U'0' && digit <= U'9')
        return static_cast<uint8_t>(digit - U'0');
    if (digit >= U'a' && digit <= U'f')
        return static_cast<uint8_t>(digit - U'a' + 10);
    // Capital digits count only under HexCase::Either; under LowerOnly, 'A' is refused.
    if (accepted == HexCase::Either && digit >= U'A' && digit <= U'F')
        return static_cast<uint8_t>(digit - U'A' + 10);
    return std::nullopt;
}

std::optional<std::vector<uint8_t>> parseHex(std::string_view text, HexSyntax syntax) {
    return bytesOfHex(text, syntax);
}

std::optional<std::vector<uint8_t>> parseHex(std::u32string_view text, HexSyntax syntax) {
    return bytesOfHex(text, syntax);
}

} // namespace lx730
