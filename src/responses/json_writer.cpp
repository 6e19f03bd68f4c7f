#include "responses/json_writer.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>

#include "utils/utf8.hpp"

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
      const std::size_t len = utils::Utf8SequenceLength(p + i, n - i);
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

}  // namespace kb::json
