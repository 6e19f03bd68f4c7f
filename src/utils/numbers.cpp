/*
 * Reads strict signed 64-bit decimals from text and quotes text for error messages, reporting a
 * bad number as an empty optional rather than an exception.
 */
#include "utils/numbers.hpp"

#include <cstdio>

namespace kb::utils {

std::optional<int64_t> ParseSignedDecimal(std::string_view text) {
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  // Refuses an empty text and a lone sign.
  if (i == text.size()) return std::nullopt;
  int64_t value = 0;
  for (; i < text.size(); ++i) {
    const char ch = text[i];
    if (ch < '0' || ch > '9') return std::nullopt;
    const int digit = ch - '0';
    // Accumulate towards the sign so that INT64_MIN itself is accepted.
    if (__builtin_mul_overflow(value, int64_t{10}, &value)) return std::nullopt;
    // For INT64_MIN the last step is -9223372036854775800 - 8, which fits; the same digits without
    // the minus overflow and are refused.
    if (negative ? __builtin_sub_overflow(value, int64_t{digit}, &value)
                 : __builtin_add_overflow(value, int64_t{digit}, &value)) {
      return std::nullopt;
    }
  }
  return value;
}

std::string QuotedForError(std::string_view text) {
  std::string out = "\"";
  for (unsigned char b : text) {
    if (b == '"' || b == '\\') {
      out += '\\';
      out += static_cast<char>(b);
    } else if (b < 0x20 || b == 0x7F) {
      // The escape takes four characters and a terminating zero.
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", b);
      out += buf;
    } else {
      out += static_cast<char>(b);
    }
  }
  return out + "\"";
}

}  // namespace kb::utils
