// Hexadecimal arguments as the tool reads them.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace lx730::cli {

// Upper- or lowercase digits, two a byte, nothing else; nothing when malformed.
std::optional<std::vector<uint8_t>> parseHex(std::string_view digits);

} // namespace lx730::cli
