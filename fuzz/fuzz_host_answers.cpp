// The host's checks of a received frame against its request: a key whose
// answers the fuzzer passes through, changes a byte of, or replaces whole,
// under every operation of the library. Each operation returns 0 or a result
// code, never crashing on what it received.
#include "device/platform.h"
#include "fuzz_support.h"
#include "keysim/emulated_key.h"
#include "keysim/hid_emulated.h"
#include "lx730/lx730.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>
#include <memory>

namespace {

using namespace lx730::fuzzing;

using namespace lx730;

// A real key whose answers reach the host as the fuzzer says.
class ChangedAnswers : public keysim::EmulatedHidDevice {
  public:
    // Keeps the provider by reference, so the provider must outlive this device; the fuzz entry
    // declares it before the bus that owns the device, so the bus is destroyed first.
    ChangedAnswers(FuzzedDataProvider& input)
        : input_(input), key_(keysim::factoryState({7}, {24, 1, 1}), 7) {}

    HidInterfaceInfo attributes() const override { return key_.attributes(); }
    bool setFeature(const uint8_t* report, size_t length) override {
        return key_.setFeature(report, length);
    }
    // Gets the real answer first and consumes nothing if the key fails; then the input picks one
    // of four cases: pass through, XOR one byte with 1..255 so it always changes, replace every
    // byte, or report a failed read. An exhausted provider yields 0, so answers then pass through.
    bool getFeature(uint8_t* report, size_t length) override {
        if (!key_.getFeature(report, length))
            return false;
        switch (input_.ConsumeIntegralInRange(0, 3)) {
        case 0:
            break;
        case 1:
            report[input_.ConsumeIntegralInRange<size_t>(0, length - 1)] ^=
                input_.ConsumeIntegralInRange<uint8_t>(1, 255);
            break;
        case 2:
            for (size_t i = 0; i < length; ++i)
                report[i] = input_.ConsumeIntegral<uint8_t>();
            break;
        default:
            return false;
        }
        return true;
    }

  private:
    FuzzedDataProvider& input_;
    keysim::EmulatedKey key_;
};

// Success is 0 and every result code is positive, so a negative result is outside the library's
// contract and aborts for libFuzzer to report.
void check(int32_t result) {
    if (result < 0)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    StillClock clock;
    FreeLock lock;
    keysim::EmulatedHidBackend bus;
    bus.attach(std::make_shared<ChangedAnswers>(input));
    const Platform platform{{&bus}, &lock, &clock};
    // Installs the stack-held bus, lock and clock as the library's platform; the reset before
    // returning leaves no pointer to them.
    usePlatform(&platform);
    KeyHandle handles[LX730_MAX_KEYS] = {};
    int32_t count = 0;
    if (KeyFind(handles, &count) == 0 && count == 1) {
        const KeyHandle key = handles[0];
        char serial[33] = {};
        char code[LX730_ID_CODE_SIZE] = {};
        uint8_t zone[LX730_ZONE0_SIZE] = {};
        uint8_t block[16] = {};
        const uint8_t iv[8] = {};
        // Operation choices and the device's answer changes draw from this one provider, so one
        // byte stream interleaves both until it runs out.
        while (input.remaining_bytes() > 0) {
            switch (input.ConsumeIntegralInRange(0, 6)) {
            case 0:
                check(KeyGetSerialNumber(key, serial));
                break;
            case 1:
                check(KeyGetIdentificationCode(key, code));
                break;
            case 2:
                check(KeyVerifyManagementPassword(key, "kavol"));
                break;
            case 3:
                check(KeyReadZone0(key, 0, LX730_ZONE0_SIZE, zone));
                break;
            case 4:
                check(KeyWriteZone1(key, 0, LX730_ZONE1_SIZE, zone));
                break;
            case 5:
                // Needs a channel from an earlier call on this key; without one, it returns a
                // positive code that check() accepts.
                check(Key3DesEncrypt(key, iv, block, sizeof block));
                break;
            default:
                check(KeyLogout(key));
                break;
            }
        }
    }
    usePlatform(nullptr);
    return 0;
}
