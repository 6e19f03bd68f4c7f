#pragma once
// Instants with the zone offset they are shown in, and the text forms the server reads and writes:
// the RFC 3339 form of every answer and request, and the timestamp texts databases hand back.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kb::utils {

// An instant plus the zone offset it is shown in. nanos is in [0, 1e9).
struct Time {
  int64_t unix_seconds = 0;
  int32_t nanos = 0;
  int32_t offset_seconds = 0;
};

// Appends the RFC 3339 text of t (no quotes). False, with nothing appended, when the local year is
// outside 0..9999, nanos is outside [0, 1e9) or the offset is not within a day.
bool AppendRfc3339(std::string& out, const Time& t);
// The RFC 3339 text of t without quotes; empty when AppendRfc3339 would refuse it.
std::string FormatRfc3339(const Time& t);

// Reads the timestamp forms databases hand back as text:
//   2026-12-16 15:04:05[.fraction][zone]   or with 'T' between date and time,
// zone being Z, +hh, +hh:mm, +hhmm or +hh:mm:ss (or '-'); no zone means UTC. Fractions beyond nine
// digits are truncated. Anything else, or an out-of-range field, gives nullopt.
std::optional<Time> ParseTimestamp(std::string_view text);

// Reads an RFC 3339 date-time as requests carry it: 2026-12-16T15:04:05[.fraction] followed by Z
// or +hh:mm / -hh:mm ('T' and 'Z' in either case). A space for the 'T', a missing zone or any other
// zone form gives nullopt, as do out-of-range fields.
std::optional<Time> ParseRfc3339(std::string_view text);

// Reads a calendar day "2026-12-16" (exactly four, two and two digits) as midnight of that day in
// the server's time zone, carrying that zone's offset. Another form, an impossible day or an
// instant Storable refuses gives nullopt.
std::optional<Time> ParseLocalDay(std::string_view text);

// A calendar day "2026-12-16" (exactly four, two and two digits, year 0001 to 9999) as a bound of a
// range of stored instants, in the zone offset_seconds east of UTC (at most 14 hours either way):
// the midnight that begins the day, or with `after` the midnight that ends it, as an instant shown
// in UTC. nullopt for another form, an impossible day or an offset beyond 14 hours.
struct RangeBound {
  // The instant; nothing when it lies past the instants Storable accepts on the range's outer side
  // (a first day beginning before the first storable instant, a last day ending at or after the
  // end): no stored instant lies beyond it, so that side of the range is left open.
  std::optional<Time> at;
};
std::optional<RangeBound> DayRangeBound(std::string_view day, int32_t offset_seconds, bool after);

// Whether the instant can be stored and read back by every database and session zone of the
// server: its year is within 0001..9999 both in UTC (MySQL stores UTC) and at +07:00 (the
// PostgreSQL sessions' zone), i.e. from 0001-01-01T00:00:00Z up to, not including,
// 10000-01-01T00:00:00+07:00. Anything written must pass; a value past it would read back as a
// year that no answer can carry.
bool Storable(const Time& t);

// The calendar day of t in its own zone, as midnight UTC of that day.
Time DateAtUtcMidnight(const Time& t);

// nanos outside [0, 1e9) is carried into the seconds.
Time TimeFromUnix(int64_t secs, int32_t nanos, int32_t offset_seconds = 0);
Time NowUtc();

}  // namespace kb::utils
