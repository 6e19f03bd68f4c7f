#include "responses/json_writer.hpp"

#include <array>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstring>

namespace kb::json {

namespace {

// ---------------------------------------------------------------------------------------------
// Strings

// How each byte starts out in a string: copied as it is, escaped, or the lead byte of a multi-byte
// sequence that needs checking (stray continuation bytes and never-valid bytes land there too).
enum ByteClass : uint8_t { kCopy = 0, kEscape = 1, kMultiByte = 2 };

constexpr std::array<uint8_t, 256> kByteClass = [] {
  std::array<uint8_t, 256> t{};
  for (int c = 0; c < 0x20; ++c) t[c] = kEscape;
  t['"'] = kEscape;
  t['\\'] = kEscape;
  t['<'] = kEscape;
  t['>'] = kEscape;
  t['&'] = kEscape;
  for (int c = 0x80; c < 0x100; ++c) t[c] = kMultiByte;
  return t;
}();

constexpr char kHexDigits[] = "0123456789abcdef";

// Length of the well-formed UTF-8 sequence at p (2..4), or 0 when the byte at p does not start one:
// continuation bytes, C0/C1 (overlong), F5..FF, truncated sequences, overlong E0/F0 forms, UTF-16
// surrogates (ED A0..BF) and code points above U+10FFFF (F4 90..).
inline std::size_t Utf8SequenceLength(const unsigned char* p, std::size_t available) {
  const unsigned c = p[0];
  auto cont = [](unsigned b) { return (b & 0xC0u) == 0x80u; };
  if (c < 0xC2) return 0;
  if (c < 0xE0) return (available >= 2 && cont(p[1])) ? 2 : 0;
  if (c < 0xF0) {
    if (available < 3) return 0;
    const unsigned lo = c == 0xE0 ? 0xA0 : 0x80;
    const unsigned hi = c == 0xED ? 0x9F : 0xBF;
    return (p[1] >= lo && p[1] <= hi && cont(p[2])) ? 3 : 0;
  }
  if (c < 0xF5) {
    if (available < 4) return 0;
    const unsigned lo = c == 0xF0 ? 0x90 : 0x80;
    const unsigned hi = c == 0xF4 ? 0x8F : 0xBF;
    return (p[1] >= lo && p[1] <= hi && cont(p[2]) && cont(p[3])) ? 4 : 0;
  }
  return 0;
}

inline void AppendAsciiEscape(std::string& out, unsigned char c) {
  switch (c) {
    case '"': out.append("\\\"", 2); return;
    case '\\': out.append("\\\\", 2); return;
    case '\n': out.append("\\n", 2); return;
    case '\r': out.append("\\r", 2); return;
    case '\t': out.append("\\t", 2); return;
    case '\b': out.append("\\b", 2); return;
    case '\f': out.append("\\f", 2); return;
    default: {
      // Other control bytes and the HTML-sensitive < > &.
      const char esc[6] = {'\\', 'u', '0', '0', kHexDigits[c >> 4], kHexDigits[c & 0xF]};
      out.append(esc, 6);
      return;
    }
  }
}

// Appends s as a quoted JSON string. Runs of bytes that need no change are copied in one append;
// valid multi-byte characters belong to those runs, except U+2028/U+2029 which are escaped because
// JavaScript treats them as line ends. Each byte that does not start a valid sequence becomes \ufffd.
void AppendQuoted(std::string& out, std::string_view s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const std::size_t n = s.size();
  out.push_back('"');
  std::size_t run = 0;
  std::size_t i = 0;
  while (i < n) {
    const unsigned char c = p[i];
    const uint8_t cls = kByteClass[c];
    if (cls == kCopy) {
      ++i;
      continue;
    }
    if (cls == kMultiByte) {
      const std::size_t len = Utf8SequenceLength(p + i, n - i);
      const bool line_sep = len == 3 && c == 0xE2 && p[i + 1] == 0x80 && (p[i + 2] == 0xA8 || p[i + 2] == 0xA9);
      if (len != 0 && !line_sep) {
        i += len;
        continue;
      }
      out.append(s.data() + run, i - run);
      if (line_sep) {
        out.append(p[i + 2] == 0xA8 ? "\\u2028" : "\\u2029", 6);
        i += 3;
      } else {
        out.append("\\ufffd", 6);
        ++i;
      }
      run = i;
      continue;
    }
    out.append(s.data() + run, i - run);
    AppendAsciiEscape(out, c);
    ++i;
    run = i;
  }
  out.append(s.data() + run, n - run);
  out.push_back('"');
}

// ---------------------------------------------------------------------------------------------
// Numbers

template <class Int>
inline void AppendInteger(std::string& out, Int v) {
  char buf[24];
  const auto res = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, static_cast<std::size_t>(res.ptr - buf));
}

// Shortest round-trip text for a finite value. The digits come from the shortest scientific form
// and are laid out in plain decimal when 1e-6 <= |x| < 1e21 (padding with zeros rather than printing
// the exact binary value, so 9.999999999999999e20 stays 999999999999999900000).
template <class F>
void AppendFloating(std::string& out, F x) {
  if (x == 0) {
    out.append(std::signbit(x) ? "-0" : "0");
    return;
  }
  char sci[40];
  const auto res = std::to_chars(sci, sci + sizeof sci, x, std::chars_format::scientific);
  const char* const end = res.ptr;
  const F ax = std::fabs(x);
  if (ax < F(1e-6) || ax >= F(1e21)) {
    // d[.ddd]e±XX: a two-digit exponent with a leading zero loses the zero (e-07 -> e-7).
    const char* e = static_cast<const char*>(std::memchr(sci, 'e', static_cast<std::size_t>(end - sci)));
    if (e != nullptr && end - e == 4 && e[2] == '0') {
      out.append(sci, static_cast<std::size_t>(e + 2 - sci));
      out.push_back(e[3]);
    } else {
      out.append(sci, static_cast<std::size_t>(end - sci));
    }
    return;
  }
  // Split "[-]d[.ddd]e±XX" into sign, digit string and decimal exponent.
  const char* p = sci;
  if (*p == '-') {
    out.push_back('-');
    ++p;
  }
  char digits[24];
  std::size_t nd = 0;
  for (; p < end && *p != 'e'; ++p) {
    if (*p != '.') digits[nd++] = *p;
  }
  int exp = 0;
  std::from_chars(p + 1 + (p[1] == '+' ? 1 : 0), end, exp);  // "e+08" or "e-07"
  if (exp < 0) {
    // 0.000ddd
    out.append("0.", 2);
    out.append(static_cast<std::size_t>(-exp - 1), '0');
    out.append(digits, nd);
    return;
  }
  const auto int_digits = static_cast<std::size_t>(exp) + 1;
  if (nd <= int_digits) {
    out.append(digits, nd);
    out.append(int_digits - nd, '0');
  } else {
    out.append(digits, int_digits);
    out.push_back('.');
    out.append(digits + int_digits, nd - int_digits);
  }
}

// ---------------------------------------------------------------------------------------------
// Calendar arithmetic (proleptic Gregorian, days counted from 1970-01-01).

constexpr int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  y -= m <= 2 ? 1 : 0;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

struct CivilDate {
  int64_t year;
  unsigned month;
  unsigned day;
};

constexpr CivilDate CivilFromDays(int64_t z) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  return {static_cast<int64_t>(yoe) + era * 400 + (m <= 2 ? 1 : 0), m, d};
}

static_assert(DaysFromCivil(1970, 1, 1) == 0);
static_assert(DaysFromCivil(2000, 3, 1) == 11017);
static_assert(CivilFromDays(-719528).year == 0);  // 0000-01-01

constexpr bool IsLeapYear(int y) { return y % 4 == 0 && (y % 100 != 0 || y % 400 == 0); }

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

inline int64_t FloorDiv(int64_t a, int64_t b) {
  int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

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
// Writer

bool Writer::InObject() const {
  if (depth_ == 0) return false;
  const std::size_t level = depth_ - 1;
  if (level < 64) return ((kinds_ >> level) & 1u) != 0;
  return deep_kinds_[level - 64];
}

void Writer::Push(bool is_object) {
  if (depth_ < 64) {
    const uint64_t bit = uint64_t{1} << depth_;
    kinds_ = is_object ? (kinds_ | bit) : (kinds_ & ~bit);
  } else {
    deep_kinds_.resize(depth_ - 64);
    deep_kinds_.push_back(is_object);
  }
  ++depth_;
  need_comma_ = false;
}

void Writer::Pop() {
  --depth_;
  if (depth_ >= 64) deep_kinds_.resize(depth_ - 64);
}

void Writer::Fail(std::string_view reason) {
  if (failed_) return;
  failed_ = true;
  error_.assign(reason);
}

bool Writer::BeginValue() {
  if (failed_) return false;
  if (InObject()) {
    if (!after_key_) {
      Fail("JSON value inside an object without a key");
      return false;
    }
    after_key_ = false;
    return true;
  }
  if (need_comma_) {
    if (depth_ == 0) {
      Fail("second top-level JSON value");
      return false;
    }
    out_.push_back(',');
  }
  return true;
}

void Writer::Null() {
  if (!BeginValue()) return;
  out_.append("null", 4);
  EndValue();
}

void Writer::Bool(bool b) {
  if (!BeginValue()) return;
  if (b) {
    out_.append("true", 4);
  } else {
    out_.append("false", 5);
  }
  EndValue();
}

void Writer::Int(int64_t v) {
  if (!BeginValue()) return;
  AppendInteger(out_, v);
  EndValue();
}

void Writer::Uint(uint64_t v) {
  if (!BeginValue()) return;
  AppendInteger(out_, v);
  EndValue();
}

void Writer::Double(double v) {
  if (failed_) return;
  if (!std::isfinite(v)) {
    Fail(std::isnan(v) ? "NaN cannot be written as JSON" : "infinity cannot be written as JSON");
    return;
  }
  if (!BeginValue()) return;
  AppendFloating(out_, v);
  EndValue();
}

void Writer::Float(float v) {
  if (failed_) return;
  if (!std::isfinite(v)) {
    Fail(std::isnan(v) ? "NaN cannot be written as JSON" : "infinity cannot be written as JSON");
    return;
  }
  if (!BeginValue()) return;
  AppendFloating(out_, v);
  EndValue();
}

void Writer::String(std::string_view s) {
  if (!BeginValue()) return;
  AppendQuoted(out_, s);
  EndValue();
}

void Writer::WriteTime(const Time& t) {
  const std::size_t mark = out_.size();  // a refused time leaves the output as it was
  if (!BeginValue()) return;
  out_.push_back('"');
  if (!AppendRfc3339(out_, t)) {
    out_.resize(mark);
    Fail("time outside years 0..9999 or malformed");
    return;
  }
  out_.push_back('"');
  EndValue();
}

void Writer::Raw(std::string_view json) {
  if (!BeginValue()) return;
  if (json.empty()) {
    out_.append("null", 4);
  } else {
    out_.append(json);
  }
  EndValue();
}

void Writer::BeginObject() {
  if (!BeginValue()) return;
  out_.push_back('{');
  Push(true);
}

void Writer::Key(std::string_view key) {
  if (failed_) return;
  if (!InObject() || after_key_) {
    Fail(InObject() ? "JSON key after a key" : "JSON key outside an object");
    return;
  }
  if (need_comma_) out_.push_back(',');
  AppendQuoted(out_, key);
  out_.push_back(':');
  after_key_ = true;
  need_comma_ = false;
}

void Writer::EndObject() {
  if (failed_) return;
  if (!InObject() || after_key_) {
    Fail(InObject() ? "JSON object closed after a key" : "JSON object closed without one open");
    return;
  }
  out_.push_back('}');
  Pop();
  EndValue();
}

void Writer::BeginArray() {
  if (!BeginValue()) return;
  out_.push_back('[');
  Push(false);
}

void Writer::EndArray() {
  if (failed_) return;
  if (depth_ == 0 || InObject()) {
    Fail("JSON array closed without one open");
    return;
  }
  out_.push_back(']');
  Pop();
  EndValue();
}

std::string Writer::Take() {
  std::string result = std::move(out_);
  out_.clear();
  error_.clear();
  failed_ = false;
  need_comma_ = false;
  after_key_ = false;
  depth_ = 0;
  kinds_ = 0;
  deep_kinds_.clear();
  return result;
}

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
  AppendRfc3339(out, t);
  return out;
}

std::optional<Time> ParseTimestamp(std::string_view s) {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  if (!ReadDigits(s, 0, 4, year) || s.size() < 19 || s[4] != '-' || !ReadDigits(s, 5, 2, month) ||
      s[7] != '-' || !ReadDigits(s, 8, 2, day)) {
    return std::nullopt;
  }
  if (s[10] != ' ' && s[10] != 'T' && s[10] != 't') return std::nullopt;
  if (!ReadDigits(s, 11, 2, hour) || s[13] != ':' || !ReadDigits(s, 14, 2, minute) || s[16] != ':' ||
      !ReadDigits(s, 17, 2, second)) {
    return std::nullopt;
  }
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
      if (count < 9) nanos = nanos * 10 + (s[i] - '0');
    }
    if (count == 0) return std::nullopt;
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
  if (i != s.size()) return std::nullopt;

  const int64_t local = DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * kSecondsPerDay +
                        hour * 3600 + minute * 60 + second;
  return Time{local - offset, nanos, offset};
}

std::optional<Time> ParseRfc3339(std::string_view s) {
  // The layout ParseTimestamp does not insist on: 'T' between date and time, and a zone that is Z
  // or exactly +hh:mm / -hh:mm. ParseTimestamp then checks every field.
  if (s.size() < 20 || (s[10] != 'T' && s[10] != 't')) return std::nullopt;
  const char last = s.back();
  if (last != 'Z' && last != 'z') {
    const std::size_t zone = s.size() - 6;
    if ((s[zone] != '+' && s[zone] != '-') || s[zone + 3] != ':' || zone < 19) return std::nullopt;
  }
  return ParseTimestamp(s);
}

bool Storable(const Time& t) {
  return t.unix_seconds >= kFirstStorableUnixSeconds && t.unix_seconds < kEndStorableUnixSeconds;
}

Time TimeFromUnix(int64_t secs, int32_t nanos, int32_t offset_seconds) {
  if (nanos < 0 || nanos >= 1000000000) {
    const int64_t carry = FloorDiv(nanos, 1000000000);
    secs += carry;
    nanos = static_cast<int32_t>(nanos - carry * 1000000000);
  }
  return Time{secs, nanos, offset_seconds};
}

Time NowUtc() {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  const auto secs = std::chrono::floor<std::chrono::seconds>(since_epoch);
  const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch - secs).count();
  return Time{secs.count(), static_cast<int32_t>(nanos), 0};
}

}  // namespace kb::json
