// The console's settings for one test: a settings file of its own, named by
// XDG_CONFIG_HOME while the object lives. POSIX only.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace lx730::testing {

class SettingsForTest {
  public:
    SettingsForTest(const std::string& folder, const std::string& ini) {
        if (const char* before = std::getenv("XDG_CONFIG_HOME"))
            before_ = before;
        std::filesystem::create_directories(folder + "/lx730");
        std::ofstream(folder + "/lx730/console.ini") << ini;
        ::setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    }
    ~SettingsForTest() {
        if (before_)
            ::setenv("XDG_CONFIG_HOME", before_->c_str(), 1);
        else
            ::unsetenv("XDG_CONFIG_HOME");
    }

  private:
    std::optional<std::string> before_;
};

} // namespace lx730::testing
