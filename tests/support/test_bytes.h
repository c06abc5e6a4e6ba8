// Byte buffers as tests build and compare them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <numeric>
#include <vector>

namespace lx730::testing {

template <size_t N> std::vector<uint8_t> bytesOf(const std::array<uint8_t, N>& array) {
    return {array.begin(), array.end()};
}

// size bytes counting up from start (and wrapping), so that a byte out of
// place shows.
inline std::vector<uint8_t> pattern(size_t size, uint8_t start) {
    std::vector<uint8_t> bytes(size);
    std::iota(bytes.begin(), bytes.end(), start);
    return bytes;
}

} // namespace lx730::testing
