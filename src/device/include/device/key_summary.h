// What the console's main window shows of a key and `lx730 info` prints:
// model, storage size, production date, serial number, identification code.
#pragma once

#include "lx730/lx730.h"

#include <cstdint>
#include <string>

namespace lx730 {

enum class SummaryRead { Info, Serial, IdCode };

// The console shows what it could read; the tool stops at the first failure.
enum class OnReadFailure { GoOn, Stop };

struct KeySummary {
    std::string model;
    std::string storageSize;
    std::string productionDate; // "20<year>-<month>-<day>", unpadded
    std::string serial;         // empty when its read failed
    std::string idCode;         // GBK, up to the first zero byte; empty when its read failed
    // The first read that failed and its result; result is 0 when none did.
    SummaryRead failedRead = SummaryRead::Info;
    int32_t result = 0;
};

// Reads the information block, the serial number and the identification code.
[[nodiscard]] KeySummary readKeySummary(KeyHandle key, OnReadFailure onFailure);

} // namespace lx730
