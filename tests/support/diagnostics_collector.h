// Takes the key library's diagnostics while in scope, instead of nobody.
#pragma once

#include "lx730/lx730.h"

#include <string>
#include <vector>

namespace lx730::testing {

struct DiagnosticsCollector {
    DiagnosticsCollector() { KeySetDiagnosticsCallback(&collect, this); }
    ~DiagnosticsCollector() { KeySetDiagnosticsCallback(nullptr, nullptr); }
    DiagnosticsCollector(const DiagnosticsCollector&) = delete;
    DiagnosticsCollector& operator=(const DiagnosticsCollector&) = delete;

    std::vector<std::string> messages;

  private:
    static void collect(const char* message, void* context) {
        static_cast<DiagnosticsCollector*>(context)->messages.emplace_back(message);
    }
};

} // namespace lx730::testing
