/*
 * Converts between microseconds since 1970 UTC and text. format() splits a count into a civil
 * date, using std::chrono's year_month_day, and a time of day. parseUtcTime() goes the other way,
 * walking a cursor through the text with digits() and expect(). Both directions use floor
 * division, so instants before 1970 land on the right day or second. The local-time functions go
 * through localtime_r and so follow the process's time zone.
 */
#include "commissioning/UtcTime.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace amfield {
namespace {

using namespace std::chrono;

constexpr std::int64_t kMicrosPerSecond = 1'000'000;
constexpr std::int64_t kMicrosPerDay = 86'400 * kMicrosPerSecond;

// Reads exactly `width` digits at `pos`, advancing it.
std::optional<int> digits(std::string_view text, std::size_t& pos, std::size_t width) {
    // When too few characters are left the result is nothing, so no byte past the end is read.
    if (pos + width > text.size())
        return std::nullopt;
    int value = 0;
    for (std::size_t i = 0; i < width; ++i) {
        const char c = text[pos + i];
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    pos += width;
    return value;
}

bool expect(std::string_view text, std::size_t& pos, char c) {
    if (pos >= text.size() || text[pos] != c)
        return false;
    ++pos;
    return true;
}

std::string format(std::int64_t micros, int fractionDigits) {
    // Floor division. For micros = -1, dayIndex = -((1 + 86 400 000 000 - 1) / 86 400 000 000) =
    // -1 and inDay = 86 399 999 999, which is 1969-12-31T23:59:59.999999Z; truncation would give
    // day 0 and a negative inDay.
    const std::int64_t dayIndex =
        micros >= 0 ? micros / kMicrosPerDay : -((-micros + kMicrosPerDay - 1) / kMicrosPerDay);
    const std::int64_t inDay = micros - dayIndex * kMicrosPerDay;
    const year_month_day date{sys_days{days{dayIndex}}};
    const std::int64_t seconds = inDay / kMicrosPerSecond;
    std::int64_t fraction = inDay % kMicrosPerSecond;
    // For 3 fraction digits this divides by 10 three times, so 123456 becomes 123, truncated
    // rather than rounded.
    for (int i = fractionDigits; i < 6; ++i)
        fraction /= 10;
    char text[48];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02lld:%02lld:%02lld.%0*lldZ",
                  static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                  static_cast<unsigned>(date.day()), static_cast<long long>(seconds / 3600),
                  static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60),
                  fractionDigits, static_cast<long long>(fraction));
    return text;
}

}  // namespace

std::int64_t utcNowMicros() {
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

std::string formatUtcMillis(std::int64_t micros) {
    return format(micros, 3);
}

std::string formatUtcMicros(std::int64_t micros) {
    return format(micros, 6);
}

std::string formatLocalSeconds(std::int64_t micros) {
    // The same floor division, so -1 µs becomes second -1, the last second of 1969, and not second
    // 0.
    const std::int64_t floorSeconds = micros >= 0
                                          ? micros / kMicrosPerSecond
                                          : -((-micros + kMicrosPerSecond - 1) / kMicrosPerSecond);
    const auto seconds = static_cast<std::time_t>(floorSeconds);
    std::tm local{};
    // localtime_r returns null for a time it cannot convert.
    if (!localtime_r(&seconds, &local))
        return formatUtcMillis(micros);  // beyond what the C library converts: UTC, not nothing
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

std::optional<std::int64_t> parseUtcTime(std::string_view text) {
    std::size_t pos = 0;
    const auto y = digits(text, pos, 4);
    if (!y || !expect(text, pos, '-'))
        return std::nullopt;
    const auto m = digits(text, pos, 2);
    if (!m || !expect(text, pos, '-'))
        return std::nullopt;
    const auto d = digits(text, pos, 2);
    if (!d)
        return std::nullopt;
    const year_month_day date{year{*y}, month{static_cast<unsigned>(*m)},
                              day{static_cast<unsigned>(*d)}};
    // ok() rejects impossible dates such as 2026-02-30 or month 13, while 2024-02-29 passes.
    if (!date.ok())
        return std::nullopt;
    const std::int64_t midnight =
        static_cast<std::int64_t>(sys_days{date}.time_since_epoch().count()) * kMicrosPerDay;
    if (pos == text.size())
        return midnight;

    if (!expect(text, pos, 'T'))
        return std::nullopt;
    const auto hour = digits(text, pos, 2);
    if (!hour || *hour > 23 || !expect(text, pos, ':'))
        return std::nullopt;
    const auto minute = digits(text, pos, 2);
    if (!minute || *minute > 59)
        return std::nullopt;
    int second = 0;
    std::int64_t fraction = 0;
    // The seconds are optional, so "T08:00Z" reads as 08:00:00. A fraction is accepted only after
    // the seconds.
    if (expect(text, pos, ':')) {
        const auto s = digits(text, pos, 2);
        if (!s || *s > 59)
            return std::nullopt;
        second = *s;
        if (expect(text, pos, '.')) {
            int width = 0;
            // At most six digits are read; a seventh stays in the text and then fails the 'Z'
            // check. ".1" scales up to 100000 µs.
            while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && width < 6) {
                fraction = fraction * 10 + (text[pos++] - '0');
                ++width;
            }
            if (width == 0)
                return std::nullopt;
            for (; width < 6; ++width)
                fraction *= 10;
        }
    }
    if (!expect(text, pos, 'Z') || pos != text.size())
        return std::nullopt;
    // For example, 2026-12-13T08:00:00.123456Z gives midnight + (8 * 60 + 0) * 60 * 1 000 000 +
    // 123456 = midnight + 28 800 123 456.
    return midnight + ((*hour * 60 + *minute) * 60 + second) * kMicrosPerSecond + fraction;
}

}  // namespace amfield

namespace amfield {

std::string localTimeOfDay(std::int64_t ms) {
    // The milliseconds are truncated toward zero to whole seconds. An empty string comes back when
    // the C library cannot convert the time.
    const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
    std::tm local{};
    if (!localtime_r(&seconds, &local))
        return {};
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
    return text;
}

}  // namespace amfield
