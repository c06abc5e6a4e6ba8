// The daemon's control line: any line is carried out or refused with a reply
// of "ok" or "error <message>", one daemon taking every line in turn.
#include "keysim/daemon.h"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <unistd.h>

namespace {

// Removed at exit, after the daemon (made later) has gone.
struct TemporaryFolder {
    TemporaryFolder() {
        if (::mkdtemp(path.data()) == nullptr)
            std::abort();
    }
    ~TemporaryFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::string path = "/tmp/lx730-fuzz-XXXXXX";
};

lx730::keysim::KeySimDaemon& daemon() {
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
