// The settings file dialect, read and written as QSettings does.
#include "base/ini_file.h"
#include "support/temporary_directory.h"

#include <gtest/gtest.h>

#include <fstream>

#include <sys/stat.h>

namespace lx730 {
namespace {

// Each case pairs the text after "=" with the value iniValue must give. Blanks around an unquoted
// value are dropped. Quotes keep ";", ",", "=" and inner blanks. An unquoted ";" starts a comment.
// Backslash escapes are undone. A \x escape runs until a non-hex character or the next backslash
// and comes out as UTF-8. A leading "@@" stands for one "@".
TEST(IniValue, ReadsWhatQSettingsWrites) {
    struct Case {
        std::string_view written;
        std::string value;
    };
    const Case cases[] = {
        {"en", "en"},
        {"  en  ", "en"},
        {"\"a;b, c=d\"", "a;b, c=d"},
        {"\" padded \"", " padded "},
        {"en ; a comment", "en"},
        {"\\\"quoted\\\" \\\\ back", "\"quoted\" \\ back"},
        {"line\\nbreak\\ttab", "line\nbreak\ttab"},
        {"\\x751f\\x4ea7", "生产"},
        {"\\xe9t\\xe9", "été"},
        {"\\x1\\x32", "\x01"
                      "2"},
        {"@@at", "@at"},
        {"生产批次", "生产批次"},
        {"", ""},
    };
    // Streaming the written form names the failing case, as several cases differ only in their
    // escapes.
    for (const Case& c : cases)
        EXPECT_EQ(iniValue(c.written), c.value) << c.written;
}

// For each value, including an embedded NUL, control bytes, non-ASCII text and the empty string,
// reading back what iniWritten produced must give the same bytes.
TEST(IniValue, WritesWhatItReadsBack) {
    const std::string values[] = {
        "kavol",
        "a;b",
        "x=y",
        "one, two",
        " padded ",
        "tab\there",
        "quote\"back\\slash",
        "@at",
        "生产批次A",
        std::string("nul\0"
                    "1",
                    5),
        "\x01"
        "2",
        "",
    };
    for (const std::string& value : values)
        EXPECT_EQ(iniValue(iniWritten(value)), value) << iniWritten(value);
    // Values holding ";" are written in quotes, and a leading "@" is doubled, the forms the first
    // test reads back.
    EXPECT_EQ(iniWritten("a;b"), "\"a;b\"");
    EXPECT_EQ(iniWritten("@at"), "@@at");
    // Written as \x1 followed by a plain 2, the text would read back as the single escape \x12, so
    // the digit gets its own escape \x32.
    EXPECT_EQ(iniWritten("\x01"
                         "2"),
              "\\x1\\x32")
        << "a digit after \\x is escaped too";
}

TEST(IniFile, FindsTheFirstKeyOfItsSection) {
    IniFile file;
    // The text mixes CRLF and LF line ends, repeats a key, has a key before any section and a line
    // without "=", and opens a second [ui] block.
    file.parse("top=0\r\n[ui]\nlanguage = en\nlanguage=zh\n[production]\nverify=true\n"
               "not a setting\n[ui]\nother=1\n");
    // The first of the repeated keys wins, so "zh" is never returned.
    EXPECT_EQ(file.value("ui", "language"), "en");
    // A key from the reopened [ui] block is found under the same section name.
    EXPECT_EQ(file.value("ui", "other"), "1");
    EXPECT_EQ(file.value("production", "verify"), "true");
    EXPECT_EQ(file.value("production", "language"), std::nullopt);
    EXPECT_EQ(file.value("missing", "verify"), std::nullopt);
}

TEST(IniFile, WritesChangesAndKeepsTheRest) {
    testing::TemporaryDirectory folder;
    // The test does not make the "lx730" subfolder itself before the write.
    const std::filesystem::path path = folder / "lx730/console.ini";
    IniFile file;
    file.parse("[ui]\nlanguage=en\n[production]\njournal=\"/a;b\"\n");
    file.setValue("production", "verify", "true");
    file.setValue("ui", "language", "zh");
    file.setValue("defaults", "seedCode", "种子");
    ASSERT_TRUE(file.write(path).ok());

    IniFile again;
    ASSERT_TRUE(again.read(path).ok());
    EXPECT_EQ(again.value("ui", "language"), "zh");
    EXPECT_EQ(again.value("production", "journal"), "/a;b");
    EXPECT_EQ(again.value("production", "verify"), "true");
    EXPECT_EQ(again.value("defaults", "seedCode"), "种子");
    // Reading the written file gives back the same text that was written.
    EXPECT_EQ(again.text(), file.text());
}

TEST(IniFile, ReadsAMissingFileAsEmpty) {
    testing::TemporaryDirectory folder;
    IniFile file;
    EXPECT_TRUE(file.read(folder / "none.ini").ok());
    EXPECT_EQ(file.text(), "");
}

TEST(IniFile, RefusesWhatIsNoSmallRegularFile) {
    testing::TemporaryDirectory folder;
    const std::string fifo = folder / "fifo.ini";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string large = folder / "large.ini";
    {
        std::ofstream out(large, std::ios::binary);
        // The file holds 17 bytes of settings followed by kMaxFileSize semicolons, so it is over
        // the limit. The extra bytes form a single comment line that alone would change no
        // setting.
        out << "[ui]\nlanguage=en\n" << std::string(IniFile::kMaxFileSize, ';');
    }
    // /dev/zero is a character device whose reads never end.
    const std::string cases[] = {fifo, folder.path(), large, "/dev/zero"};
    for (const std::string& path : cases) {
        IniFile file;
        // Parsing first means a failed read that kept the earlier text would show up as "zh".
        file.parse("[ui]\nlanguage=zh\n");
        const Status read = file.read(path);
        EXPECT_FALSE(read.ok()) << path;
        EXPECT_NE(read.message().find(path), std::string::npos) << read.message();
        EXPECT_EQ(file.value("ui", "language"), std::nullopt) << path;
    }
}

} // namespace
} // namespace lx730
