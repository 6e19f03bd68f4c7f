#pragma once
// Transaction codes "<kind>-<ddmmyyyy>-<counter>", e.g. JLI-15122026-00000042: the kind prefix, the
// local date at a whole-hour offset from UTC, and a running counter of at least eight digits that
// carries on across days. Pure functions of their arguments and the clock; uniqueness across
// concurrent creations is the caller's matter.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kb::utils {

// The code that follows `last_code`, the newest stored code of the kind: its first part, today's
// date at `time_zone_offset_hours`, and its counter plus one ("%08d"). The date part of
// `last_code` is not read. A counter that is not a signed decimal number counts as 0; one beyond
// int64 counts as the int64 limit on its side, and the next counter stops at INT64_MAX, so a
// counter never runs backwards.
// When `last_code` does not have exactly three "-"-separated parts, a non-empty `kind_prefix`
// starts a fresh sequence "<kind_prefix>-<date>-00000001"; with an empty one the malformed code is
// returned unchanged.
std::string GenerateUniqueCode(std::string_view last_code, int time_zone_offset_hours,
                               std::string_view kind_prefix = {});
// The same at a given instant (seconds since the Unix epoch).
std::string GenerateUniqueCode(std::string_view last_code, int time_zone_offset_hours,
                               std::string_view kind_prefix, int64_t now_unix_seconds);

// The stand-in last code when no record of the kind exists yet: "<kind_prefix>-<date>-00000000",
// from which GenerateUniqueCode makes counter 00000001.
std::string FirstCode(std::string_view kind_prefix, int time_zone_offset_hours);
std::string FirstCode(std::string_view kind_prefix, int time_zone_offset_hours, int64_t now_unix_seconds);

// The counter of a well-formed code of the kind: exactly three "-"-separated parts, the first equal
// to `kind_prefix`, the third a decimal number (signs and values beyond int64 are not well formed).
// Anything else gives nothing.
std::optional<int64_t> CodeCounter(std::string_view code, std::string_view kind_prefix);

// The counter of a code of the generator's own form for the kind: the prefix, an eight-digit date and
// a counter of at least eight digits (as MakeCode writes it). Anything else gives nothing.
std::optional<int64_t> GeneratedCodeCounter(std::string_view code, std::string_view kind_prefix);

// "<kind_prefix>-<date at the offset>-<counter as %08d>".
std::string MakeCode(std::string_view kind_prefix, int64_t counter, int time_zone_offset_hours);
std::string MakeCode(std::string_view kind_prefix, int64_t counter, int time_zone_offset_hours,
                     int64_t now_unix_seconds);

// The date part for an instant at an hour offset: the UTC calendar date of now + offset, as
// ddmmyyyy. Instants beyond int64 after the offset is added are held at the int64 limit.
std::string CodeDate(int64_t now_unix_seconds, int time_zone_offset_hours);

}  // namespace kb::utils
