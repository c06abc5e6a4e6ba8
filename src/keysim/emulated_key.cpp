/*
 * Emulates the key's firmware side of the frame protocol. setFeature strips the report-ID byte and
 * picks a frame key from the marker byte. It unscrambles and checks the frame, then finds the
 * command's rule in a static table and runs it, rolling the state back if the flash writer fails.
 * Finally it logs the request and queues a scrambled answer, which the next getFeature hands out
 * once. Armed faults are consulted for every decoded frame: they can replace the status, alter
 * stored bytes, spoil, drop or stall the answer, or pull the key. A new setFeature discards any
 * answer not yet fetched.
 */
#include "keysim/emulated_key.h"

#include "device/md5.h"

#include <algorithm>
#include <ctime>
#include <iterator>

namespace lx730::keysim {

namespace {

constexpr uint16_t kVersionNumber = 0x0100;
constexpr size_t kPasswordBlockSize = LX730_TEXT_FIELD_SIZE;
constexpr size_t kDigestSize = 16;

// Made up but fixed, so that tests can compare it: model name, firmware
// version 1.0 and the three zone sizes, high byte first.
constexpr std::array<uint8_t, 16> infoBlock() {
    // Bytes 0-7 are given here and the rest start at zero. The three sizes then fill bytes 8-13
    // and bytes 14-15 stay zero. For example, a zone of 0x0200 bytes is written as 0x02, 0x00.
    std::array<uint8_t, 16> block{'L', 'X', '7', '3', '0', 0, 1, 0};
    size_t at = 8;
    for (const int size : {LX730_ZONE0_SIZE, LX730_ZONE1_SIZE, LX730_ZONE2_SIZE}) {
        block[at++] = static_cast<uint8_t>(size >> 8);
        block[at++] = static_cast<uint8_t>(size);
    }
    return block;
}
constexpr std::array<uint8_t, 16> kInfoBlock = infoBlock();

std::array<uint8_t, kDigestSize> md5Of(const uint8_t* bytes, size_t length) {
    std::array<uint8_t, kDigestSize> digest{};
    Md5Bytes(bytes, static_cast<int32_t>(length), digest.data());
    return digest;
}

std::array<uint8_t, 3> todaysDate() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &now);
#else
    localtime_r(&now, &local);
#endif
    // tm_year counts from 1900 and tm_mon from 0, so subtracting 100 and adding 1 gives the
    // year-2000, month, day layout KeyState expects.
    return {static_cast<uint8_t>(local.tm_year - 100), static_cast<uint8_t>(local.tm_mon + 1),
            static_cast<uint8_t>(local.tm_mday)};
}

const uint8_t* requestData(const Frame& request) {
    return request.data() + kFrameDataOffset;
}

uint16_t addressOf(const Frame& frame) {
    // The address travels big-endian in bytes 3-4, so bytes 0x01 and 0x20 give 0x0120.
    return static_cast<uint16_t>(frame[3] << 8 | frame[4]);
}

template <size_t N> void storeData(const Frame& request, std::array<uint8_t, N>& to) {
    // Always copies exactly N bytes from the data area, whatever the parameter byte says.
    std::copy_n(requestData(request), N, to.begin());
}

template <size_t N> std::vector<uint8_t> bytesOf(const std::array<uint8_t, N>& from) {
    return {from.begin(), from.end()};
}

std::vector<uint8_t> littleEndian(uint32_t value) {
    return {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
            static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
}

std::vector<uint8_t> serialAnswer(const KeyState& state) {
    std::vector<uint8_t> answer(kSerialAnswerSize, 0);
    // The serial comes first and the production date right after it; any remaining bytes up to
    // kSerialAnswerSize stay zero.
    const auto dateStart = std::copy(state.serial.begin(), state.serial.end(), answer.begin());
    std::copy(state.productionDate.begin(), state.productionDate.end(), dateStart);
    return answer;
}

// The plain request, or nothing when the frame does not decode under the key
// its marker names, or carries a marker its command may not use.
std::optional<Frame> decodeRequest(Frame frame, const FrameKey& key) {
    // The marker and checksum only mean something on the plain frame, so the frame is unscrambled
    // before either is checked.
    unscrambleFrame(frame, key);
    // Only the channel-key command may travel under the fixed-key marker; every other command must
    // use the channel marker, or the frame is refused.
    const uint8_t requiredMarker =
        frame[1] == command::kChannelKey ? kMarkerFixedKey : kMarkerChannel;
    if (frame[0] != requiredMarker || frameChecksum(frame) != frame[kFrameChecksumIndex])
        return std::nullopt;
    return frame;
}

// What a key with failing flash keeps: the first byte it was sent, inverted.
Frame withCorruptedData(Frame request) {
    // Inverting guarantees the stored byte differs from the sent one, for example 0x5A becomes
    // 0xA5. Only the first data byte changes.
    request[kFrameDataOffset] = static_cast<uint8_t>(~request[kFrameDataOffset]);
    return request;
}

// dataSize comes from the command's rule and is 0 for an unknown command, so such a record keeps
// no data.
FrameRecord recordOf(const Frame& request, size_t dataSize) {
    const uint8_t* data = requestData(request);
    FrameRecord record;
    record.valid = true;
    record.marker = request[0];
    record.command = request[1];
    record.parameter = request[2];
    record.address = addressOf(request);
    record.data.assign(data, data + dataSize);
    return record;
}

// Spoils a finished answer as the fault names it; only CorruptChecksum leaves
// the checksum wrong, so the host notices exactly the named fault.
void spoilAnswer(Frame& answer, FaultKind kind) {
    const auto flip = [&answer](size_t index) {
        answer[index] = static_cast<uint8_t>(~answer[index]);
    };
    // Status and CorruptWrite reach the default branch; their effect is already in the reply, so
    // the answer is left as built. WrongNonce flips only byte 5.
    switch (kind) {
    case FaultKind::CorruptChecksum:
        flip(kFrameChecksumIndex);
        return;
    case FaultKind::WrongMarker:
        flip(0);
        break;
    case FaultKind::WrongCommand:
        flip(1);
        break;
    case FaultKind::WrongNonce:
        flip(5);
        break;
    default:
        return;
    }
    // The checksum is recomputed, so the host sees a well-formed frame that differs only in the
    // flipped byte.
    answer[kFrameChecksumIndex] = frameChecksum(answer);
}

} // namespace

// A default Reply is a plain success with no data; commands that only store bytes return it.
struct EmulatedKey::Reply {
    uint8_t status = kStatusSuccess;
    std::vector<uint8_t> data;
};

// What the key does with one command code.
struct EmulatedKey::CommandRule {
    uint8_t code;
    bool needsLogin;
    // Keeps bytes of the request in flash (CorruptWrite faults count these commands).
    bool storesData;
    // The request's data bytes the command reads; at most this many, as the
    // parameter counts them, when countInParameter.
    size_t dataSize;
    bool countInParameter;
    // A plain function pointer: the table's lambdas capture nothing and reach private members
    // through the key they are passed.
    Reply (*run)(EmulatedKey& key, const Frame& request);

    [[nodiscard]] size_t requestDataSize(uint8_t parameter) const {
        // This is used for logging only; accessZone checks the count itself. For example, a zone
        // write with parameter 10 logs 10 data bytes, and a larger parameter is clamped to
        // kFrameDataMax.
        return countInParameter ? std::min<size_t>(parameter, dataSize) : dataSize;
    }
};

const EmulatedKey::CommandRule* EmulatedKey::ruleFor(uint8_t code) {
    using Key = EmulatedKey;
    // Built once on first use. needsLogin is checked in execute and storesData in takeFault.
    // kLogin has a data size so that the digest it was sent shows up in the log.
    static const CommandRule kRules[] = {
        {command::kChannelKey, false, false, 0, false,
         [](Key& key, const Frame&) { return key.handOutChannelKey(); }},
        {command::kReadDeviceType, false, false, 0, false,
         [](Key& key, const Frame&) {
             return Reply{kStatusSuccess, littleEndian(key.state_.deviceType)};
         }},
        {command::kReadIdCode, false, false, 0, false,
         [](Key& key, const Frame&) {
             return Reply{kStatusSuccess, bytesOf(key.state_.identificationCode)};
         }},
        {command::kWriteIdCode, true, true, kPasswordBlockSize, false,
         [](Key& key, const Frame& request) {
             storeData(request, key.state_.identificationCode);
             return Reply{};
         }},
        {command::kReadSerial, false, false, 0, false,
         [](Key& key, const Frame&) {
             return Reply{kStatusSuccess, serialAnswer(key.state_)};
         }},
        {command::kReadInfo, false, false, 0, false,
         [](Key& key, const Frame&) {
             return Reply{kStatusSuccess, bytesOf(key.state_.infoBlock)};
         }},
        {command::kLogin, false, false, kPasswordBlockSize, false,
         [](Key& key, const Frame& request) { return key.login(request); }},
        {command::kSetManagementDigest, true, true, kPasswordBlockSize, false,
         [](Key& key, const Frame& request) {
             storeData(request, key.state_.managementDigest);
             return Reply{};
         }},
        {command::kSetManagementDigest2, true, true, kPasswordBlockSize, false,
         [](Key& key, const Frame& request) {
             storeData(request, key.state_.managementDigest2);
             return Reply{};
         }},
        {command::kSetLoginDigest, true, true, kDigestSize, false,
         [](Key& key, const Frame& request) {
             storeData(request, key.state_.loginDigest);
             return Reply{};
         }},
        {command::kWriteTdesKey, false, true, LX730_TDES_KEY_SIZE, false,
         [](Key& key, const Frame& request) {
             storeData(request, key.state_.tdesKey);
             return Reply{};
         }},
        {command::kReadTdesKey, false, false, 0, false,
         [](Key& key, const Frame&) {
             return Reply{kStatusSuccess, bytesOf(key.state_.tdesKey)};
         }},
        {command::kLogout, false, false, 0, false,
         [](Key& key, const Frame&) {
             key.loggedIn_ = false;
             return Reply{};
         }},
        {command::kReadZone[0], true, false, 0, false,
         [](Key& key, const Frame& request) {
             return key.accessZone(key.state_.zone0, false, request);
         }},
        {command::kReadZone[1], true, false, 0, false,
         [](Key& key, const Frame& request) {
             return key.accessZone(key.state_.zone1, false, request);
         }},
        {command::kReadZone[2], true, false, 0, false,
         [](Key& key, const Frame& request) {
             return key.accessZone(key.state_.zone2, false, request);
         }},
        {command::kWriteZone[0], true, true, kFrameDataMax, true,
         [](Key& key, const Frame& request) {
             return key.accessZone(key.state_.zone0, true, request);
         }},
        {command::kWriteZone[1], true, true, kFrameDataMax, true,
         [](Key& key, const Frame& request) {
             return key.accessZone(key.state_.zone1, true, request);
         }},
        {command::kWriteZone[2], true, true, kFrameDataMax, true,
         [](Key& key, const Frame& request) {
             return key.accessZone(key.state_.zone2, true, request);
         }},
    };
    // A linear search, run up to three times per frame (setFeature, takeFault, execute); the first
    // entry with the code wins.
    const auto* found = std::find_if(std::begin(kRules), std::end(kRules),
                                     [code](const CommandRule& rule) { return rule.code == code; });
    return found == std::end(kRules) ? nullptr : found;
}

KeyState factoryState(const std::array<uint8_t, 16>& serial,
                      const std::array<uint8_t, 3>& productionDate) {
    // The password is zero-padded to the full block and the whole block is hashed, so a login must
    // send the MD5 of this padded block.
    const std::array<uint8_t, kPasswordBlockSize> passwordBlock{'k', 'a', 'v', 'o', 'l'};
    KeyState state;
    state.managementDigest = md5Of(passwordBlock.data(), passwordBlock.size());
    // The second digest is the MD5 of the first digest, not of the password.
    state.managementDigest2 = md5Of(state.managementDigest.data(), state.managementDigest.size());
    state.identificationCode.fill('F');
    state.serial = serial;
    state.productionDate = productionDate;
    state.infoBlock = kInfoBlock;
    return state;
}

KeyState factoryState(std::mt19937& random) {
    std::array<uint8_t, 16> serial{};
    // Each serial byte is the low 8 bits of one draw, so this advances the generator 16 times.
    std::generate(serial.begin(), serial.end(),
                  [&random] { return static_cast<uint8_t>(random()); });
    return factoryState(serial, todaysDate());
}

// The seed drives channel keys and answer padding, so the same seed and the same requests give
// byte-identical answers.
EmulatedKey::EmulatedKey(KeyState state, uint32_t randomSeed)
    : state_(std::move(state)), random_(randomSeed) {}

HidInterfaceInfo EmulatedKey::attributes() const {
    HidInterfaceInfo info;
    info.vendorId = vendorId_;
    info.productId = productId_;
    // The version number stays fixed even after setAttributes.
    info.versionNumber = kVersionNumber;
    info.featureReportLength = featureReportLength_;
    return info;
}

void EmulatedKey::setAttributes(uint16_t vendorId, uint16_t productId,
                                uint16_t featureReportLength) {
    vendorId_ = vendorId;
    productId_ = productId;
    featureReportLength_ = featureReportLength;
}

bool EmulatedKey::setFeature(const uint8_t* report, size_t length) {
    // Returns false, a failed call, when the key is pulled, the length is wrong or the report ID
    // is not zero. A frame that fails to decode still returns true and gets the all-zero answer.
    if (pulled_ || !carriesFrame(length) || report[0] != 0)
        return false;
    // Discards the answer or stall left from the previous request, so a get only ever sees the
    // answer to the latest set.
    pendingAnswer_.reset();
    pendingStallMs_.reset();
    Frame wire{};
    // Skips the report-ID byte; carriesFrame guarantees kFrameSize bytes follow it.
    std::copy_n(report + 1, kFrameSize, wire.begin());
    const std::optional<FrameKey> key = frameKeyFor(wire[0]);
    // The channel marker with no channel key handed out yet gives no key, so that frame is
    // refused.
    const std::optional<Frame> request = key ? decodeRequest(wire, *key) : std::nullopt;
    if (!request) {
        refuseFrame(wire[0]);
        return true;
    }
    // The fault is chosen before the command runs, and every matching armed fault counts this
    // frame.
    const std::optional<Fault> fault = takeFault((*request)[1]);
    if (fault && fault->kind == FaultKind::Unplug) {
        // An Unplug fault logs nothing, runs nothing and fails the call.
        pull();
        return false;
    }
    const CommandRule* rule = ruleFor((*request)[1]);
    FrameRecord record = recordOf(*request, rule ? rule->requestDataSize((*request)[2]) : 0);
    const Reply reply = replyTo(*request, fault);
    record.answeredStatus = reply.status;
    logFrame(std::move(record));
    // key is a copy made before the command ran, so a channel-key command that replaces
    // channelKey_ does not change the key used for this answer.
    queueAnswer(*request, reply, *key, fault);
    return true;
}

EmulatedKey::Reply EmulatedKey::replyTo(const Frame& request, const std::optional<Fault>& fault) {
    // A Status fault skips the command, so the state and flash stay untouched.
    if (fault && fault->kind == FaultKind::Status)
        return {fault->status, {}};
    // takeFault only picks CorruptWrite for commands that store data, so the altered frame always
    // reaches a storing rule.
    if (fault && fault->kind == FaultKind::CorruptWrite)
        return executeAndStore(withCorruptedData(request));
    return executeAndStore(request);
}

EmulatedKey::Reply EmulatedKey::executeAndStore(const Frame& request) {
    if (!flashWriter_)
        return execute(request);
    // The whole state, zones included, is copied per command when a writer is set. The copy
    // detects a change and restores it if the write fails. loggedIn_ and channelKey_ lie outside
    // KeyState and are not rolled back.
    const KeyState before = state_;
    Reply reply = execute(request);
    if (state_ != before && !flashWriter_(state_)) {
        state_ = before;
        return {status::kFlashWriteFailed, {}};
    }
    return reply;
}

// Drops the older half when full, so that logging stays cheap per frame.
void EmulatedKey::logFrame(FrameRecord record) {
    // With kLogLimit 1024, the 1025th record erases the oldest 512, leaving 513. frameCount_ keeps
    // counting regardless.
    if (log_.size() == kLogLimit)
        log_.erase(log_.begin(), log_.begin() + kLogLimit / 2);
    log_.push_back(std::move(record));
    ++frameCount_;
}

bool EmulatedKey::getFeature(uint8_t* report, size_t length) {
    if (pulled_ || !carriesFrame(length))
        return false;
    // A stall fails this get after the sleep. queueAnswer set no answer for that request, so later
    // gets also fail until a new set arrives.
    if (pendingStallMs_) {
        if (clock_)
            clock_->sleep(*pendingStallMs_);
        pendingStallMs_.reset();
        return false;
    }
    if (!pendingAnswer_)
        return false;
    // Report ID 0, then the frame, then zero padding up to length. The answer is consumed, so a
    // second get returns false.
    report[0] = 0;
    const auto frameEnd = std::copy(pendingAnswer_->begin(), pendingAnswer_->end(), report + 1);
    std::fill(frameEnd, report + length, 0);
    pendingAnswer_.reset();
    return true;
}

void EmulatedKey::addFault(const Fault& fault) {
    // New faults start with no matches; when several apply to one frame, the one added first wins.
    faults_.push_back({fault});
}

void EmulatedKey::clearFaults() {
    faults_.clear();
}

void EmulatedKey::pull() {
    pulled_ = true;
    // Only the session is lost: state, faults and log survive. After replug the host must fetch a
    // new channel key and log in again.
    loggedIn_ = false;
    // Losing power loses everything the key keeps in RAM.
    channelKey_.reset();
    pendingAnswer_.reset();
    pendingStallMs_.reset();
}

void EmulatedKey::replug() {
    pulled_ = false;
}

bool EmulatedKey::carriesFrame(size_t length) const {
    // The length must equal the configured report length and leave room for the report-ID byte
    // plus a whole frame. If setAttributes sets a length of kFrameSize or less, no frame is ever
    // carried.
    return length == featureReportLength_ && length > kFrameSize;
}

std::optional<FrameKey> EmulatedKey::frameKeyFor(uint8_t marker) const {
    if (marker == kMarkerFixedKey)
        return kFixedFrameKey;
    // Empty until handOutChannelKey has run since the last pull.
    if (marker == kMarkerChannel)
        return channelKey_;
    return std::nullopt;
}

// The key cannot answer what it could not read: the host gets an all-zero
// frame, which fails its checks.
void EmulatedKey::refuseFrame(uint8_t marker) {
    // valid stays false and the other fields stay zero; no command runs, and the answer is an
    // unscrambled zero frame.
    FrameRecord record;
    record.marker = marker;
    logFrame(std::move(record));
    pendingAnswer_ = Frame{};
}

// Counters advance for every matching fault, even after an earlier one already applies, so each
// fault counts on its own. For example, skip 2 and count 1 pass over matches 0 and 1, apply on
// match 2 (the third matching frame) and never again.
std::optional<Fault> EmulatedKey::takeFault(uint8_t command) {
    const CommandRule* rule = ruleFor(command);
    std::optional<Fault> applying;
    for (ArmedFault& armed : faults_) {
        const Fault& fault = armed.fault;
        if (fault.command != 0 && fault.command != command)
            continue;
        if (fault.kind == FaultKind::CorruptWrite && !(rule && rule->storesData))
            continue;
        const int match = armed.matches++;
        if (!applying && match >= fault.skip && match - fault.skip < fault.count)
            applying = fault;
    }
    return applying;
}

EmulatedKey::Reply EmulatedKey::execute(const Frame& request) {
    // An unknown command is reported before the login check, so it gives kUnknownCommand even
    // without a login.
    const CommandRule* rule = ruleFor(request[1]);
    if (rule == nullptr)
        return {status::kUnknownCommand, {}};
    if (rule->needsLogin && !loggedIn_)
        return {status::kNotLoggedIn, {}};
    return rule->run(*this, request);
}

EmulatedKey::Reply EmulatedKey::login(const Frame& request) {
    const auto& expected = state_.managementDigest;
    // Compares the first 16 data bytes with the stored digest; a failed attempt also ends an
    // existing login.
    loggedIn_ = std::equal(expected.begin(), expected.end(), requestData(request));
    return {loggedIn_ ? kStatusSuccess : status::kWrongPassword, {}};
}

// The answer still goes out under the old key; the new one holds from the next frame.
EmulatedKey::Reply EmulatedKey::handOutChannelKey() {
    FrameKey key{};
    // Every byte of the new key is one draw from random_.
    std::generate(key.begin(), key.end(), [this] { return randomByte(); });
    channelKey_ = key;
    return {kStatusSuccess, {key.begin(), key.end()}};
}

EmulatedKey::Reply EmulatedKey::accessZone(std::span<uint8_t> zone, bool write,
                                           const Frame& request) {
    // The count is the parameter byte and the address comes from bytes 3-4. For a 64-byte zone,
    // address 60 with count 8 reaches 68 and is refused; a count of 0 is refused too. The sum
    // cannot overflow, since address is at most 0xFFFF and count at most 255.
    const size_t count = request[2];
    const size_t address = addressOf(request);
    if (count == 0 || count > kFrameDataMax || address + count > zone.size())
        return {status::kBadParameter, {}};
    const std::span<uint8_t> range = zone.subspan(address, count);
    if (!write)
        return {kStatusSuccess, {range.begin(), range.end()}};
    std::copy_n(requestData(request), count, range.begin());
    return {};
}

void EmulatedKey::queueAnswer(const Frame& request, const Reply& reply, const FrameKey& key,
                              const std::optional<Fault>& fault) {
    // A dropped answer leaves nothing to fetch, so the get fails. Any state change the command
    // made is kept.
    if (fault && fault->kind == FaultKind::DropAnswer)
        return;
    if (fault && fault->kind == FaultKind::Stall) {
        pendingStallMs_ = fault->stallMs;
        return;
    }
    Frame answer = buildAnswer(request, reply);
    if (fault)
        spoilAnswer(answer, fault->kind);
    scrambleFrame(answer, key);
    pendingAnswer_ = answer;
}

Frame EmulatedKey::buildAnswer(const Frame& request, const Reply& reply) {
    Frame answer{};
    // Random bytes first, so unused bytes, including the address bytes 3-4, are noise. Then the
    // echoed fields and the reply go on top.
    std::generate(answer.begin(), answer.end(), [this] { return randomByte(); });
    answer[0] = request[0];
    answer[1] = request[1];
    answer[2] = reply.status;
    answer[5] = request[5];
    answer[6] = request[6];
    std::copy(reply.data.begin(), reply.data.end(), answer.begin() + kFrameDataOffset);
    // The checksum covers the finished frame; spoilAnswer may change it afterwards.
    answer[kFrameChecksumIndex] = frameChecksum(answer);
    return answer;
}

uint8_t EmulatedKey::randomByte() {
    // The low 8 bits of one draw.
    return static_cast<uint8_t>(random_());
}

} // namespace lx730::keysim
