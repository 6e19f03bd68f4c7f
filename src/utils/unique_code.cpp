/*
 * Builds and reads three-part codes by splitting text at dashes, parsing the last part as a
 * counter and joining fresh parts again. GenerateUniqueCode, FirstCode and MakeCode meet in
 * JoinCode, with the date from CodeDate and the padded number from FormatCounter. Their overloads
 * without an instant read the system clock once and forward to the ones that take it, so results
 * for a given instant are repeatable. Reading comes in two strengths: ParseCounter is lenient and
 * saturates, while CodeCounter refuses what it cannot represent exactly. No state is kept between
 * calls.
 */
#include "utils/unique_code.hpp"

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <limits>
#include <optional>
#include <vector>

namespace kb::utils {
namespace {

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

int64_t NowUnixSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// An optional sign then one or more digits. A number beyond int64 is held at the limit of its
// sign; anything that is not such a number gives nothing.
std::optional<int64_t> ParseCounter(std::string_view text) {
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  // Empty text and a sign with nothing after it both end here, before the loop could pass them off
  // as 0.
  if (i == text.size()) return std::nullopt;
  int64_t value = 0;
  bool saturated = false;
  for (; i < text.size(); ++i) {
    const char ch = text[i];
    if (ch < '0' || ch > '9') return std::nullopt;  // keep scanning even once saturated
    if (saturated) continue;
    const int digit = ch - '0';
    // Digits are added away from zero in the direction of the sign, because the negative side of
    // int64 reaches one further than the positive side. The builtins leave a wrapped result in
    // value on overflow, so the branch has to replace it with the limit.
    if (__builtin_mul_overflow(value, int64_t{10}, &value) ||
        (negative ? __builtin_sub_overflow(value, int64_t{digit}, &value)
                  : __builtin_add_overflow(value, int64_t{digit}, &value))) {
      value = negative ? kMin : kMax;
      saturated = true;
    }
  }
  return value;
}

// Eight is a minimum width, not a limit: 42 becomes 00000042, while 123456789 keeps its nine
// digits. The longest int64 takes 20 characters and fits the buffer.
std::string FormatCounter(int64_t counter) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%08" PRId64, counter);
  return buf;
}

// Proleptic Gregorian date of a day count since 1970-01-01 (H. Hinnant's civil_from_days). The
// day count of any int64 second count is within +-1.1e14, far inside the range this stays exact in.
void CivilFromDays(int64_t z, int64_t& year, unsigned& month, unsigned& day) {
  // Moves day 0 to 1 March of year 0, so that a leap day falls at the end of a counted year. For z
  // = 0 this gives 719468, era 4, doe 135080, yoe 369, doy 306 and mp 10, which is 1 January 1970.
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);                 // [0, 146096]
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;  // [0, 399]
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);                // [0, 365]
  const unsigned mp = (5 * doy + 2) / 153;                                     // [0, 11]
  day = doy - (153 * mp + 2) / 5 + 1;
  month = mp < 10 ? mp + 3 : mp - 9;
  // January and February close a year counted from March, so they belong to the next calendar
  // year.
  year = static_cast<int64_t>(yoe) + era * 400 + (month <= 2 ? 1 : 0);
}

// Empty parts are kept, so "A--7" gives three parts and empty text gives one. The parts are views
// into the caller's text and must not outlive it.
std::vector<std::string_view> SplitDash(std::string_view text) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t dash = text.find('-', start);
    if (dash == std::string_view::npos) {
      parts.push_back(text.substr(start));
      return parts;
    }
    parts.push_back(text.substr(start, dash - start));
    start = dash + 1;
  }
}

std::string JoinCode(std::string_view prefix, const std::string& date, const std::string& counter) {
  std::string out;
  out.reserve(prefix.size() + date.size() + counter.size() + 2);
  out.append(prefix);
  out.push_back('-');
  out.append(date);
  out.push_back('-');
  out.append(counter);
  return out;
}

}  // namespace

std::string CodeDate(int64_t now_unix_seconds, int time_zone_offset_hours) {
  int64_t local = 0;
  // The sum can only overflow in the direction of the offset, so the offset's sign picks the
  // limit.
  if (__builtin_add_overflow(now_unix_seconds, int64_t{time_zone_offset_hours} * 3600, &local)) {
    local = time_zone_offset_hours > 0 ? kMax : kMin;
  }
  // Plain division rounds toward zero and would put the last second of 1969 on day 0; with the
  // correction, -1 gives day -1, 31121969.
  const int64_t days = local / 86400 - (local % 86400 < 0 ? 1 : 0);  // floor division
  int64_t year = 0;
  unsigned month = 0;
  unsigned day = 0;
  CivilFromDays(days, year, month, day);
  char buf[48];
  std::snprintf(buf, sizeof buf, "%02u%02u%04" PRId64, day, month, year);
  return buf;
}

std::string GenerateUniqueCode(std::string_view last_code, int time_zone_offset_hours,
                               std::string_view kind_prefix, int64_t now_unix_seconds) {
  const std::vector<std::string_view> parts = SplitDash(last_code);
  // The kind prefix must hold no dash itself, since it would add a fourth part and the sequence
  // would start afresh.
  if (parts.size() != 3) {
    if (kind_prefix.empty()) return std::string(last_code);
    return JoinCode(kind_prefix, CodeDate(now_unix_seconds, time_zone_offset_hours), FormatCounter(1));
  }
  const int64_t last = ParseCounter(parts[2]).value_or(0);
  // Adding one to the limit would be signed overflow, which is undefined, so the counter stays
  // there.
  const int64_t next = last == kMax ? kMax : last + 1;
  return JoinCode(parts[0], CodeDate(now_unix_seconds, time_zone_offset_hours), FormatCounter(next));
}

std::string GenerateUniqueCode(std::string_view last_code, int time_zone_offset_hours,
                               std::string_view kind_prefix) {
  return GenerateUniqueCode(last_code, time_zone_offset_hours, kind_prefix, NowUnixSeconds());
}

std::string FirstCode(std::string_view kind_prefix, int time_zone_offset_hours, int64_t now_unix_seconds) {
  return JoinCode(kind_prefix, CodeDate(now_unix_seconds, time_zone_offset_hours), FormatCounter(0));
}

std::string FirstCode(std::string_view kind_prefix, int time_zone_offset_hours) {
  return FirstCode(kind_prefix, time_zone_offset_hours, NowUnixSeconds());
}

std::optional<int64_t> CodeCounter(std::string_view code, std::string_view kind_prefix) {
  const std::vector<std::string_view> parts = SplitDash(code);
  // The empty counter is refused here because the digit loop would not run and would return 0. The
  // date part is not looked at: "JLI-x-7" gives 7.
  if (parts.size() != 3 || parts[0] != kind_prefix || parts[2].empty()) return std::nullopt;
  int64_t value = 0;
  for (const char ch : parts[2]) {
    if (ch < '0' || ch > '9') return std::nullopt;
    if (__builtin_mul_overflow(value, int64_t{10}, &value) || __builtin_add_overflow(value, int64_t{ch - '0'}, &value)) {
      return std::nullopt;
    }
  }
  return value;
}

std::optional<int64_t> GeneratedCodeCounter(std::string_view code, std::string_view kind_prefix) {
  const std::vector<std::string_view> parts = SplitDash(code);
  // Only the shape of the date is tested, so 99999999 passes as well as a real day. The prefix and
  // the counter's digits are left to CodeCounter, which splits the code again.
  if (parts.size() != 3 || parts[1].size() != 8 || parts[2].size() < 8) return std::nullopt;
  for (const char ch : parts[1]) {
    if (ch < '0' || ch > '9') return std::nullopt;
  }
  return CodeCounter(code, kind_prefix);
}

std::string MakeCode(std::string_view kind_prefix, int64_t counter, int time_zone_offset_hours,
                     int64_t now_unix_seconds) {
  return JoinCode(kind_prefix, CodeDate(now_unix_seconds, time_zone_offset_hours), FormatCounter(counter));
}

std::string MakeCode(std::string_view kind_prefix, int64_t counter, int time_zone_offset_hours) {
  return MakeCode(kind_prefix, counter, time_zone_offset_hours, NowUnixSeconds());
}

}  // namespace kb::utils
