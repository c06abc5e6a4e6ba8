// GBK conversions with iconv, without transliteration: a character the target
// lacks is a failure, never a substitute.
#include "device/gbk.h"

#include <cerrno>
#include <iconv.h>

namespace lx730 {

namespace {

constexpr char kGbk[] = "GBK";
constexpr char kUtf8[] = "UTF-8";
const auto kIconvFailed = static_cast<size_t>(-1);

// Feeds the input (or, with null input, the end-of-text reset of a stateful
// encoding) through iconv, appending in chunks until it needs no more room.
bool convertInto(iconv_t converter, char** input, size_t* inputLeft, std::string& result) {
    char chunk[256];
    for (;;) {
        char* output = chunk;
        size_t outputLeft = sizeof chunk;
        const size_t converted = iconv(converter, input, inputLeft, &output, &outputLeft);
        const int error = errno;
        result.append(chunk, static_cast<size_t>(output - chunk));
        // A positive count is of characters converted irreversibly.
        if (converted != kIconvFailed)
            return converted == 0;
        if (error != E2BIG)
            return false;
    }
}

std::optional<std::string> convert(std::string_view text, const char* from, const char* to) {
    const iconv_t converter = iconv_open(to, from);
    if (converter == reinterpret_cast<iconv_t>(kIconvFailed))
        return std::nullopt;
    // iconv's input is not const in its signature, but it is only read.
    char* input = const_cast<char*>(text.data());
    size_t inputLeft = text.size();
    std::string result;
    const bool complete = convertInto(converter, &input, &inputLeft, result) &&
                          convertInto(converter, nullptr, nullptr, result);
    iconv_close(converter);
    if (!complete)
        return std::nullopt;
    return result;
}

} // namespace

std::optional<std::string> utf8ToGbk(std::string_view utf8) {
    return convert(utf8, kUtf8, kGbk);
}

std::optional<std::string> gbkToUtf8(std::string_view gbk) {
    return convert(gbk, kGbk, kUtf8);
}

std::optional<std::string> toGbk(std::string_view text, const std::string& encoding) {
    return convert(text, encoding.c_str(), kGbk);
}

std::optional<std::string> fromGbk(std::string_view gbk, const std::string& encoding) {
    return convert(gbk, kGbk, encoding.c_str());
}

} // namespace lx730
