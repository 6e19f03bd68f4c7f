/*
 * Draws bytes from OpenSSL through one helper that throws on failure, then shapes them into text:
 * hex with fixed version bits for the UUID, rejection sampling for the alphanumeric string.
 */
#include "auth/random.hpp"

#include <openssl/rand.h>

#include <array>
#include <climits>
#include <stdexcept>

namespace kb::auth {

namespace {

void FillRandom(unsigned char* out, std::size_t n) {
  while (n > 0) {
    // RAND_bytes takes an int count, so a request above INT_MAX is drawn in several chunks.
    const int chunk = n > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(n);
    if (RAND_bytes(out, chunk) != 1) throw std::runtime_error("random generator failed");
    out += chunk;
    n -= static_cast<std::size_t>(chunk);
  }
}

}  // namespace

std::string NewUuidV4() {
  std::array<unsigned char, 16> b{};
  FillRandom(b.data(), b.size());
  b[6] = static_cast<unsigned char>((b[6] & 0x0f) | 0x40);  // version 4
  b[8] = static_cast<unsigned char>((b[8] & 0x3f) | 0x80);  // RFC 4122 variant
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(36);
  for (std::size_t i = 0; i < b.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
    out.push_back(kHex[b[i] >> 4]);
    out.push_back(kHex[b[i] & 0x0f]);
  }
  return out;
}

std::string RandomAlnum(std::size_t n) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  constexpr unsigned kSize = sizeof(kAlphabet) - 1;    // 62
  // 248 is 4 * 62, so each character comes from exactly four byte values; keeping 248 to 255 would
  // give A to H a fifth.
  constexpr unsigned kLimit = 256 / kSize * kSize;     // 248: bytes at or above are redrawn
  std::string out;
  out.reserve(n);
  std::array<unsigned char, 64> buf{};
  while (out.size() < n) {
    FillRandom(buf.data(), buf.size());
    for (unsigned char byte : buf) {
      // Surplus bytes of the last block are dropped.
      if (out.size() == n) break;
      if (byte < kLimit) out.push_back(kAlphabet[byte % kSize]);
    }
  }
  return out;
}

}  // namespace kb::auth
