// Values the console pre-fills or works with, read from its settings file (INI, in the
// user's standard configuration place). The lx730 tool reads the same file.
#pragma once

#include <QString>

namespace lx730::console {

// The management password pre-filled in the main window ("kavol" by default).
[[nodiscard]] QString defaultManagementPassword();
// The seed code pre-filled in the login-password dialog ("5F3C9A0E7B21D846" by default).
[[nodiscard]] QString defaultSeedCode();
// The key of production profiles; the default is the one existing files were written with.
[[nodiscard]] QString profileKey();
// Where the production journal is (a file or a postgresql:// URL); empty: the default file.
[[nodiscard]] QString journalLocation();
// Whether production reads back what it wrote; the production window keeps its check box here.
[[nodiscard]] bool verifyAfterWriting();
void setVerifyAfterWriting(bool verify);

} // namespace lx730::console
