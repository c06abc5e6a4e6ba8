// The public key operations. Each starts with an empty error list, so that
// its result names its own cause and never one left over from an earlier call.
#include "lx730/lx730.h"

#include "base/hex.h"
#include "device/frame.h"
#include "device/last_channel.h"
#include "device/md5.h"
#include "device/protocol.h"
#include "device/tdes.h"
#include "device/transport.h"
#include "device/zones.h"

#include <array>
#include <cstring>

namespace lx730 {

namespace {

using Digest = std::array<uint8_t, 16>;
using TextBlock = std::array<uint8_t, LX730_TEXT_FIELD_SIZE>;

constexpr size_t kInfoBlockSize = 16;
constexpr size_t kSerialSize = 16;
constexpr size_t kProductionBytesSize = 8;
constexpr size_t kLoginPasswordLength = 32;
constexpr size_t kLoginBlockSize = 256;

// Records LX730_E_ARGUMENT for a null pointer or an out-of-range number, and returns false.
bool argumentError() {
    recordError(LX730_E_ARGUMENT);
    return false;
}

// Lets a step end with "|| fail(code)", adding code to what the failed call already recorded.
bool fail(int32_t code) {
    recordError(code);
    return false;
}

// The text's first 32 bytes, zero-padded.
TextBlock textBlock(const char* text) {
    // Stops at the first zero byte or after 32 bytes: "abc" gives 61 62 63 and 29 zeros, and a
    // longer text is cut at 32 bytes.
    TextBlock block{};
    for (size_t i = 0; i < block.size() && text[i] != '\0'; ++i)
        block[i] = static_cast<uint8_t>(text[i]);
    return block;
}

Digest md5(const void* bytes, size_t length) {
    Digest digest{};
    Md5Bytes(bytes, static_cast<int32_t>(length), digest.data());
    return digest;
}

// 16-byte digest followed by 16 zero bytes, as the key takes passwords.
std::array<uint8_t, 32> digestField(const Digest& digest) {
    std::array<uint8_t, 32> field{};
    std::memcpy(field.data(), digest.data(), digest.size());
    return field;
}

bool loggedIn(KeyHandle handle) {
    // Only the host's record of the login is consulted, with no frame sent; anything below
    // login::kLoggedIn fails.
    if (loginStatusOf(handle) >= login::kLoggedIn)
        return true;
    return fail(LX730_E_NOT_LOGGED_IN);
}

bool sendCommand(KeyHandle handle, uint8_t command, const uint8_t* data, size_t length,
                 int32_t failureCode) {
    // channelCommand has already recorded its own cause; failureCode is recorded after it to name
    // the operation.
    if (channelCommand(handle, {.command = command, .data = {data, length}}))
        return true;
    return fail(failureCode);
}

bool queryCommand(KeyHandle handle, uint8_t command, uint8_t* answer, size_t length,
                  int32_t failureCode) {
    if (channelCommand(handle, {.command = command}, {answer, length}))
        return true;
    return fail(failureCode);
}

bool openChannelOr(KeyHandle handle, int32_t failureCode) {
    // openChannel returns step::kOk, which is 0, on success; any other value adds failureCode.
    return openChannel(handle) == 0 || fail(failureCode);
}

bool readDeviceType(KeyHandle handle, uint32_t* type) {
    std::array<uint8_t, 4> answer{};
    // Fetches a fresh channel key, then reads 4 bytes that are little-endian: the answer 01 02 03
    // 04 gives 0x04030201.
    if (!openChannelOr(handle, LX730_E_SERIAL_CHANNEL) ||
        !queryCommand(handle, command::kReadDeviceType, answer.data(), answer.size(),
                      LX730_E_DEVICE_TYPE))
        return false;
    *type = uint32_t{answer[0]} | uint32_t{answer[1]} << 8 | uint32_t{answer[2]} << 16 |
            uint32_t{answer[3]} << 24;
    return true;
}

bool readSerialAnswer(KeyHandle handle, uint8_t answer[kSerialAnswerSize]) {
    // A fresh channel key is fetched before every serial read; getInfo also uses this answer for
    // the bytes after the serial.
    return openChannelOr(handle, LX730_E_SERIAL_CHANNEL) &&
           queryCommand(handle, command::kReadSerial, answer, kSerialAnswerSize, LX730_E_SERIAL);
}

bool readSerialAnswerOnLastChannel(KeyHandle handle, uint8_t answer[kSerialAnswerSize]) {
    // Keeps the channel key the key last opened instead of fetching one, saving that frame; a
    // failed reuse records LX730_E_SERIAL_CHANNEL.
    return (reuseLastChannel(handle) == step::kOk || fail(LX730_E_SERIAL_CHANNEL)) &&
           queryCommand(handle, command::kReadSerial, answer, kSerialAnswerSize, LX730_E_SERIAL);
}

bool readIdentificationCode(KeyHandle handle, char code[LX730_ID_CODE_SIZE]) {
    // The answer is written straight into code, all LX730_ID_CODE_SIZE bytes, with no terminator
    // added.
    return openChannelOr(handle, LX730_E_ID_CODE_CHANNEL) &&
           queryCommand(handle, command::kReadIdCode, reinterpret_cast<uint8_t*>(code),
                        LX730_ID_CODE_SIZE, LX730_E_ID_CODE);
}

bool findListedKeys(KeyHandle handles[LX730_MAX_KEYS], int32_t* count) {
    if (!handles || !count)
        return argumentError();
    KeyHandle found[LX730_MAX_KEYS] = {};
    int32_t foundCount = 0;
    // findKeys restarts the library, so handles and login records from before this call no longer
    // count.
    if (findKeys(LX730_VENDOR_ID, LX730_PRODUCT_ID, found, &foundCount) != Search::Found)
        return false;
    KeyHandle listed[LX730_MAX_KEYS] = {};
    int32_t listedCount = 0;
    for (int i = 0; i < foundCount; ++i) {
        uint32_t type = 0;
        // Cleared for each key so that lockTrouble() below describes this key's read alone.
        forgetLockTrouble();
        const bool read = readDeviceType(found[i], &type);
        // A key whose type cannot be read, or is another type, is left out without an error of its
        // own.
        if (read && type == kDeviceTypeLx730)
            listed[listedCount++] = found[i];
        // After its check each key is closed and marked not opened, so the search leaves no key
        // open or logged in.
        closeSlot(i);
        keyState(i).loginStatus = login::kNotOpened;
        // The next keys would each wait out the same holder, all of their tries long.
        if (!read && lockTrouble() == LockTrouble::Held)
            break;
    }
    *count = listedCount;
    // The whole array is copied, so slots past listedCount are zero; handles and count are written
    // even when no key is listed.
    std::memcpy(handles, listed, sizeof listed);
    // Keys were found but none listed: the result is LX730_E_UNKNOWN.
    return listedCount > 0 || fail(LX730_E_UNKNOWN);
}

bool getInfo(KeyHandle handle, uint32_t* first, uint32_t* second, uint32_t* word, uint32_t* byte7,
             uint8_t production[kProductionBytesSize]) {
    if (!first || !second || !word || !byte7 || !production)
        return argumentError();
    uint8_t info[kInfoBlockSize] = {};
    uint8_t serial[kSerialAnswerSize] = {};
    // Both reads run on one channel key, the info block first; a failed serial read also records
    // LX730_E_INFO_READ.
    if (!openChannelOr(handle, LX730_E_INFO_CHANNEL) ||
        !queryCommand(handle, command::kReadInfo, info, sizeof info, LX730_E_INFO_READ) ||
        !(readSerialAnswer(handle, serial) || fail(LX730_E_INFO_READ)))
        return false;
    *first = info[0];
    *second = info[1];
    *word = uint32_t{info[5]} * 256 + info[6];
    *byte7 = info[7];
    // The production bytes are the 8 bytes after the 16-byte serial in the serial answer. The info
    // word above is big-endian: info[5] = 0x01 and info[6] = 0x2C give 300.
    std::memcpy(production, serial + kSerialSize, kProductionBytesSize);
    return true;
}

bool verifyManagementPassword(KeyHandle handle, const char* password) {
    if (!password)
        return argumentError();
    const TextBlock block = textBlock(password);
    // The digest is taken over the 32-byte padded block, not the bare text, so bytes past the 32nd
    // change nothing.
    const auto field = digestField(md5(block.data(), block.size()));
    // Hashing comes before any frame; a channel failure leaves the login record as it was.
    if (!openChannelOr(handle, LX730_E_LOGIN_CHANNEL))
        return false;
    if (!sendCommand(handle, command::kLogin, field.data(), field.size(), LX730_E_LOGIN)) {
        // A rejected password drops the record to opened, ending any earlier login.
        setLoginStatus(handle, login::kOpened);
        return false;
    }
    setLoginStatus(handle, login::kLoggedIn);
    return true;
}

bool setManagementPassword(KeyHandle handle, const char* newPassword) {
    if (!newPassword)
        return argumentError();
    const TextBlock block = textBlock(newPassword);
    const Digest first = md5(block.data(), block.size());
    const auto firstField = digestField(first);
    // The key must already be logged in. The first command carries the digest of the padded block.
    if (!loggedIn(handle) || !sendCommand(handle, command::kSetManagementDigest, firstField.data(),
                                          firstField.size(), LX730_E_SET_PASSWORD))
        return false;
    // The second command carries the digest of that 16-byte digest; the first command stands even
    // when this one fails.
    const auto secondField = digestField(md5(first.data(), first.size()));
    return sendCommand(handle, command::kSetManagementDigest2, secondField.data(),
                       secondField.size(), LX730_E_SET_PASSWORD2);
}

bool setLoginPassword(KeyHandle handle, const char* managementPassword, const char* seedCode,
                      char loginPassword[33]) {
    if (!managementPassword || !seedCode || !loginPassword)
        return argumentError();
    // 64 bytes: the padded management password in bytes 0 to 31, the padded seed code in bytes 32
    // to 63.
    std::array<uint8_t, 2 * LX730_TEXT_FIELD_SIZE> blockA{};
    const TextBlock password = textBlock(managementPassword);
    const TextBlock seed = textBlock(seedCode);
    std::memcpy(blockA.data(), password.data(), password.size());
    std::memcpy(blockA.data() + password.size(), seed.data(), seed.size());
    const Digest derived = md5(blockA.data(), blockA.size());
    // The text is the caller's before anything is sent.
    writeHex(derived, loginPassword);

    // The key is sent the digest of a 256-byte block holding the 32 hex characters followed by 224
    // zeros, not the hex text itself.
    std::array<uint8_t, kLoginBlockSize> blockB{};
    std::memcpy(blockB.data(), loginPassword, kLoginPasswordLength);
    const Digest stored = md5(blockB.data(), blockB.size());
    // The login check comes after the derivation, so loginPassword is filled even when this check
    // fails.
    return loggedIn(handle) && sendCommand(handle, command::kSetLoginDigest, stored.data(),
                                           stored.size(), LX730_E_LOGIN_PASSWORD);
}

bool setIdentificationCode(KeyHandle handle, const char* code) {
    if (!code)
        return argumentError();
    // Codes longer than 32 bytes are cut at 32, and shorter ones go zero-padded.
    const TextBlock block = textBlock(code);
    return loggedIn(handle) &&
           sendCommand(handle, command::kWriteIdCode, block.data(), block.size(), LX730_E_ID_CODE);
}

enum class SerialChannel { New, Last };

bool getSerialNumber(KeyHandle handle, char serial[33], SerialChannel channel) {
    if (!serial)
        return argumentError();
    uint8_t answer[kSerialAnswerSize] = {};
    const bool read = channel == SerialChannel::New ? readSerialAnswer(handle, answer)
                                                    : readSerialAnswerOnLastChannel(handle, answer);
    if (!read)
        return false;
    // The 16 serial bytes become 32 hex characters, and the terminator takes index 32, the last of
    // the 33.
    writeHex({answer, kSerialSize}, serial);
    serial[2 * kSerialSize] = '\0';
    return true;
}

// A zone transfer: a write sends source to the key, a read fills destination.
struct ZoneTransfer {
    // Index into kZones and into the zone command tables; the wrappers below pass only 0, 1 or 2.
    int zone;
    bool write;
    const uint8_t* source;
    uint8_t* destination;
};

// Whole zones move in 40-byte chunks; a chunk that fails ends the transfer and
// those already moved stay moved.
bool transferZone(const ZoneTransfer& transfer, KeyHandle handle, int32_t offset, int32_t length) {
    const bool write = transfer.write;
    // Only the buffer the direction uses must be present, and only if there is something to move:
    // length 0 with a null buffer succeeds without a frame.
    const bool haveBuffer = write ? transfer.source != nullptr : transfer.destination != nullptr;
    if (offset < 0 || length < 0 || (!haveBuffer && length > 0))
        return argumentError();
    // Written so that an offset near the top of int32_t cannot overflow the sum.
    const int32_t zoneSize = kZones[static_cast<size_t>(transfer.zone)].size;
    // offset may equal the zone size, but only together with length 0.
    if (offset > zoneSize || length > zoneSize - offset)
        return argumentError();
    const uint8_t command =
        write ? command::kWriteZone[transfer.zone] : command::kReadZone[transfer.zone];
    const int32_t failureCode = write ? LX730_E_ZONE_WRITE : LX730_E_ZONE_READ;
    constexpr auto kChunk = static_cast<int32_t>(kFrameDataMax);
    // Example: offset 10 and length 100 move chunks of 40, 40 and 20 bytes at addresses 10, 50 and
    // 90.
    for (int32_t done = 0; done < length; done += kChunk) {
        const auto count = static_cast<size_t>(std::min(kChunk, length - done));
        // Checked before every chunk, so a login lost partway stops the rest.
        if (!loggedIn(handle))
            return false;
        RequestFields fields{.command = command,
                             .parameter = static_cast<uint8_t>(count),
                             .address = static_cast<uint16_t>(offset + done)};
        std::span<uint8_t> answer;
        if (write)
            fields.data = {transfer.source + done, count};
        else
            answer = {transfer.destination + done, count};
        if (!channelCommand(handle, fields, answer))
            return fail(failureCode);
    }
    // A completed transfer ends on an empty list, whatever its chunks recorded on the way.
    clearErrors();
    return true;
}

bool set3DesKey(KeyHandle handle, const uint8_t key[LX730_TDES_KEY_SIZE]) {
    if (!key)
        return argumentError();
    // No host login check here; whether the write is accepted rests on the key's answer.
    return sendCommand(handle, command::kWriteTdesKey, key, LX730_TDES_KEY_SIZE,
                       LX730_E_TDES_KEY_WRITE);
}

bool run3Des(bool encrypt, KeyHandle handle, const uint8_t iv[LX730_IV_SIZE], uint8_t* data,
             int32_t length) {
    // CBC needs whole 8-byte blocks; length 0 passes even with null data.
    if (!iv || length < 0 || length % 8 != 0 || (!data && length > 0))
        return argumentError();
    std::array<uint8_t, LX730_TDES_KEY_SIZE> key{};
    // The 24-byte key is read from the device on every call; the cipher then runs on the host, in
    // place over data.
    if (!queryCommand(handle, command::kReadTdesKey, key.data(), key.size(), LX730_E_TDES_KEY_READ))
        return false;
    TripleDesKeySchedule schedule;
    TripleDesSetKey(&schedule, key.data());
    // The CBC calls advance the copy, so the caller's iv stays as given.
    uint8_t chain[LX730_IV_SIZE];
    std::memcpy(chain, iv, sizeof chain);
    if (encrypt)
        TripleDesCbcEncrypt(&schedule, chain, data, data, length);
    else
        TripleDesCbcDecrypt(&schedule, chain, data, data, length);
    clearErrors();
    return true;
}

bool logout(KeyHandle handle) {
    const int index = lookUpHandle(handle);
    if (index < 0)
        return fail(LX730_E_UNKNOWN_HANDLE);
    // The record drops to opened before the command is sent, so even a failed logout leaves the
    // host regarding the key as not logged in.
    keyState(index).loginStatus = login::kOpened;
    return sendCommand(handle, command::kLogout, nullptr, 0, LX730_E_LOGOUT);
}

bool computeDigest(KeyHandle handle, const uint8_t* data, int32_t length, uint8_t digest[16]) {
    if (!digest || length < 0 || (!data && length > 0))
        return argumentError();
    char scratch[LX730_ID_CODE_SIZE];
    // Success requires an identification-code read; the digest itself is computed on the host over
    // data.
    if (!readIdentificationCode(handle, scratch))
        return false;
    Md5Bytes(data, length, digest);
    return true;
}

// Runs one public operation, alone and on an empty error list, and turns it
// into a result code.
template <typename Operation> int32_t run(Operation operation) {
    // The mutex keeps every public operation away from the library's shared state while another
    // runs. Clearing the error list and the lock trouble makes the result and
    // lastOperationLockTrouble() describe this call alone.
    const std::scoped_lock lock(libraryMutex());
    clearErrors();
    forgetLockTrouble();
    return resultCode(operation());
}

int32_t readZone(int zone, KeyHandle handle, int32_t offset, int32_t length, uint8_t* buffer) {
    return run([&] {
        // A read passes no source; destination is the caller's buffer.
        return transferZone({zone, false, nullptr, buffer}, handle, offset, length);
    });
}

int32_t writeZone(int zone, KeyHandle handle, int32_t offset, int32_t length,
                  const uint8_t* buffer) {
    // A write passes no destination; source is the caller's buffer.
    return run([&] { return transferZone({zone, true, buffer, nullptr}, handle, offset, length); });
}

} // namespace

} // namespace lx730

using namespace lx730;

extern "C" {

int32_t KeyFind(KeyHandle handles[8], int32_t* count) {
    return run([&] { return findListedKeys(handles, count); });
}

int32_t KeyCountAttached(int32_t* count) {
    return run([&] {
        if (!count)
            return argumentError();
        const int attached = attachedKeyCount(LX730_VENDOR_ID, LX730_PRODUCT_ID);
        // The count is -1 before any search, and that is reported as LX730_E_UNKNOWN_HANDLE.
        if (attached < 0)
            return fail(LX730_E_UNKNOWN_HANDLE);
        *count = attached;
        return true;
    });
}

int32_t KeyGetInfo(KeyHandle handle, uint32_t* firstInfoByte, uint32_t* secondInfoByte,
                   uint32_t* infoWord, uint32_t* infoByte7, uint8_t productionBytes[8]) {
    return run([&] {
        return getInfo(handle, firstInfoByte, secondInfoByte, infoWord, infoByte7, productionBytes);
    });
}

int32_t KeyVerifyManagementPassword(KeyHandle handle, const char* password) {
    return run([&] { return verifyManagementPassword(handle, password); });
}

int32_t KeySetManagementPassword(KeyHandle handle, const char* newPassword) {
    return run([&] { return setManagementPassword(handle, newPassword); });
}

int32_t KeySetLoginPassword(KeyHandle handle, const char* managementPassword, const char* seedCode,
                            char loginPassword[33]) {
    return run(
        [&] { return setLoginPassword(handle, managementPassword, seedCode, loginPassword); });
}

int32_t KeySetIdentificationCode(KeyHandle handle, const char* code) {
    return run([&] { return setIdentificationCode(handle, code); });
}

int32_t KeyGetIdentificationCode(KeyHandle handle, char code[32]) {
    // A null code is an argument error; no frame is sent.
    return run([&] { return code ? readIdentificationCode(handle, code) : argumentError(); });
}

int32_t KeyGetSerialNumber(KeyHandle handle, char serial[33]) {
    // Always fetches a fresh channel key, unlike readSerialOnLastChannel.
    return run([&] { return getSerialNumber(handle, serial, SerialChannel::New); });
}

int32_t KeyReadZone0(KeyHandle handle, int32_t offset, int32_t length, uint8_t* buffer) {
    // The zone number selects the size and the commands through kZones and the command tables.
    return readZone(0, handle, offset, length, buffer);
}

int32_t KeyReadZone1(KeyHandle handle, int32_t offset, int32_t length, uint8_t* buffer) {
    return readZone(1, handle, offset, length, buffer);
}

int32_t KeyReadZone2(KeyHandle handle, int32_t offset, int32_t length, uint8_t* buffer) {
    return readZone(2, handle, offset, length, buffer);
}

int32_t KeyWriteZone0(KeyHandle handle, int32_t offset, int32_t length, const uint8_t* buffer) {
    return writeZone(0, handle, offset, length, buffer);
}

int32_t KeyWriteZone1(KeyHandle handle, int32_t offset, int32_t length, const uint8_t* buffer) {
    return writeZone(1, handle, offset, length, buffer);
}

int32_t KeyWriteZone2(KeyHandle handle, int32_t offset, int32_t length, const uint8_t* buffer) {
    return writeZone(2, handle, offset, length, buffer);
}

int32_t KeySet3DesKey(KeyHandle handle, const uint8_t key[24]) {
    return run([&] { return set3DesKey(handle, key); });
}

int32_t Key3DesEncrypt(KeyHandle handle, const uint8_t iv[8], uint8_t* data, int32_t length) {
    return run([&] { return run3Des(true, handle, iv, data, length); });
}

int32_t Key3DesDecrypt(KeyHandle handle, const uint8_t iv[8], uint8_t* data, int32_t length) {
    return run([&] { return run3Des(false, handle, iv, data, length); });
}

int32_t KeyLogout(KeyHandle handle) {
    return run([&] { return logout(handle); });
}

int32_t KeyComputeDigest(KeyHandle handle, const uint8_t* data, int32_t length,
                         uint8_t digest[16]) {
    return run([&] { return computeDigest(handle, data, length, digest); });
}

} // extern "C"

namespace lx730 {

// Runs under the library mutex like every public operation, but reuses the key's last channel.
int32_t readSerialOnLastChannel(KeyHandle handle, char serial[33]) {
    return run([&] { return getSerialNumber(handle, serial, SerialChannel::Last); });
}

} // namespace lx730
