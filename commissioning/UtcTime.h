// UTC times as the records, the exports and the trace write them: ISO 8601 with a Z, counted in
// microseconds since 1970-01-01T00:00:00Z. And the same instants as the operator's screens show
// them: in the local time zone, to the second.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace amfield {

// The wall clock now, in microseconds since 1970 (UTC).
std::int64_t utcNowMicros();

// "2026-12-13T08:00:00.123Z" (milliseconds; the microseconds below them are dropped).
std::string formatUtcMillis(std::int64_t micros);
// "11:23:45": the time of day of `ms` (UTC milliseconds) in the local time zone.
std::string localTimeOfDay(std::int64_t ms);
// "2026-12-13T08:00:00.123456Z".
std::string formatUtcMicros(std::int64_t micros);

// "2026-12-13 16:00:00" in the local time zone (TZ, else the system's), to the second (the
// fraction is dropped, not rounded).
std::string formatLocalSeconds(std::int64_t micros);

// Reads "2026-12-13" (midnight UTC) or "2026-12-13T08:00Z", "2026-12-13T08:00:00Z" with an optional
// fraction of up to six digits after the seconds. The Z is required: a time without it would be
// local time, which the records never hold. Nothing for any other text or an impossible date.
std::optional<std::int64_t> parseUtcTime(std::string_view text);

}  // namespace amfield
