/*
 * Installs the emulated bus, fake clock and exchange lock as the library's platform for the
 * object's lifetime; each plugged key is set to the same fake clock.
 */
#include "fake_platform.h"

#include <gtest/gtest.h>

namespace lx730::testing {

FakePlatform::FakePlatform() : platform_{{&bus}, &exchangeLock, &clock} {
    usePlatform(&platform_);
}

FakePlatform::~FakePlatform() {
    usePlatform(nullptr);
}

std::shared_ptr<keysim::EmulatedKey> FakePlatform::plugKey(uint8_t seed) {
    std::array<uint8_t, 16> serial{};
    for (size_t i = 0; i < serial.size(); ++i)
        serial[i] = static_cast<uint8_t>(seed * 16 + i);
    auto key =
        std::make_shared<keysim::EmulatedKey>(keysim::factoryState(serial, {12, 5, 3}), seed);
    key->setClock(&clock);
    bus.attach(key);
    return key;
}

std::vector<KeyHandle> findKeys() {
    KeyHandle handles[LX730_MAX_KEYS] = {};
    int32_t count = 0;
    EXPECT_EQ(KeyFind(handles, &count), 0);
    return {handles, handles + count};
}

} // namespace lx730::testing
