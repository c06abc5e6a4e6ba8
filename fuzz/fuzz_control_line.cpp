// The daemon's control line: any line is carried out or refused with a reply
// of "ok" or "error <message>", one daemon taking every line in turn.
#include "fuzz_support.h"
#include "keysim/daemon.h"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <unistd.h>

namespace {

using namespace lx730::fuzzing;

lx730::keysim::KeySimDaemon& daemon() {
    // Made before the daemon, so it is removed after the daemon has gone.
    static const TemporaryFolder folder;
    static const std::string root = folder.path;
    static const auto instance = [] {
        lx730::keysim::DaemonOptions options;
        options.busDirectory = root + "/bus";
        options.stateDirectory = root + "/state";
        options.keys = 2;
        return std::make_unique<lx730::keysim::KeySimDaemon>(options);
    }();
    return *instance;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string line(reinterpret_cast<const char*>(data), size);
    const std::string reply = daemon().execute(line);
    if (!reply.starts_with("ok\n") && !(reply.starts_with("error ") && reply.ends_with('\n')))
        std::abort();
    return 0;
}
