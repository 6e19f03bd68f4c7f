#include "auth/password.hpp"

#include <crypt.h>
#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <memory>

namespace kb::auth {

// libxcrypt's "$2a$" mode mixes in a countermeasure against an old sign-extension bug, which
// changes the result for some passwords with bytes >= 0x80. The "$2a$" hashes that other bcrypt
// implementations store are plain bcrypt, which libxcrypt computes under "$2b$". So every hash
// is computed under "$2b$" and stored with the "$2a$" label.

namespace {

constexpr std::size_t kMaxPasswordBytes = 72;
constexpr std::size_t kMinHashBytes = 59;  // "$2$" form; "$2a$" and the like have 60
constexpr std::size_t kSaltChars = 22;
constexpr std::size_t kDigestChars = 31;
constexpr int kDefaultCost = 10;

bool IsBcryptChar(char c) {
  return c == '.' || c == '/' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
         (c >= '0' && c <= '9');
}

// One byte as a character of an error text: the byte value as a code point, UTF-8 encoded, so
// the text stays valid UTF-8 whatever the stored hash holds.
std::string ByteAsChar(unsigned char b) {
  if (b < 0x80) return std::string(1, static_cast<char>(b));
  return {static_cast<char>(0xC0 | (b >> 6)), static_cast<char>(0x80 | (b & 0x3F))};
}

// Double-quoted with non-printable bytes escaped, for a parse error.
std::string Quoted(std::string_view s) {
  std::string out = "\"";
  for (unsigned char b : s) {
    if (b == '"' || b == '\\') {
      out += '\\';
      out += static_cast<char>(b);
    } else if (b >= 0x20 && b < 0x7F) {
      out += static_cast<char>(b);
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", b);
      out += buf;
    }
  }
  return out + "\"";
}

// bcrypt of `password` (no NUL, at most 72 bytes) under a "$2b$CC$<salt>" setting; the
// 60-character result, or empty on failure.
std::string Compute(std::string_view password, const std::string& setting) {
  std::string phrase(password);  // NUL-terminated copy
  auto data = std::make_unique<crypt_data>();  // about 32 KiB: not on the stack
  const char* out = crypt_rn(phrase.c_str(), setting.c_str(), data.get(), sizeof(crypt_data));
  std::string result;
  if (out != nullptr && std::strlen(out) == 60 && out[0] == '$') result = out;
  OPENSSL_cleanse(data.get(), sizeof(crypt_data));  // holds the password
  OPENSSL_cleanse(phrase.data(), phrase.size());
  return result;
}

struct ParsedHash {
  int cost = 0;
  std::string_view salt;    // 22 characters
  std::string_view digest;  // whatever follows the salt
};

// Splits a stored hash; on failure returns the reason (without the "could not verify" prefix).
std::string ParseHash(std::string_view h, ParsedHash& out) {
  if (h.size() < kMinHashBytes) {
    return "crypto/bcrypt: hashedSecret too short to be a bcrypted password";
  }
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(h[i]); };
  if (h[0] != '$') {
    return "crypto/bcrypt: bcrypt hashes must start with '$', but hashedSecret started with '" +
           ByteAsChar(byte(0)) + "'";
  }
  if (byte(1) > '2') {
    return "crypto/bcrypt: bcrypt algorithm version '" + ByteAsChar(byte(1)) +
           "' requested is newer than current version '2'";
  }
  std::size_t pos = 3;  // after "$2$"
  if (h[2] != '$') pos = 4;
  const bool known_version = h[1] == '2' && (h[2] == '$' || ((h[2] == 'a' || h[2] == 'b' ||
                                                               h[2] == 'y') && h[3] == '$'));
  if (!known_version) {
    std::string version = ByteAsChar(byte(1));
    if (h[2] != '$') version += ByteAsChar(byte(2));
    if (h[2] != '$' && h[3] != '$') version += ByteAsChar(byte(3));
    return "crypto/bcrypt: bcrypt hash version '" + version + "' is not supported";
  }
  // pos + 2 cost digits + '$' + 22 salt characters fit: 4 + 3 + 22 = 29 <= 59.
  const std::string_view cost_text = h.substr(pos, 2);
  if (cost_text[0] < '0' || cost_text[0] > '9' || cost_text[1] < '0' || cost_text[1] > '9') {
    return "strconv.Atoi: parsing " + Quoted(cost_text) + ": invalid syntax";
  }
  const int cost = (cost_text[0] - '0') * 10 + (cost_text[1] - '0');
  if (cost < 4 || cost > 31) {
    return "crypto/bcrypt: cost " + std::to_string(cost) + " is outside allowed range (4,31)";
  }
  if (h[pos + 2] != '$') return "crypto/bcrypt: malformed bcrypt hash: no '$' after the cost";
  const std::string_view salt = h.substr(pos + 3, kSaltChars);
  for (std::size_t i = 0; i < salt.size(); ++i) {
    if (!IsBcryptChar(salt[i])) {
      return "illegal base64 data at input byte " + std::to_string(i);
    }
  }
  out.cost = cost;
  out.salt = salt;
  out.digest = h.substr(pos + 3 + kSaltChars);
  return {};
}

std::string SettingFor(int cost, std::string_view salt) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "$2b$%02d$", cost);
  return std::string(buf) + std::string(salt);
}

}  // namespace

Result<std::string> HashPassword(std::string_view password) {
  if (password.size() > kMaxPasswordBytes) {
    return Fail<std::string>("could not hash password bcrypt: password length exceeds 72 bytes");
  }
  if (password.find('\0') != std::string_view::npos) {
    return Fail<std::string>("could not hash password bcrypt: password contains a NUL byte");
  }
  std::array<unsigned char, 16> random{};
  if (RAND_bytes(random.data(), static_cast<int>(random.size())) != 1) {
    return Fail<std::string>("could not hash password bcrypt: no random salt available");
  }
  std::array<char, CRYPT_GENSALT_OUTPUT_SIZE> setting{};
  if (crypt_gensalt_rn("$2b$", kDefaultCost, reinterpret_cast<const char*>(random.data()),
                       static_cast<int>(random.size()), setting.data(),
                       static_cast<int>(setting.size())) == nullptr) {
    return Fail<std::string>("could not hash password bcrypt: could not make a salt");
  }
  std::string hash = Compute(password, setting.data());
  if (hash.empty()) return Fail<std::string>("could not hash password bcrypt: hashing failed");
  hash[2] = 'a';
  return Ok(std::move(hash));
}

Status VerifyPassword(std::string_view hashedPassword, std::string_view password) {
  ParsedHash parsed;
  if (std::string reason = ParseHash(hashedPassword, parsed); !reason.empty()) {
    return Fail("could not verify password: " + reason);
  }
  const std::string_view used = password.substr(0, kMaxPasswordBytes);
  if (used.find('\0') != std::string_view::npos || parsed.digest.size() != kDigestChars) {
    return Fail("password is incorrect");
  }
  const std::string computed = Compute(used, SettingFor(parsed.cost, parsed.salt));
  if (computed.empty()) return Fail("could not verify password: bcrypt: hashing failed");
  // The salt part of `computed` may differ in its last character (its unused low bits are
  // cleared), so only the digests are compared.
  const char* digest = computed.data() + computed.size() - kDigestChars;
  if (CRYPTO_memcmp(digest, parsed.digest.data(), kDigestChars) != 0) {
    return Fail("password is incorrect");
  }
  return OkStatus();
}

bool LooksLikeBcryptHash(std::string_view t) {
  if (t.size() != 60 || t[0] != '$' || t[1] != '2' || t[3] != '$' || t[6] != '$') return false;
  if (t[2] != 'a' && t[2] != 'b' && t[2] != 'y') return false;
  if (t[4] < '0' || t[4] > '9' || t[5] < '0' || t[5] > '9') return false;
  const int cost = (t[4] - '0') * 10 + (t[5] - '0');
  if (cost < 4 || cost > 31) return false;
  for (std::size_t i = 7; i < t.size(); ++i) {
    if (!IsBcryptChar(t[i])) return false;
  }
  return true;
}

}  // namespace kb::auth
