// The production settings of the console's settings file, with their defaults:
// the window and lx730 produce take the same.
#pragma once

#include <string>

namespace lx730::production {

// The key of production profiles that the settings name, else the default.
[[nodiscard]] std::string profileKeySetting();

// Whether production reads back what it wrote, as the production window last had it.
[[nodiscard]] bool verifySetting();

// Where the journal is, a file or a postgresql:// URL; empty: the default file.
[[nodiscard]] std::string journalSetting();

} // namespace lx730::production
