// What production writes into a key besides its texts: the three storage
// zones and the 3DES key, as a profile holds them and a run writes them.
#pragma once

#include "lx730/lx730.h"

#include <array>
#include <cstdint>

namespace lx730::production {

struct KeyContents {
    std::array<uint8_t, LX730_ZONE0_SIZE> zone0{};
    std::array<uint8_t, LX730_ZONE1_SIZE> zone1{};
    std::array<uint8_t, LX730_ZONE2_SIZE> zone2{};
    std::array<uint8_t, LX730_TDES_KEY_SIZE> tdesKey{};

    bool operator==(const KeyContents&) const = default;
};

} // namespace lx730::production
