// The tool's texts for a person. They are written in English; the tool shows
// them in the language it speaks, while --json output and the exceptions'
// what() keep the English, which scripts may rely on.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>

namespace lx730::cli {

struct Message {
    // Implicit: the same text in both, for a name, a number, a path, a text from elsewhere.
    Message(std::string same) : source(same), shown(std::move(same)) {}
    Message(std::string_view same) : Message(std::string(same)) {}
    Message(const char* same) : Message(std::string(same)) {}
    Message(std::string english, std::string translated)
        : source(std::move(english)), shown(std::move(translated)) {}

    std::string source; // English
    std::string shown;  // UTF-8, in the language the tool speaks
};

// What the tool refuses, said to the person; what() is the English.
class ToolError : public std::runtime_error {
  public:
    explicit ToolError(const Message& message)
        : std::runtime_error(message.source), message_(message) {}
    [[nodiscard]] const Message& message() const { return message_; }

  private:
    Message message_;
};

// The tool's text `source` with %1, %2, ... (up to %9) replaced by the
// arguments, each in its own form. lupdate collects the calls.
[[nodiscard]] Message message(const char* source, std::initializer_list<Message> arguments = {});

// The same for one of the console's Chinese texts (the production run's, the
// production window's) under the console's `context`: Chinese, or the console's
// English where the tool speaks English. Not collected for the tool's translation.
[[nodiscard]] Message consoleMessage(const char* context, const char* source,
                                     std::initializer_list<Message> arguments = {});

// `source` in the language the tool speaks; source itself where the tool
// speaks English or has no translation of it.
[[nodiscard]] std::string translatedText(const char* source);

// The console's Chinese `source` (under `context`) in the language the tool
// speaks; source itself where it speaks Chinese or there is no translation.
[[nodiscard]] std::string consoleText(const char* context, const char* source);

// Speaks the language the settings file or else the system's locale chooses
// (in a build with translations; otherwise English).
void speakConfiguredLanguage();

// Whether the tool speaks Chinese now (its translation is loaded).
[[nodiscard]] bool speaksChinese();

// A text of the key library, which gives it in the language asked
// (LX730_LANGUAGE_*): in English, and in the language the tool speaks.
[[nodiscard]] Message libraryMessage(const std::function<std::string(int32_t language)>& text);

// What the key library's result code means.
[[nodiscard]] Message resultCodeMessage(int32_t code);

// What the system error `number` (an errno value) means, in the language the
// tool speaks: the C library's own text would be English in a Chinese message.
[[nodiscard]] Message systemErrorMessage(int number);

// label followed by the colon of the language the tool speaks.
[[nodiscard]] Message colonAfter(const Message& label);

// A UTF-8 text for a terminal in `encoding`: converted where it holds every
// character, else left in UTF-8 (a C locale's terminal that still shows Chinese).
[[nodiscard]] std::string terminalMessage(const std::string& utf8, const std::string& encoding);

} // namespace lx730::cli
