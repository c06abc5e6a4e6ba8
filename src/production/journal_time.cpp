/*
 * Turns a date or time typed by the user into the UTC text the journal stores,
 * "YYYY-MM-DDTHH:MM:SSZ". Scanner walks the text for parse, which takes a date, then optionally T
 * or a space with hours and minutes, optional seconds and an optional Z or signed offset. parse
 * also records the span the text names. journalTime resolves the wall time, through the system
 * time zone when there is no offset, and returns either the span's start or the first instant
 * after it. Malformed or impossible text gives nullopt.
 */
#include "production/journal_time.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace lx730::production {

namespace {

using std::chrono::seconds;
using std::chrono::sys_seconds;

// Reads digits and separators from a text, left to right.
class Scanner {
  public:
    explicit Scanner(const std::string& text) : text_(text) {}

    // Needs exactly count digits, and consumes nothing on failure. at_ never passes the text's
    // end, so the subtraction cannot wrap.
    std::optional<int> digits(size_t count) {
        if (text_.size() - at_ < count)
            return std::nullopt;
        int value = 0;
        for (size_t i = 0; i < count; ++i) {
            const char c = text_[at_ + i];
            if (c < '0' || c > '9')
                return std::nullopt;
            value = value * 10 + (c - '0');
        }
        at_ += count;
        return value;
    }

    bool take(char c) {
        if (at_ < text_.size() && text_[at_] == c) {
            ++at_;
            return true;
        }
        return false;
    }

    bool takeAny(const char* choices) {
        for (const char* c = choices; *c != '\0'; ++c)
            if (take(*c))
                return true;
        return false;
    }

    [[nodiscard]] bool atEnd() const { return at_ == text_.size(); }

  private:
    // A reference, so the scanner must not outlive the text it reads.
    const std::string& text_;
    size_t at_ = 0;
};

struct Parsed {
    std::chrono::year_month_day date;
    int hour = 0, minute = 0, second = 0;
    // One day for a date alone, one minute with HH:MM, and one second with seconds.
    seconds span{std::chrono::days(1)};  // how long the text names
    std::optional<seconds> utcOffset;    // none: local time
};

// Accepts Z, or + or - followed by two hour digits, an optional colon and two minute digits.
// Example: "+05:30" and "+0530" both give 19800 seconds and "-08:00" gives -28800, while "+05"
// alone fails.
std::optional<seconds> parseOffset(Scanner& scan) {
    if (scan.take('Z'))
        return seconds(0);
    const bool ahead = scan.take('+');
    if (!ahead && !scan.take('-'))
        return std::nullopt;
    const auto hours = scan.digits(2);
    scan.take(':');
    const auto minutes = scan.digits(2);
    if (!hours || !minutes || *hours > 23 || *minutes > 59)
        return std::nullopt;
    const seconds offset = std::chrono::hours(*hours) + std::chrono::minutes(*minutes);
    return ahead ? offset : -offset;
}

std::optional<Parsed> parse(const std::string& text) {
    Scanner scan(text);
    const auto year = scan.digits(4);
    // Separators are read even after a failed number, and every part is checked together.
    const bool dashed = scan.take('-');
    const auto month = scan.digits(2);
    const bool dashedAgain = scan.take('-');
    const auto day = scan.digits(2);
    if (!year || !month || !day || !dashed || !dashedAgain)
        return std::nullopt;
    Parsed parsed;
    parsed.date = std::chrono::year(*year) / std::chrono::month(static_cast<unsigned>(*month)) /
                  std::chrono::day(static_cast<unsigned>(*day));
    // ok() rejects month 13 or a day past the month's end, such as the 30th of February.
    if (!parsed.date.ok())
        return std::nullopt;
    // A date alone ends here with no offset, so it is always read as local time.
    if (scan.atEnd())
        return parsed;
    if (!scan.takeAny("T "))
        return std::nullopt;
    const auto hour = scan.digits(2);
    // Minutes are read only after a colon, so "T0830" fails.
    const auto minute = scan.take(':') ? scan.digits(2) : std::nullopt;
    if (!hour || !minute || *hour > 23 || *minute > 59)
        return std::nullopt;
    parsed.hour = *hour;
    parsed.minute = *minute;
    parsed.span = std::chrono::minutes(1);
    if (scan.take(':')) {
        const auto second = scan.digits(2);
        if (!second || *second > 59)
            return std::nullopt;
        parsed.second = *second;
        parsed.span = seconds(1);
    }
    // Anything left must be an offset that runs to the end.
    if (!scan.atEnd()) {
        parsed.utcOffset = parseOffset(scan);
        if (!parsed.utcOffset || !scan.atEnd())
            return std::nullopt;
    }
    return parsed;
}

// The local time's instant, as the system's time zone rules have it; a day's
// end is the next day's start, whatever its length.
std::optional<sys_seconds> fromLocal(const Parsed& parsed, TimeBound bound) {
    std::tm local{};
    local.tm_year = static_cast<int>(parsed.date.year()) - 1900;
    local.tm_mon = static_cast<int>(static_cast<unsigned>(parsed.date.month())) - 1;
    local.tm_mday = static_cast<int>(static_cast<unsigned>(parsed.date.day()));
    local.tm_hour = parsed.hour;
    local.tm_min = parsed.minute;
    local.tm_sec = parsed.second;
    // For To, a day span moves to the next midnight, and mktime carries the overflow, so the end
    // of a month's last day is the next month's first. A minute or second span adds 60 or 1 to the
    // seconds.
    if (bound == TimeBound::To && parsed.span == std::chrono::days(1))
        ++local.tm_mday;
    else if (bound == TimeBound::To)
        local.tm_sec += static_cast<int>(parsed.span.count());
    // -1 lets mktime decide whether daylight saving applies at that local time.
    local.tm_isdst = -1;
    const std::time_t instant = std::mktime(&local);
    // mktime answers -1 when the local time cannot be represented.
    if (instant == static_cast<std::time_t>(-1))
        return std::nullopt;
    return sys_seconds(seconds(instant));
}

std::string utcText(sys_seconds instant) {
    // Flooring to whole days keeps the date right even for instants before the epoch; the rest
    // splits into hours, minutes and seconds.
    const auto day = std::chrono::floor<std::chrono::days>(instant);
    const std::chrono::year_month_day date(day);
    const std::chrono::hh_mm_ss time(instant - day);
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ",
                  static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                  static_cast<unsigned>(date.day()), static_cast<int>(time.hours().count()),
                  static_cast<int>(time.minutes().count()),
                  static_cast<int>(time.seconds().count()));
    return text;
}

} // namespace

std::optional<std::string> journalTime(const std::string& text, TimeBound bound) {
    const auto parsed = parse(text);
    if (!parsed)
        return std::nullopt;
    if (!parsed->utcOffset) {
        const auto instant = fromLocal(*parsed, bound);
        return instant ? std::optional(utcText(*instant)) : std::nullopt;
    }
    const sys_seconds wall = std::chrono::sys_days(parsed->date) +
                             std::chrono::hours(parsed->hour) +
                             std::chrono::minutes(parsed->minute) + seconds(parsed->second);
    // Subtracting the offset gives UTC. Example: 10:00 at +02:00 is 08:00Z, and with To at minute
    // precision the answer is 08:01:00Z.
    const sys_seconds instant = wall - *parsed->utcOffset;
    return utcText(bound == TimeBound::From ? instant : instant + parsed->span);
}

} // namespace lx730::production
