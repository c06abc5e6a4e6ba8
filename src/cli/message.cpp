/*
 * Builds Messages that carry both an English source and a shown translation. Placeholders %1 to %9
 * are filled into each side from the matching side of the argument Messages. Also maps errno
 * values and library result codes to Messages, and converts UTF-8 text to the terminal's encoding
 * through GBK.
 */
#include "cli/message.h"

#include "device/gbk.h"
#include "lx730/lx730.h"

#include <cerrno>
#include <vector>

namespace lx730::cli {

namespace {

// One pass, so that an argument holding "%1" stays as it is.
std::string substituted(std::string_view text, const std::vector<const std::string*>& arguments) {
    std::string result;
    // Example: "%1 of %2" with the single argument "a" gives "a of %2". "%0", a lone "%" and
    // numbers with no argument stay as written.
    for (size_t at = 0; at < text.size(); ++at) {
        const bool placeholder =
            text[at] == '%' && at + 1 < text.size() && text[at + 1] >= '1' && text[at + 1] <= '9';
        const auto index = placeholder ? static_cast<size_t>(text[at + 1] - '1') : arguments.size();
        if (index < arguments.size()) {
            result += *arguments[index];
            ++at;
        } else {
            result += text[at];
        }
    }
    return result;
}

Message filledIn(const char* source, const std::string& translation,
                 std::initializer_list<Message> arguments) {
    std::vector<const std::string*> sources;
    std::vector<const std::string*> shown;
    // The pointers refer into the initializer_list's elements, which live until this call returns.
    for (const Message& argument : arguments) {
        sources.push_back(&argument.source);
        shown.push_back(&argument.shown);
    }
    // The source is filled with the arguments' sources and the translation with their shown texts,
    // so each side stays in one language.
    return {substituted(source, sources), substituted(translation, shown)};
}

} // namespace

Message message(const char* source, std::initializer_list<Message> arguments) {
    return filledIn(source, translatedText(source), arguments);
}

Message consoleMessage(const char* context, const char* source,
                       std::initializer_list<Message> arguments) {
    return filledIn(source, consoleText(context, source), arguments);
}

// Only the errno values listed have their own wording; any other value is reported by its number.
Message systemErrorMessage(int number) {
    switch (number) {
    case ENOENT:
        return message("no such file or folder");
    case EACCES:
    case EPERM:
        return message("permission denied");
    case EISDIR:
        return message("it is a folder");
    case ENOTDIR:
        return message("a part of the path is not a folder");
    case ENOSPC:
        return message("no space left on the device");
    case EROFS:
        return message("read-only file system");
    case EIO:
        return message("input/output error");
    case EMFILE:
    case ENFILE:
        return message("too many open files");
    case ENAMETOOLONG:
        return message("file name too long");
    default:
        return message("system error %1", {std::to_string(number)});
    }
}

Message libraryMessage(const std::function<std::string(int32_t language)>& text) {
    // The source is always English; the shown text is Chinese only when speaksChinese() says so.
    return {text(LX730_LANGUAGE_ENGLISH),
            text(speaksChinese() ? LX730_LANGUAGE_CHINESE : LX730_LANGUAGE_ENGLISH)};
}

Message resultCodeMessage(int32_t code) {
    return libraryMessage([code](int32_t language) { return KeyResultMessage(code, language); });
}

Message colonAfter(const Message& label) {
    return message("%1: ", {label});
}

// If either step fails (the text is not GBK-representable, or the encoding cannot take it), the
// UTF-8 text is returned unchanged.
std::string terminalMessage(const std::string& utf8, const std::string& encoding) {
    const auto gbk = utf8ToGbk(utf8);
    const auto converted = gbk ? fromGbk(*gbk, encoding) : std::nullopt;
    return converted.value_or(utf8);
}

} // namespace lx730::cli
