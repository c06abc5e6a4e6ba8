/*
 * Turns a journal location URL into text that can be shown: redactedJournalUrl drops the password
 * of the user part and any query parameter named "password", and withoutUrlPasswords also scrubs
 * the URL and those secrets out of any message text. partsOf finds the password span and the '?'
 * once, and parametersOf splits the query at '&'; both public functions build on these two.
 * unknownJournalScheme names a scheme other than sqlite, postgresql or postgres.
 */
#include "production/journal_url.h"

#include <algorithm>
#include <string_view>
#include <vector>

namespace lx730::production {

namespace {

constexpr std::string_view kSchemeEnd = "://";
constexpr char kHidden[] = "(password hidden)";

int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::string percentDecoded(std::string_view text) {
    std::string decoded;
    for (size_t at = 0; at < text.size(); ++at) {
        // high stays -1 unless a '%' has two more characters after it, so a "%4" at the end or a
        // "%zz" is kept as written; "%40" becomes '@' and at skips both digits.
        const int high = at + 2 < text.size() && text[at] == '%' ? hexValue(text[at + 1]) : -1;
        const int low = high >= 0 ? hexValue(text[at + 2]) : -1;
        if (low < 0) {
            decoded += text[at];
            continue;
        }
        decoded += static_cast<char>(high * 16 + low);
        at += 2;
    }
    return decoded;
}

// Where the parts of a URL lie: the password of the user part (which may hold
// an unencoded '@' or '/'), and each "key=value" parameter.
struct UrlParts {
    size_t passwordStart = std::string::npos; // the ':' before it
    size_t passwordEnd = std::string::npos;   // the '@' after it
    size_t query = std::string::npos;         // the '?'
};

UrlParts partsOf(const std::string& url) {
    UrlParts parts;
    const size_t scheme = url.find(kSchemeEnd);
    if (scheme == std::string::npos)
        return parts;
    const size_t authority = scheme + kSchemeEnd.size();
    parts.query = url.find('?', authority);
    const size_t userEnd = url.rfind('@', parts.query == std::string::npos ? url.npos : parts.query);
    if (userEnd == std::string::npos || userEnd < authority)
        return parts;
    // A ':' at or past userEnd belongs to the host's port, and a missing one is npos; neither
    // marks a password.
    const size_t colon = url.find(':', authority);
    if (colon < userEnd) {
        parts.passwordStart = colon;
        parts.passwordEnd = userEnd;
    }
    return parts;
}

bool isPasswordParameter(std::string_view parameter) {
    // The key is percent-decoded before comparing, so "pass%77ord=x" counts too; a parameter
    // without '=' is compared whole.
    return percentDecoded(parameter.substr(0, parameter.find('='))) == "password";
}

std::vector<std::string_view> parametersOf(const std::string& url, size_t query) {
    std::vector<std::string_view> parameters;
    if (query == std::string::npos)
        return parameters;
    std::string_view rest = std::string_view(url).substr(query + 1);
    // "a&&b" gives an empty parameter between the two '&', while a trailing '&' adds none.
    while (!rest.empty()) {
        const size_t end = rest.find('&');
        parameters.push_back(rest.substr(0, end));
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    }
    return parameters;
}

std::string replaceAll(std::string text, std::string_view piece, std::string_view replacement) {
    if (piece.empty())
        return text;
    // The search resumes after the inserted replacement, so a replacement that contains piece is
    // not matched again, which would never end.
    for (size_t at = text.find(piece); at != std::string::npos;
         at = text.find(piece, at + replacement.size()))
        text.replace(at, piece.size(), replacement);
    return text;
}

} // namespace

std::string redactedJournalUrl(const std::string& url) {
    const UrlParts parts = partsOf(url);
    // Everything before the password's ':' or the '?', whichever comes first; with neither, the
    // whole URL.
    std::string shown = url.substr(0, std::min(parts.passwordStart, parts.query));
    if (parts.passwordStart != std::string::npos)
        shown += url.substr(parts.passwordEnd, parts.query - parts.passwordEnd);
    if (parts.query == std::string::npos)
        return shown;
    // Kept parameters are rejoined, so dropping the first leaves no "?&", and a query of only
    // passwords leaves no '?'.
    char separator = '?';
    for (const std::string_view parameter : parametersOf(url, parts.query)) {
        if (isPasswordParameter(parameter))
            continue;
        shown += separator;
        shown += parameter;
        separator = '&';
    }
    return shown;
}

std::optional<std::string> unknownJournalScheme(const std::string& location) {
    const size_t schemeEnd = location.find(kSchemeEnd);
    if (schemeEnd == std::string::npos)
        return std::nullopt;
    std::string scheme = location.substr(0, schemeEnd);
    // The comparison is case-sensitive; a location without "://" is a plain path and yields
    // nothing.
    if (scheme == "sqlite" || scheme == "postgresql" || scheme == "postgres")
        return std::nullopt;
    return scheme;
}

std::string withoutUrlPasswords(std::string text, const std::string& url) {
    const UrlParts parts = partsOf(url);
    std::vector<std::string> secrets;
    if (parts.passwordStart != std::string::npos)
        secrets.push_back(url.substr(parts.passwordStart + 1,
                                     parts.passwordEnd - parts.passwordStart - 1));
    for (const std::string_view parameter : parametersOf(url, parts.query))
        if (isPasswordParameter(parameter) && parameter.find('=') != std::string_view::npos)
            secrets.emplace_back(parameter.substr(parameter.find('=') + 1));
    // The whole URL is swapped first, so its redacted form survives; each secret is then hidden as
    // written and decoded, so "p%40ss" also hides "p@ss".
    text = replaceAll(std::move(text), url, redactedJournalUrl(url));
    for (const std::string& secret : secrets) {
        text = replaceAll(std::move(text), secret, kHidden);
        text = replaceAll(std::move(text), percentDecoded(secret), kHidden);
    }
    return text;
}

} // namespace lx730::production
