// The tool's messages: arguments put in place in both forms, and the text
// handed to a terminal in its character set only where that holds it.
#include "cli/message.h"

#include <gtest/gtest.h>

namespace lx730::cli {
namespace {

TEST(Message, PutsEachArgumentInItsPlaceOnce) {
    struct Case {
        const char* source;
        std::initializer_list<Message> arguments;
        std::string expected;
    };
    const Case cases[] = {
        {"no arguments", {}, "no arguments"},
        {"%2 before %1", {"one", "two"}, "two before one"},
        {"'%1' and again %1", {"x"}, "'x' and again x"},
        {"%1 keeps %2 as it is", {"a %2 text", "b"}, "a %2 text keeps b as it is"},
        {"100% and %3 without an argument", {"a"}, "100% and %3 without an argument"},
        {"ends in %", {}, "ends in %"},
    };
    for (const Case& c : cases) {
        const Message made = message(c.source, c.arguments);
        EXPECT_EQ(made.source, c.expected) << c.source;
        // No language was chosen: the tool speaks its English source texts.
        EXPECT_EQ(made.shown, c.expected) << c.source;
    }
}

TEST(Message, ArgumentsKeepTheirOwnTwoForms) {
    const Message made = message("no %1 was given", {Message("management password", "管理密码")});
    EXPECT_EQ(made.source, "no management password was given");
    EXPECT_EQ(made.shown, "no 管理密码 was given");
}

TEST(Message, GoesToATerminalInItsCharacterSetWhereThatHoldsIt) {
    struct Case {
        const char* encoding;
        std::string text;
        std::string expected;
    };
    const Case cases[] = {
        {"UTF-8", "未知命令", "未知命令"},
        {"GBK", "未知命令", "\xCE\xB4\xD6\xAA\xC3\xFC\xC1\xEE"},
        {"GBK", "unknown command", "unknown command"},
        // A plain C locale's terminal gets the Chinese it was chosen for in UTF-8.
        {"ANSI_X3.4-1968", "未知命令", "未知命令"},
        {"ANSI_X3.4-1968", "unknown command", "unknown command"},
        {"no-such-encoding", "未知命令", "未知命令"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(terminalMessage(c.text, c.encoding), c.expected) << c.encoding << " " << c.text;
}

} // namespace
} // namespace lx730::cli
