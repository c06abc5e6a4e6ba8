// Where passwords come from: never the command line or the environment, but
// the terminal (without echo) or, when standard input is not one, its lines.
#pragma once

#include <cstddef>
#include <functional>
#include <istream>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace lx730::cli {

// Far more than any secret the key takes (32 bytes); a longer line is refused
// (InputError) without being read whole.
inline constexpr size_t kMaxSecretLineLength = 1024;

class SecretInput {
  public:
    virtual ~SecretInput() = default;
    // The next secret without its line end; nothing when there is none left.
    // prompt is shown as it stands, in the terminal's characters.
    virtual std::optional<std::string> read(std::string_view prompt) = 0;
    // Whether a new secret is asked for twice, because the one typing it cannot see it.
    [[nodiscard]] virtual bool confirmsNewSecrets() const = 0;
};

// Bytes from nextByte up to "\n", without it and without a "\r" before it;
// nothing when the input ends before a line end. nextByte gives false at its end.
// Throws InputError for a line longer than kMaxSecretLineLength.
std::optional<std::string> readTypedLine(const std::function<bool(char&)>& nextByte);

// One secret a line; only "\n" or "\r\n" at its end is taken off. Throws
// InputError for a line longer than kMaxSecretLineLength.
class LineSecretInput : public SecretInput {
  public:
    explicit LineSecretInput(std::istream& in) : in_(in) {}
    std::optional<std::string> read(std::string_view prompt) override;
    [[nodiscard]] bool confirmsNewSecrets() const override { return false; }

  private:
    std::istream& in_;
};

} // namespace lx730::cli
