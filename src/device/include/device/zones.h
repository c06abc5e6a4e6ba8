// The key's three storage zones: their sizes and the operations that move them.
#pragma once

#include "lx730/lx730.h"

#include <array>
#include <cstdint>

namespace lx730 {

struct ZoneAccess {
    int32_t size;
    int32_t (*read)(KeyHandle, int32_t offset, int32_t length, uint8_t* buffer);
    int32_t (*write)(KeyHandle, int32_t offset, int32_t length, const uint8_t* buffer);
};

inline constexpr int kZoneCount = 3;

inline constexpr std::array<ZoneAccess, kZoneCount> kZones{{
    {LX730_ZONE0_SIZE, KeyReadZone0, KeyWriteZone0},
    {LX730_ZONE1_SIZE, KeyReadZone1, KeyWriteZone1},
    {LX730_ZONE2_SIZE, KeyReadZone2, KeyWriteZone2},
}};

} // namespace lx730
