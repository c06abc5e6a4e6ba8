// What the library noticed and worked around, handed to the program's callback
// (KeySetDiagnosticsCallback): the library never prints.
#pragma once

#include <string>

namespace lx730 {

// One line of UTF-8 English, without a line break or a program name.
void reportDiagnostic(const std::string& message);

} // namespace lx730
