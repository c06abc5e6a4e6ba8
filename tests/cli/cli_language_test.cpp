// The lx730 tool speaks Chinese or English: its messages and usage in the
// language chosen, --json output in English whatever it speaks, and the choice
// made by the settings file or else the locale, in the built program.
#include "cli/cli.h"
#include "cli/language.h"
#include "support/child_process.h"
#include "support/fake_platform.h"
#include "support/temporary_directory.h"
#include "typed_secrets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace lx730::cli {
namespace {

using lx730::testing::TemporaryDirectory;

struct InProcessCase {
    const char* name;
    UiLanguage language;
    std::vector<std::string> arguments;
    int status;
    std::string out; // expected at its start
    std::string err; // expected at its start
};

const std::string kChineseUsage = "用法：lx730 [--key N | --serial S] [--json] 命令 [参数]\n";
const std::string kChineseHint = "请用“lx730 --help”查看用法。\n";
const std::string kEnglishHint = "Try 'lx730 --help' for more information.\n";

const InProcessCase kInProcessCases[] = {
    {"UsageErrorInChinese",
     UiLanguage::Chinese,
     {"frobnicate"},
     kUsageExit,
     "",
     "lx730: 未知命令“frobnicate”\n" + kChineseHint},
    {"UsageErrorInEnglish",
     UiLanguage::English,
     {"frobnicate"},
     kUsageExit,
     "",
     "lx730: unknown command 'frobnicate'\n" + kEnglishHint},
    {"JsonStaysEnglish",
     UiLanguage::Chinese,
     {"--json", "frobnicate"},
     kUsageExit,
     R"({"result":125,"error":"unknown command 'frobnicate'"})"
     "\n",
     "lx730: 未知命令“frobnicate”\n"},
    {"HelpInChinese", UiLanguage::Chinese, {"--help"}, 0, kChineseUsage, ""},
    // A translated name inside a translated message; no key is touched.
    {"MissingPasswordInChinese",
     UiLanguage::Chinese,
     {"set-id", "ABC"},
     kUsageExit,
     "",
     "lx730: 未输入管理密码\n"},
    {"MissingPasswordInEnglish",
     UiLanguage::English,
     {"set-id", "ABC"},
     kUsageExit,
     "",
     "lx730: no management password was given\n"},
    // The production window's text, in the console's English, with the path as
    // given; --json keeps its Chinese.
    {"ProfileErrorInEnglish",
     UiLanguage::English,
     {"--json", "produce", "/nonexistent/none.dat"},
     kUsageExit,
     R"({"result":125,"error":"/nonexistent/none.dat不存在"})"
     "\n",
     "lx730: /nonexistent/none.dat does not exist\n"},
    {"ProfileErrorInChinese",
     UiLanguage::Chinese,
     {"produce", "/nonexistent/none.dat"},
     kUsageExit,
     "",
     "lx730: /nonexistent/none.dat不存在\n"},
    // What the library's code means, in the language spoken; --json keeps the English.
    {"NoKeyInChinese",
     UiLanguage::Chinese,
     {"info"},
     LX730_E_NO_DEVICE,
     "",
     "lx730: 查找设备失败：没有插入密钥（错误码：20）\n"},
    {"NoKeyInEnglish",
     UiLanguage::English,
     {"info"},
     LX730_E_NO_DEVICE,
     "",
     "lx730: key search failed: no key is attached (result code 20)\n"},
    {"NoKeyJsonStaysEnglish",
     UiLanguage::Chinese,
     {"--json", "info"},
     LX730_E_NO_DEVICE,
     R"json({"result":20,"error":"key search failed: no key is attached (result code 20)"})json"
     "\n",
     ""},
};

class CliLanguageTest : public ::testing::TestWithParam<InProcessCase> {
  protected:
    // The other tests of this program expect the English they are written in.
    void TearDown() override { speak(UiLanguage::English); }

    lx730::testing::FakePlatform noKeys; // a search finds an empty bus
};

TEST_P(CliLanguageTest, SpeaksTheChosenLanguage) {
    const InProcessCase& test = GetParam();
    speak(test.language);
    std::istringstream in;
    std::ostringstream out;
    std::ostringstream err;
    LineSecretInput secrets(in);
    EXPECT_EQ(runCli(test.arguments, {out, err, secrets, "UTF-8", &in}), test.status);
    EXPECT_EQ(out.str().substr(0, test.out.size()), test.out);
    EXPECT_EQ(err.str().substr(0, test.err.size()), test.err);
}

INSTANTIATE_TEST_SUITE_P(Messages, CliLanguageTest, ::testing::ValuesIn(kInProcessCases),
                         [](const auto& test) { return std::string(test.param.name); });

// A secret's prompt names it in the language spoken, in the terminal's characters.
TEST(CliPrompts, SpeakTheLanguageInTheTerminalsCharacters) {
    struct PromptCase {
        UiLanguage language;
        const char* encoding;
        std::string prompt;
    };
    const PromptCase cases[] = {
        {UiLanguage::English, "UTF-8", "management password: "},
        {UiLanguage::Chinese, "UTF-8", "管理密码："},
        {UiLanguage::Chinese, "GBK", "\xB9\xDC\xC0\xED\xC3\xDC\xC2\xEB\xA3\xBA"},
    };
    for (const PromptCase& test : cases) {
        SCOPED_TRACE(test.encoding);
        speak(test.language);
        lx730::testing::TypedSecrets typed({});
        std::istringstream in;
        std::ostringstream out;
        std::ostringstream err;
        EXPECT_EQ(runCli({"set-id", "ABC"}, {out, err, typed, test.encoding, &in}), kUsageExit);
        EXPECT_EQ(typed.prompts, std::vector<std::string>{test.prompt});
    }
    speak(UiLanguage::English);
}

struct ChoiceCase {
    const char* name;
    std::vector<std::string> locale; // NAME=VALUE
    const char* setting;             // [ui] language; nullptr: no settings file
    bool chinese;
};

const ChoiceCase kChoiceCases[] = {
    // The plain locale speaks the tool's own English, whatever else would choose.
    {"PlainCLocale", {"LC_ALL=C"}, nullptr, false},
    {"PosixLocale", {"LC_ALL=POSIX"}, nullptr, false},
    {"CUtf8Locale", {"LANG=C.UTF-8"}, nullptr, false},
    {"NoLocale", {}, nullptr, false},
    {"CLocaleOverLanguageVariable", {"LC_ALL=C", "LANGUAGE=zh_CN"}, nullptr, false},
    {"CLocaleOverSettingChinese", {"LC_ALL=C"}, "zh", false},
    {"ChineseLocale", {"LC_ALL=", "LANG=zh_CN.UTF-8"}, nullptr, true},
    {"ChineseMessagesLocale", {"LC_MESSAGES=zh_CN.UTF-8", "LANG=C"}, nullptr, true},
    {"AmericanLocale", {"LC_ALL=en_US.UTF-8"}, nullptr, false},
    {"GermanLocale", {"LC_ALL=de_DE.UTF-8"}, nullptr, false},
    {"LanguageVariableFirst", {"LC_ALL=en_US.UTF-8", "LANGUAGE=zh_CN"}, nullptr, true},
    {"SettingChineseOverEnglish", {"LC_ALL=en_US.UTF-8"}, "zh_CN", true},
    {"UnknownSettingLeavesItToTheLocale", {"LC_ALL=en_US.UTF-8"}, "fr", false},
};

class LanguageChoiceTest : public ::testing::TestWithParam<ChoiceCase> {};

// The built program, as a workbench runs it: the settings file and the locale decide.
TEST_P(LanguageChoiceTest, FollowsSettingElseLocale) {
    const ChoiceCase& test = GetParam();
    const TemporaryDirectory config;
    if (test.setting != nullptr) {
        std::filesystem::create_directory(config / "lx730");
        std::ofstream(config / "lx730/console.ini") << "[ui]\nlanguage=" << test.setting << "\n";
    }
    // Only the case's locale variables count, not those of whoever runs the test.
    std::vector<std::string> variables = test.locale;
    for (const std::string name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
        const auto named = [&](const std::string& variable) {
            return variable.starts_with(name + "=");
        };
        if (std::ranges::none_of(variables, named))
            variables.push_back(name + "=");
    }
    variables.push_back("XDG_CONFIG_HOME=" + config.path());
    const auto result = lx730::testing::runProgram(LX730_TOOL_PATH, {"frobnicate"},
                                                   lx730::testing::environmentWith(variables));
    EXPECT_EQ(result.exitCode, kUsageExit);
    const std::string expected = test.chinese ? "lx730: 未知命令“frobnicate”\n" + kChineseHint
                                              : "lx730: unknown command 'frobnicate'\n" + kEnglishHint;
    EXPECT_EQ(result.err.substr(0, expected.size()), expected);
}

INSTANTIATE_TEST_SUITE_P(Choices, LanguageChoiceTest, ::testing::ValuesIn(kChoiceCases),
                         [](const auto& test) { return std::string(test.param.name); });

// Under the plain locale the tool takes and prints UTF-8, as the terminal sends
// and shows it: a Chinese text passes the check and the prompt comes next.
TEST(PlainLocale, TakesTextAsUtf8) {
    const auto result = lx730::testing::runProgram(
        LX730_TOOL_PATH, {"set-id", "生产批次A"},
        lx730::testing::environmentWith({"LC_ALL=C", "LANGUAGE=", "XDG_CONFIG_HOME=/nonexistent"}));
    EXPECT_EQ(result.exitCode, kUsageExit);
    EXPECT_EQ(result.err, "lx730: no management password was given\n");
}

} // namespace
} // namespace lx730::cli
