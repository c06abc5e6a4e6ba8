// The user's terminal: its character set, and secrets typed on it unseen.
#pragma once

#include "cli/secret_input.h"

#include <ostream>
#include <string>

namespace lx730::cli {

// The character set of the user's locale, UTF-8 for the plain C/POSIX locale;
// the program must have adopted the locale (setlocale(LC_ALL, "")) first.
std::string terminalEncoding();

// Whether standard input is a terminal (secrets are then typed unseen).
bool standardInputIsTerminal();

// The terminal on file descriptor fd, with echo off while a secret is typed;
// prompts go to `prompts`.
class TerminalSecretInput : public SecretInput {
  public:
    TerminalSecretInput(int fd, std::ostream& prompts) : fd_(fd), prompts_(prompts) {}
    std::optional<std::string> read(std::string_view prompt) override;
    [[nodiscard]] bool confirmsNewSecrets() const override { return true; }

  private:
    int fd_;
    std::ostream& prompts_;
};

} // namespace lx730::cli
