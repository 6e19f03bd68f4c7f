/*
 * Converts between text, calendar dates and Unix seconds by integer arithmetic on day counts; only
 * ParseLocalDay asks the C library for the zone's rules. Parsing checks layout and fields first,
 * then turns the date into days and subtracts the offset; formatting adds the offset, splits off
 * the day by floor division and turns it back into a date. The shared bounds set what can be
 * printed (years 0000 to 9999) and, more narrowly, what can be stored. Input that is refused comes
 * back as false or nullopt.
 */
#include "utils/time.hpp"

#include <chrono>
#include <ctime>

namespace kb::utils {

namespace {

// ---------------------------------------------------------------------------------------------
// Calendar arithmetic (proleptic Gregorian, days counted from 1970-01-01).

constexpr int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // The year is counted from March, so January and February belong to the year before and a leap
  // day falls at the very end, where it shifts no other month.
  y -= m <= 2 ? 1 : 0;
  // Rounds down for negative years too: year -1 belongs to era -1, which keeps yoe within 0..399.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  // Day of the March-based year, from 0: 1 March gives 0 and 1 January gives 1532 / 5 = 306.
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 400 Gregorian years have 146097 days, and 719468 days lie between 0000-03-01 and 1970-01-01.
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

struct CivilDate {
  int64_t year;
  unsigned month;
  unsigned day;
};

// The inverse of DaysFromCivil, with the same March-based years and 400-year eras.
constexpr CivilDate CivilFromDays(int64_t z) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  // Takes the leap days out before dividing by 365. The last term matters on the final day of an
  // era: doe 146096 becomes 145999, which gives year 399 and not 400.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  // Months 1 and 2 were counted in the preceding March-based year, so the calendar year is one
  // higher.
  return {static_cast<int64_t>(yoe) + era * 400 + (m <= 2 ? 1 : 0), m, d};
}

static_assert(DaysFromCivil(1970, 1, 1) == 0);
static_assert(DaysFromCivil(2000, 3, 1) == 11017);
static_assert(CivilFromDays(-719528).year == 0);  // 0000-01-01

constexpr bool IsLeapYear(int y) { return y % 4 == 0 && (y % 100 != 0 || y % 400 == 0); }

// m must be within 1..12, as it indexes the table; the parsers test the month first and rely on ||
// stopping there.
constexpr unsigned DaysInMonth(int y, int m) {
  constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeapYear(y) ? 29 : kDays[m - 1];
}

constexpr int64_t kSecondsPerDay = 86400;
// 0000-01-01T00:00:00Z and 10000-01-01T00:00:00Z.
constexpr int64_t kMinUnixSeconds = -62167219200;
constexpr int64_t kEndUnixSeconds = 253402300800;
// 0001-01-01T00:00:00Z and 10000-01-01T00:00:00+07:00: the instants every store and zone carries.
constexpr int64_t kFirstStorableUnixSeconds = -62135596800;
constexpr int64_t kEndStorableUnixSeconds = kEndUnixSeconds - 7 * 3600;
static_assert(kFirstStorableUnixSeconds == kMinUnixSeconds + 366 * 86400);  // year 0 is a leap year

// Division that rounds down for a positive or negative a, so an instant before 1970 falls in the
// right day: -1 / 86400 gives -1, leaving second 86399 of 1969-12-31.
inline int64_t FloorDiv(int64_t a, int64_t b) {
  int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

// Fills exactly width places from the right, which pads with leading zeros, and returns the place
// after them. Digits that do not fit are dropped, so v must be below 10^width.
inline char* PutDigits(char* p, unsigned v, int width) {
  for (int i = width - 1; i >= 0; --i) {
    p[i] = static_cast<char>('0' + v % 10);
    v /= 10;
  }
  return p + width;
}

// ---------------------------------------------------------------------------------------------
// Timestamp parsing helpers

inline bool ReadDigits(std::string_view s, std::size_t pos, std::size_t count, int& out) {
  // Checking the bounds here lets callers pass a position at or past the end of the text; out is
  // written only on success.
  if (pos + count > s.size()) return false;
  int v = 0;
  for (std::size_t i = pos; i < pos + count; ++i) {
    const char c = s[i];
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  out = v;
  return true;
}

inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Times

bool AppendRfc3339(std::string& out, const Time& t) {
  if (t.nanos < 0 || t.nanos >= 1000000000) return false;
  if (t.offset_seconds <= -kSecondsPerDay || t.offset_seconds >= kSecondsPerDay) return false;
  // Range-check before adding the offset so that no arithmetic can overflow.
  if (t.unix_seconds < kMinUnixSeconds - kSecondsPerDay || t.unix_seconds >= kEndUnixSeconds + kSecondsPerDay) {
    return false;
  }
  const int64_t local = t.unix_seconds + t.offset_seconds;
  if (local < kMinUnixSeconds || local >= kEndUnixSeconds) return false;

  const int64_t days = FloorDiv(local, kSecondsPerDay);
  const auto secs_of_day = static_cast<unsigned>(local - days * kSecondsPerDay);
  const CivilDate date = CivilFromDays(days);

  // The longest text is 35 characters: 19 for date and time, 10 for the fraction and 6 for the
  // offset.
  char buf[40];
  char* p = buf;
  p = PutDigits(p, static_cast<unsigned>(date.year), 4);
  *p++ = '-';
  p = PutDigits(p, date.month, 2);
  *p++ = '-';
  p = PutDigits(p, date.day, 2);
  *p++ = 'T';
  p = PutDigits(p, secs_of_day / 3600, 2);
  *p++ = ':';
  p = PutDigits(p, secs_of_day / 60 % 60, 2);
  *p++ = ':';
  p = PutDigits(p, secs_of_day % 60, 2);
  if (t.nanos != 0) {
    // Up to nine digits, trailing zeros dropped.
    unsigned frac = static_cast<unsigned>(t.nanos);
    int width = 9;
    // Ends because nanos is not 0 here. 5000000 becomes 5 with width 3, printed as ".005".
    while (frac % 10 == 0) {
      frac /= 10;
      --width;
    }
    *p++ = '.';
    p = PutDigits(p, frac, width);
  }
  if (t.offset_seconds == 0) {
    *p++ = 'Z';
  } else {
    const int32_t off = t.offset_seconds;
    *p++ = off < 0 ? '-' : '+';
    const auto abs_off = static_cast<unsigned>(off < 0 ? -off : off);
    p = PutDigits(p, abs_off / 3600, 2);
    *p++ = ':';
    p = PutDigits(p, abs_off / 60 % 60, 2);
  }
  out.append(buf, static_cast<std::size_t>(p - buf));
  return true;
}

std::string FormatRfc3339(const Time& t) {
  std::string out;
  // The result can be ignored, since a refused time leaves out empty.
  AppendRfc3339(out, t);
  return out;
}

std::optional<Time> ParseTimestamp(std::string_view s) {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  // The length test comes before s[4] is read, and 19 characters cover every fixed position up to
  // the seconds.
  if (!ReadDigits(s, 0, 4, year) || s.size() < 19 || s[4] != '-' || !ReadDigits(s, 5, 2, month) ||
      s[7] != '-' || !ReadDigits(s, 8, 2, day)) {
    return std::nullopt;
  }
  if (s[10] != ' ' && s[10] != 'T' && s[10] != 't') return std::nullopt;
  if (!ReadDigits(s, 11, 2, hour) || s[13] != ':' || !ReadDigits(s, 14, 2, minute) || s[16] != ':' ||
      !ReadDigits(s, 17, 2, second)) {
    return std::nullopt;
  }
  // Second 60 is refused, so a leap second does not parse.
  if (month < 1 || month > 12 || day < 1 || static_cast<unsigned>(day) > DaysInMonth(year, month) ||
      hour > 23 || minute > 59 || second > 59) {
    return std::nullopt;
  }

  std::size_t i = 19;
  int32_t nanos = 0;
  if (i < s.size() && s[i] == '.') {
    ++i;
    int count = 0;
    for (; i < s.size() && IsDigit(s[i]); ++i, ++count) {
      // Digits after the ninth are still consumed, or the zone would not be found, but they no
      // longer change the value, which keeps it within int32_t.
      if (count < 9) nanos = nanos * 10 + (s[i] - '0');
    }
    if (count == 0) return std::nullopt;
    // Scales a short fraction to nanoseconds: ".5" reads as 5 and becomes 500000000.
    for (int k = count; k < 9; ++k) nanos *= 10;
  }

  int32_t offset = 0;
  if (i < s.size()) {
    const char z = s[i];
    if (z == 'Z' || z == 'z') {
      ++i;
    } else if (z == '+' || z == '-') {
      ++i;
      int oh = 0, om = 0, os = 0;
      if (!ReadDigits(s, i, 2, oh)) return std::nullopt;
      i += 2;
      if (i < s.size() && s[i] == ':') {
        if (!ReadDigits(s, i + 1, 2, om)) return std::nullopt;
        i += 3;
        if (i < s.size() && s[i] == ':') {
          if (!ReadDigits(s, i + 1, 2, os)) return std::nullopt;
          i += 3;
        }
      } else if (i < s.size()) {
        if (!ReadDigits(s, i, 2, om)) return std::nullopt;  // +hhmm
        i += 2;
      }
      if (oh > 23 || om > 59 || os > 59) return std::nullopt;
      offset = oh * 3600 + om * 60 + os;
      if (z == '-') offset = -offset;
    } else {
      return std::nullopt;
    }
  }
  // Text left over after the zone makes the whole input invalid.
  if (i != s.size()) return std::nullopt;

  const int64_t local = DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * kSecondsPerDay +
                        hour * 3600 + minute * 60 + second;
  // The fields are local time, so the offset is subtracted: 07:00 at +07:00 is 00:00 UTC. Year
  // 0000 is accepted here; whether the instant can be stored is for Storable to say.
  return Time{local - offset, nanos, offset};
}

std::optional<Time> ParseRfc3339(std::string_view s) {
  // The layout ParseTimestamp does not insist on: 'T' between date and time, and a zone that is Z
  // or exactly +hh:mm / -hh:mm. ParseTimestamp then checks every field.
  if (s.size() < 20 || (s[10] != 'T' && s[10] != 't')) return std::nullopt;
  const char last = s.back();
  if (last != 'Z' && last != 'z') {
    // A zone of the form +hh:mm takes the last six characters. For "+0700" this position holds the
    // last digit of the seconds, so that form is refused.
    const std::size_t zone = s.size() - 6;
    if ((s[zone] != '+' && s[zone] != '-') || s[zone + 3] != ':' || zone < 19) return std::nullopt;
  }
  return ParseTimestamp(s);
}

std::optional<Time> ParseLocalDay(std::string_view s) {
  int year = 0, month = 0, day = 0;
  if (s.size() != 10 || !ReadDigits(s, 0, 4, year) || s[4] != '-' || !ReadDigits(s, 5, 2, month) || s[7] != '-' ||
      !ReadDigits(s, 8, 2, day)) {
    return std::nullopt;
  }
  if (month < 1 || month > 12 || day < 1 || static_cast<unsigned>(day) > DaysInMonth(year, month)) {
    return std::nullopt;
  }
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_isdst = -1;  // the zone's rules decide
  // mktime reads the fields as local time and also fills in tm_gmtoff, the offset in force at that
  // midnight, which is why tm is read again afterwards.
  const std::time_t local = std::mktime(&tm);
  if (tm.tm_year != year - 1900 || tm.tm_mon != month - 1) return std::nullopt;  // not representable
  Time out{static_cast<int64_t>(local), 0, static_cast<int32_t>(tm.tm_gmtoff)};
  // Year 0000 passes the field checks above and is refused here.
  if (!Storable(out)) return std::nullopt;
  return out;
}

// Two outcomes must be kept apart: nullopt means the input was refused, while a RangeBound without
// an instant is a valid day whose side of the range stays open.
std::optional<RangeBound> DayRangeBound(std::string_view s, int32_t offset_seconds, bool after) {
  constexpr int32_t kWidestOffset = 14 * 3600;
  if (offset_seconds < -kWidestOffset || offset_seconds > kWidestOffset) return std::nullopt;
  int year = 0, month = 0, day = 0;
  if (s.size() != 10 || !ReadDigits(s, 0, 4, year) || s[4] != '-' || !ReadDigits(s, 5, 2, month) || s[7] != '-' ||
      !ReadDigits(s, 8, 2, day)) {
    return std::nullopt;
  }
  if (year < 1 || month < 1 || month > 12 || day < 1 || static_cast<unsigned>(day) > DaysInMonth(year, month)) {
    return std::nullopt;
  }
  // For 2026-12-16 at 25200 seconds (+07:00) the day begins at 2026-12-15T17:00:00Z; with after it
  // ends at 2026-12-16T17:00:00Z.
  const int64_t midnight = (DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) +
                            (after ? 1 : 0)) * kSecondsPerDay - offset_seconds;
  // Within 14 hours of UTC a first day always begins before the end and a last day always ends
  // after the first storable instant, so only the open sides can fall outside.
  if (after ? midnight >= kEndStorableUnixSeconds : midnight < kFirstStorableUnixSeconds) return RangeBound{};
  return RangeBound{Time{midnight, 0, 0}};
}

Time DateAtUtcMidnight(const Time& t) {
  // The offset is added before the day is cut, so 20:00 UTC shown at +07:00 counts as the next
  // day.
  const int64_t days = FloorDiv(t.unix_seconds + t.offset_seconds, kSecondsPerDay);
  return Time{days * kSecondsPerDay, 0, 0};
}

// nanos needs no check, because both bounds are whole seconds and the upper one is exclusive.
bool Storable(const Time& t) {
  return t.unix_seconds >= kFirstStorableUnixSeconds && t.unix_seconds < kEndStorableUnixSeconds;
}

Time TimeFromUnix(int64_t secs, int32_t nanos, int32_t offset_seconds) {
  if (nanos < 0 || nanos >= 1000000000) {
    // Rounding down keeps the rest non-negative: nanos -1 carries -1 second and leaves 999999999.
    const int64_t carry = FloorDiv(nanos, 1000000000);
    secs += carry;
    nanos = static_cast<int32_t>(nanos - carry * 1000000000);
  }
  return Time{secs, nanos, offset_seconds};
}

Time NowUtc() {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  // floor, unlike duration_cast, also rounds down before 1970, so nanos cannot be negative.
  const auto secs = std::chrono::floor<std::chrono::seconds>(since_epoch);
  const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch - secs).count();
  return Time{secs.count(), static_cast<int32_t>(nanos), 0};
}

}  // namespace kb::utils
