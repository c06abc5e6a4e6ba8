// Hexadecimal as the tool reads and prints bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace lx730::cli {

// Lowercase, two digits a byte, nothing between.
std::string toHex(std::span<const uint8_t> bytes);

// Upper- or lowercase digits, two a byte, nothing else; nothing when malformed.
std::optional<std::vector<uint8_t>> parseHex(std::string_view digits);

} // namespace lx730::cli
