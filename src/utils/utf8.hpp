#pragma once
// Well-formed UTF-8 (RFC 3629), for the JSON writer's replacement of bad bytes and for refusing
// request text that no text column of the database can hold.
#include <cstddef>
#include <string_view>

namespace kb::utils {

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

// Text a database text parameter carries as it is: well-formed UTF-8 without a NUL byte (libpq
// would cut the parameter at the NUL, and PostgreSQL refuses malformed UTF-8 where MySQL may
// store it).
inline bool IsStorableText(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  for (std::size_t i = 0; i < text.size();) {
    if (p[i] == 0) return false;
    if (p[i] < 0x80) {
      ++i;
      continue;
    }
    const std::size_t len = Utf8SequenceLength(p + i, text.size() - i);
    if (len == 0) return false;
    i += len;
  }
  return true;
}

}  // namespace kb::utils
