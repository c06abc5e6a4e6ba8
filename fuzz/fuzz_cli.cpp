// The command line of lx730: arguments (split at zero bytes, up to an empty
// one) and standard input (the rest), run against two emulated keys in this
// process. Every run ends in an exit status of 0, a result code or 125.
#include "cli/cli.h"
#include "device/platform.h"
#include "fuzz_support.h"
#include "keysim/emulated_key.h"
#include "keysim/hid_emulated.h"

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace lx730::fuzzing;

using namespace lx730;

std::vector<std::string> argumentsOf(std::string_view& input) {
    std::vector<std::string> arguments;
    for (;;) {
        const size_t end = input.find('\0');
        if (end == std::string_view::npos || end == 0) {
            input.remove_prefix(end == 0 ? 1 : 0);
            if (end == std::string_view::npos) {
                arguments.emplace_back(input);
                input = {};
            }
            return arguments;
        }
        arguments.emplace_back(input.substr(0, end));
        input.remove_prefix(end + 1);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::vector<std::string> arguments = argumentsOf(input);

    StillClock clock;
    FreeLock lock;
    keysim::EmulatedHidBackend bus;
    for (uint8_t seed = 1; seed <= 2; ++seed) {
        auto key =
            std::make_shared<keysim::EmulatedKey>(keysim::factoryState({seed}, {12, 5, 3}), seed);
        key->setClock(&clock);
        bus.attach(key);
    }
    const Platform platform{{&bus}, &lock, &clock};
    usePlatform(&platform);

    std::istringstream in{std::string(input)};
    std::ostringstream out, err;
    cli::LineSecretInput secrets(in);
    const int status = cli::runCli(arguments, {out, err, secrets, "UTF-8", &in});
    usePlatform(nullptr);
    if (status < 0 || status > cli::kUsageExit)
        std::abort();
    return 0;
}
