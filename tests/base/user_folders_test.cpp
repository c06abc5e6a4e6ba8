// One place for each user's files, never relative to the working folder.
#include "base/user_folders.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

namespace lx730 {
namespace {

using Environment = std::map<std::string, std::string>;

// Adapts a map to the lookup callback that userFolder takes. A missing name gives nullptr; a
// present one gives a pointer into the map, which outlives the call. A UserFolderError becomes
// nullopt, so a case can expect refusal.
std::optional<std::filesystem::path> folderIn(const Environment& environment, UserFolder kind) {
    const auto lookUp = [&](const char* name) -> const char* {
        const auto found = environment.find(name);
        return found == environment.end() ? nullptr : found->second.c_str();
    };
    try {
        return userFolder(kind, lookUp);
    } catch (const UserFolderError&) {
        // Only UserFolderError is caught; any other exception fails the test.
        return std::nullopt;
    }
}

TEST(UserFolders, FollowTheXdgRulesAndRefuseAnythingRelative) {
    struct Case {
        Environment environment;
        UserFolder kind;
        std::optional<std::filesystem::path> folder;
    };
    // Each kind reads only its own XDG variable. A relative or empty value falls back to HOME, and
    // when both fail the result is a refusal rather than a path relative to the working folder.
    const Case cases[] = {
        {{{"HOME", "/home/a"}}, UserFolder::Config, "/home/a/.config"},
        {{{"HOME", "/home/a"}}, UserFolder::Data, "/home/a/.local/share"},
        {{{"HOME", "/home/a"}}, UserFolder::State, "/home/a/.local/state"},
        {{{"HOME", "/home/a"}, {"XDG_CONFIG_HOME", "/c"}}, UserFolder::Config, "/c"},
        {{{"HOME", "/home/a"}, {"XDG_DATA_HOME", "/d"}}, UserFolder::Data, "/d"},
        {{{"HOME", "/home/a"}, {"XDG_STATE_HOME", "/s"}}, UserFolder::State, "/s"},
        {{{"HOME", "/home/a"}, {"XDG_DATA_HOME", "/d"}}, UserFolder::Config, "/home/a/.config"},
        // Relative or empty XDG values are ignored.
        {{{"HOME", "/home/a"}, {"XDG_DATA_HOME", "d"}}, UserFolder::Data, "/home/a/.local/share"},
        {{{"HOME", "/home/a"}, {"XDG_CONFIG_HOME", ""}}, UserFolder::Config, "/home/a/.config"},
        {{{"XDG_DATA_HOME", "/d"}}, UserFolder::Data, "/d"},
        // No absolute folder at all: refused.
        {{}, UserFolder::Data, std::nullopt},
        {{{"HOME", ""}}, UserFolder::Config, std::nullopt},
        {{{"HOME", "home"}}, UserFolder::Config, std::nullopt},
        {{{"HOME", "."}, {"XDG_DATA_HOME", "./d"}}, UserFolder::Data, std::nullopt},
    };
    // The kind number and the variable count tell which case failed.
    for (const Case& c : cases)
        EXPECT_EQ(folderIn(c.environment, c.kind), c.folder)
            << static_cast<int>(c.kind) << " " << c.environment.size();
}

TEST(UserFolders, SayWhatToSetWhenRefused) {
    // A lookup that returns nullptr for every name acts as an empty environment. The message for
    // the Data kind names HOME and XDG_DATA_HOME.
    try {
        (void)userFolder(UserFolder::Data, [](const char*) -> const char* { return nullptr; });
        FAIL() << "no folder without HOME";
    } catch (const UserFolderError& error) {
        EXPECT_STREQ(error.what(), "no folder for this user's files: set HOME (or XDG_DATA_HOME) "
                                   "to an absolute path");
    }
}

} // namespace
} // namespace lx730
