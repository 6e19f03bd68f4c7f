#include "utils/reset_token.hpp"

#include <openssl/evp.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kb::utils {

namespace {

int64_t NowUnix() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

bool InStandardAlphabet(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

Result<std::string> IllegalAt(std::size_t at) {
  return Fail<std::string>("illegal base64 data at input byte " + std::to_string(at));
}

// Strict standard Base64: whole groups of four, padding only to fill the last group. OpenSSL's
// block decoder alone would skip white space and accept stray padding, so the text is checked
// first and the decoder only does the arithmetic.
Result<std::string> DecodeStandardBase64(std::string_view text) {
  std::size_t pads = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '=') {
      // Padding fills only the last one or two places of the final group; whatever follows a
      // "=" must be "=" too (checked on the next character).
      if (text.size() % 4 != 0 || i + 2 < text.size()) return IllegalAt(i);
      ++pads;
      continue;
    }
    if (pads > 0 || !InStandardAlphabet(c)) return IllegalAt(i);
  }
  if (text.size() % 4 != 0) return IllegalAt(text.size() - text.size() % 4);
  if (text.empty()) return Ok(std::string());

  std::vector<unsigned char> out(text.size() / 4 * 3);
  const int n = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()),
                                static_cast<int>(text.size()));
  if (n < 0) return IllegalAt(0);  // not reached: the text was checked above
  return Ok(std::string(reinterpret_cast<const char*>(out.data()), static_cast<std::size_t>(n) - pads));
}

// The number after the last "|", or -1 when the text does not end in "|" and digits (or the digits
// do not fit in 64 bits).
int64_t ExpiryOf(std::string_view text) {
  const std::size_t bar = text.rfind('|');
  if (bar == std::string_view::npos || bar + 1 == text.size()) return -1;
  int64_t value = 0;
  for (char c : text.substr(bar + 1)) {
    if (c < '0' || c > '9') return -1;
    const int digit = c - '0';
    if (value > (INT64_MAX - digit) / 10) return -1;
    value = value * 10 + digit;
  }
  return value;
}

}  // namespace

std::string EncodeAt(std::string_view s, int64_t now_unix) {
  std::string text(s);
  text += '|';
  text += std::to_string(now_unix + kResetTokenLifetimeSeconds);
  std::vector<unsigned char> out((text.size() + 2) / 3 * 4 + 1);
  const int n = EVP_EncodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()),
                                static_cast<int>(text.size()));
  return std::string(reinterpret_cast<const char*>(out.data()), static_cast<std::size_t>(n));
}

std::string Encode(std::string_view s) { return EncodeAt(s, NowUnix()); }

Result<std::string> DecodeAt(std::string_view s, int64_t now_unix) {
  auto text = DecodeStandardBase64(s);
  if (!text.ok()) return text;
  const int64_t expiry = ExpiryOf(*text.value);
  if (expiry < 0) return Fail<std::string>(kTokenMalformed);
  if (expiry < now_unix) return Fail<std::string>(kTokenExpired);
  return text;
}

Result<std::string> Decode(std::string_view s) { return DecodeAt(s, NowUnix()); }

}  // namespace kb::utils
