#include "device/key_summary.h"

#include <cstring>

namespace lx730 {

namespace {

constexpr char kModel[] = "LX730";

std::string productionDateText(const uint8_t production[8]) {
    return "20" + std::to_string(production[0]) + "-" + std::to_string(production[1]) + "-" +
           std::to_string(production[2]);
}

std::string storageSizeText() {
    return std::to_string(LX730_ZONE0_SIZE + LX730_ZONE1_SIZE + LX730_ZONE2_SIZE) + " Bytes";
}

// Keeps the first failure; whether the reads go on.
bool recorded(KeySummary& summary, SummaryRead read, int32_t result, OnReadFailure onFailure) {
    if (result == 0)
        return true;
    if (summary.result == 0) {
        summary.result = result;
        summary.failedRead = read;
    }
    return onFailure == OnReadFailure::GoOn;
}

} // namespace

KeySummary readKeySummary(KeyHandle key, OnReadFailure onFailure) {
    KeySummary summary;
    summary.model = kModel;
    summary.storageSize = storageSizeText();

    uint32_t unusedInfo[4] = {};
    uint8_t production[8] = {};
    const int32_t infoResult =
        KeyGetInfo(key, &unusedInfo[0], &unusedInfo[1], &unusedInfo[2], &unusedInfo[3], production);
    // A failed read leaves the date as the zero bytes give it.
    summary.productionDate = productionDateText(production);
    if (!recorded(summary, SummaryRead::Info, infoResult, onFailure))
        return summary;

    char serial[33] = {}; // 32 hexadecimal characters and a zero
    if (!recorded(summary, SummaryRead::Serial, KeyGetSerialNumber(key, serial), onFailure))
        return summary;
    summary.serial.assign(serial, strnlen(serial, sizeof serial));

    char idCode[LX730_ID_CODE_SIZE] = {};
    if (!recorded(summary, SummaryRead::IdCode, KeyGetIdentificationCode(key, idCode), onFailure))
        return summary;
    // Shorter codes are padded with zeros.
    summary.idCode.assign(idCode, strnlen(idCode, sizeof idCode));
    return summary;
}

} // namespace lx730
