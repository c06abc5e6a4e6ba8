// A person at a terminal, scripted: secrets come as typed, new ones asked
// twice, and every prompt is kept as the terminal would have shown it.
#pragma once

#include "cli/secret_input.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lx730::testing {

class TypedSecrets : public cli::SecretInput {
  public:
    explicit TypedSecrets(std::vector<std::string> typed) : typed_(std::move(typed)) {}
    std::optional<std::string> read(std::string_view prompt) override {
        prompts.emplace_back(prompt);
        if (next_ == typed_.size())
            return std::nullopt;
        return typed_[next_++];
    }
    bool confirmsNewSecrets() const override { return true; }

    std::vector<std::string> prompts;

  private:
    std::vector<std::string> typed_;
    size_t next_ = 0;
};

} // namespace lx730::testing
