#include "auth/token.hpp"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <utility>
#include <vector>

#include "common/settings.hpp"
#include "http/url.hpp"
#include "utils/numbers.hpp"

namespace kb::auth {

namespace {

using nlohmann::json;

constexpr char kHeaderJson[] = R"({"alg":"HS256","typ":"JWT"})";
constexpr char kNotAuthorized[] = "You are not authorized to access this resource.";
constexpr char kShortSecret[] = "JWT_SECRET is shorter than 32 bytes";

std::function<int64_t()>& TestClock() {
  static std::function<int64_t()> clock;
  return clock;
}

// Length of the well-formed UTF-8 sequence at s[i] (no overlong forms, no surrogates, at most
// U+10FFFF), or 0 when the bytes there are not one.
std::size_t Utf8SequenceLength(std::string_view s, std::size_t i) {
  const auto at = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char b0 = at(i);
  const auto cont = [&](std::size_t k) { return k < s.size() && (at(k) & 0xC0) == 0x80; };
  if (b0 >= 0xC2 && b0 <= 0xDF) return cont(i + 1) ? 2 : 0;
  if (b0 >= 0xE0 && b0 <= 0xEF) {
    if (!cont(i + 1) || !cont(i + 2)) return 0;
    if (b0 == 0xE0 && at(i + 1) < 0xA0) return 0;   // overlong
    if (b0 == 0xED && at(i + 1) >= 0xA0) return 0;  // surrogate
    return 3;
  }
  if (b0 >= 0xF0 && b0 <= 0xF4) {
    if (!cont(i + 1) || !cont(i + 2) || !cont(i + 3)) return 0;
    if (b0 == 0xF0 && at(i + 1) < 0x90) return 0;   // overlong
    if (b0 == 0xF4 && at(i + 1) >= 0x90) return 0;  // above U+10FFFF
    return 4;
  }
  return 0;
}

// A JSON string literal, escaped as web-safe JSON encoders do: <, > and & as \u escapes,
// U+2028 and U+2029 escaped, ill-formed UTF-8 replaced by U+FFFD.
std::string JsonString(std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  for (std::size_t i = 0; i < s.size();) {
    const unsigned char b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      if (b == '"' || b == '\\') {
        out += '\\';
        out += static_cast<char>(b);
      } else if (b == '\n') {
        out += "\\n";
      } else if (b == '\r') {
        out += "\\r";
      } else if (b == '\t') {
        out += "\\t";
      } else if (b < 0x20 || b == '<' || b == '>' || b == '&') {
        out += "\\u00";
        out += kHex[b >> 4];
        out += kHex[b & 0x0F];
      } else {
        out += static_cast<char>(b);
      }
      ++i;
      continue;
    }
    const std::size_t n = Utf8SequenceLength(s, i);
    if (n == 0) {
      out += "\\ufffd";
      ++i;
    } else if (n == 3 && b == 0xE2 && static_cast<unsigned char>(s[i + 1]) == 0x80 &&
               (static_cast<unsigned char>(s[i + 2]) == 0xA8 ||
                static_cast<unsigned char>(s[i + 2]) == 0xA9)) {
      out += static_cast<unsigned char>(s[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
      i += 3;
    } else {
      out.append(s.substr(i, n));
      i += n;
    }
  }
  return out + "\"";
}

// A claim number truncated toward zero to whole seconds; values beyond the 64-bit range
// saturate.
int64_t TruncatedSeconds(double d) {
  if (std::isnan(d)) return INT64_MIN;
  if (d >= 9223372036854775808.0) return INT64_MAX;
  if (d < -9223372036854775808.0) return INT64_MIN;
  return static_cast<int64_t>(d);
}

// The claim as "%.f" writes it: a number rounded to a whole number without a fraction; any
// other value gives the "%!f(...)" text of a mismatched verb.
std::string FormatUserId(const json* v) {
  if (v == nullptr || v->is_null()) return "%!f(<nil>)";
  if (v->is_number()) {
    const double d = v->get<double>();
    if (!std::isfinite(d)) return "%!f(" + std::string(std::isnan(d) ? "NaN" : "Inf") + ")";
    std::array<char, 400> buf{};  // the largest double has 309 digits
    std::snprintf(buf.data(), buf.size(), "%.0f", d);
    return buf.data();
  }
  if (v->is_string()) return "%!f(string=" + v->get_ref<const std::string&>() + ")";
  if (v->is_boolean()) return std::string("%!f(bool=") + (v->get<bool>() ? "true" : "false") + ")";
  return "%!f(" + v->dump(-1, ' ', false, json::error_handler_t::replace) + ")";
}

// An unsigned decimal 64-bit integer: digits only.
Result<uint64_t> ParseUint64(std::string_view text) {
  if (text.empty()) {
    return Fail<uint64_t>("strconv.ParseUint: parsing " + utils::QuotedForError(text) + ": invalid syntax");
  }
  uint64_t n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') {
      return Fail<uint64_t>("strconv.ParseUint: parsing " + utils::QuotedForError(text) + ": invalid syntax");
    }
    if (__builtin_mul_overflow(n, 10u, &n) ||
        __builtin_add_overflow(n, static_cast<unsigned>(c - '0'), &n)) {
      return Fail<uint64_t>("strconv.ParseUint: parsing " + utils::QuotedForError(text) +
                            ": value out of range");
    }
  }
  return Ok(n);
}

bool IsKnownAlgorithm(std::string_view alg) {
  static constexpr std::string_view kKnown[] = {
      "none",  "HS256", "HS384", "HS512", "RS256", "RS384", "RS512", "PS256",
      "PS384", "PS512", "ES256", "ES384", "ES512", "EdDSA"};
  for (std::string_view k : kKnown) {
    if (k == alg) return true;
  }
  return false;
}

bool StartsWithBearer(std::string_view token) {
  constexpr std::string_view kPrefix = "bearer ";
  if (token.size() < kPrefix.size()) return false;
  for (std::size_t i = 0; i < kPrefix.size(); ++i) {
    char c = token[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kPrefix[i]) return false;
  }
  return true;
}

// Decodes a base64url segment and parses it as JSON (without exceptions).
Result<json> DecodeJsonSegment(std::string_view segment, const char* what) {
  auto bytes = Base64UrlDecode(segment);
  if (!bytes.ok()) return Fail<json>(bytes.error);
  json parsed = json::parse(*bytes.value, nullptr, /*allow_exceptions=*/false);
  if (parsed.is_discarded()) return Fail<json>(std::string("token ") + what + " is not valid JSON");
  if (parsed.is_null()) parsed = json::object();  // JSON null decodes to an empty map
  if (!parsed.is_object()) return Fail<json>(std::string("token ") + what + " is not a JSON object");
  return Ok(std::move(parsed));
}

int Base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '-') return 62;
  if (c == '_') return 63;
  return -1;
}

}  // namespace

int64_t NowUnixSeconds() {
  if (const auto& clock = TestClock()) return clock();
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

void SetClockForTesting(std::function<int64_t()> unix_seconds) {
  TestClock() = std::move(unix_seconds);
}

Result<int64_t> ParseTimeToLive(std::string_view text) {
  const std::string syntax = "strconv.Atoi: parsing " + utils::QuotedForError(text) + ": invalid syntax";
  std::string_view digits = text;
  bool negative = false;
  if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) {
    negative = digits[0] == '-';
    digits.remove_prefix(1);
  }
  if (digits.empty()) return Fail<int64_t>(syntax);
  // Accumulated as a negative number so that INT64_MIN fits.
  int64_t n = 0;
  bool overflow = false;
  for (char c : digits) {
    if (c < '0' || c > '9') return Fail<int64_t>(syntax);
    if (!overflow && (__builtin_mul_overflow(n, 10, &n) || __builtin_sub_overflow(n, c - '0', &n))) {
      overflow = true;
    }
  }
  if (overflow || (!negative && n == INT64_MIN)) {
    return Fail<int64_t>("strconv.Atoi: parsing " + utils::QuotedForError(text) + ": value out of range");
  }
  return Ok(negative ? n : -n);
}

std::string Base64UrlEncode(std::string_view bytes) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  out.reserve((bytes.size() * 4 + 2) / 3);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const uint32_t v = static_cast<uint32_t>(static_cast<unsigned char>(bytes[i])) << 16 |
                       static_cast<uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8 |
                       static_cast<unsigned char>(bytes[i + 2]);
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  const std::size_t rest = bytes.size() - i;
  if (rest > 0) {
    uint32_t v = static_cast<uint32_t>(static_cast<unsigned char>(bytes[i])) << 16;
    if (rest == 2) v |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8;
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    if (rest == 2) out += kAlphabet[(v >> 6) & 63];
  }
  return out;
}

Result<std::string> Base64UrlDecode(std::string_view text) {
  std::size_t len = text.size();
  std::size_t pads = 0;
  while (pads < 2 && len > 0 && text[len - 1] == '=') {
    --len;
    ++pads;
  }
  const std::string_view body = text.substr(0, len);
  for (std::size_t i = 0; i < body.size(); ++i) {
    if (Base64Value(body[i]) < 0) {
      return Fail<std::string>("illegal base64 data at input byte " + std::to_string(i));
    }
  }
  const std::size_t missing = (4 - body.size() % 4) % 4;  // padding a full group would need
  if (body.size() % 4 == 1 || pads > missing) {
    return Fail<std::string>("illegal base64 data at input byte " + std::to_string(body.size()));
  }
  std::string out;
  out.reserve(body.size() * 3 / 4);
  uint32_t acc = 0;
  int bits = 0;
  for (char c : body) {
    acc = (acc << 6) | static_cast<uint32_t>(Base64Value(c));
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((acc >> bits) & 0xFF);
    }
  }
  return Ok(std::move(out));
}

std::string HmacSha256(std::string_view key, std::string_view data) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> md{};
  unsigned int md_len = 0;
  if (key.size() > static_cast<std::size_t>(INT_MAX)) return {};
  static const unsigned char kEmpty = 0;  // HMAC wants a non-null key pointer
  const void* key_ptr = key.empty() ? static_cast<const void*>(&kEmpty) : key.data();
  if (HMAC(EVP_sha256(), key_ptr, static_cast<int>(key.size()),
           reinterpret_cast<const unsigned char*>(data.data()), data.size(), md.data(),
           &md_len) == nullptr) {
    return {};
  }
  return std::string(reinterpret_cast<const char*>(md.data()), md_len);
}

Result<std::string> CreateToken(const AuthDetails& authD) {
  auto ttl = ParseTimeToLive(common::Jwttimetolive);
  if (!ttl.ok()) return Fail<std::string>(ttl.error);
  const std::string& secret = common::Jwtsecret;
  if (secret.size() < kMinSecretBytes) {
    return Fail<std::string>(std::string("could not sign the token: ") + kShortSecret);
  }
  int64_t exp = 0;
  if (__builtin_add_overflow(NowUnixSeconds(), *ttl.value, &exp)) {
    return Fail<std::string>("JWT_TIME_TO_LIVE is out of range");
  }
  // Members in name order, as a JSON map is written.
  const std::string claims = "{\"auth_uuid\":" + JsonString(authD.AuthUuid) +
                             ",\"authorized\":true,\"exp\":" + std::to_string(exp) +
                             ",\"user_id\":" + std::to_string(authD.UserId) + "}";
  static const std::string kHeader64 = Base64UrlEncode(kHeaderJson);
  std::string text = kHeader64 + "." + Base64UrlEncode(claims);
  const std::string signature = HmacSha256(secret, text);
  if (signature.empty()) return Fail<std::string>("could not sign the token");
  text += '.';
  text += Base64UrlEncode(signature);
  return Ok(std::move(text));
}

namespace {

using QueryPairs = std::vector<std::pair<std::string, std::string>>;

// The token of a request, from its decoded query and its Authorization header (see ExtractToken).
std::string_view TokenOf(const QueryPairs& query, std::string_view authorization) {
  for (const auto& [key, value] : query) {
    if (key != "token") continue;
    if (!value.empty()) return value;
    break;
  }
  const std::size_t space = authorization.find(' ');
  if (space == std::string_view::npos) return {};
  if (authorization.find(' ', space + 1) != std::string_view::npos) return {};
  return authorization.substr(space + 1);
}

// Whether a query string, still encoded, may have the key "token": it has it as it stands, or a key
// with an escape or a '+' that might decode to it. The others need not be decoded.
bool MayNameToken(std::string_view raw) {
  while (!raw.empty()) {
    const std::size_t amp = raw.find('&');
    const std::string_view key = raw.substr(0, std::min(amp, raw.find('=')));
    if (key == "token" || key.find_first_of("%+") != std::string_view::npos) return true;
    raw = amp == std::string_view::npos ? std::string_view{} : raw.substr(amp + 1);
  }
  return false;
}

}  // namespace

std::string ExtractToken(const http::Context& r) {
  return std::string(TokenOf(r.QueryPairs(), r.GetHeader("Authorization")));
}

namespace {

// The time claims of a verified token, truncated to seconds; 0 where a claim is absent or zero.
struct TimeClaims {
  int64_t exp = 0, iat = 0, nbf = 0;
  // Whether they hold at `now`, as the full verification checks them.
  bool HoldAt(int64_t now) const { return (exp == 0 || now <= exp) && (iat == 0 || now >= iat) && (nbf == 0 || now >= nbf); }
};

Result<VerifiedToken> VerifyUncached(std::string_view token, TimeClaims& times) {
  const std::size_t dot1 = token.find('.');
  const std::size_t dot2 = dot1 == std::string_view::npos ? dot1 : token.find('.', dot1 + 1);
  if (dot2 == std::string_view::npos || token.find('.', dot2 + 1) != std::string_view::npos) {
    return Fail<VerifiedToken>("token contains an invalid number of segments");
  }
  const std::string_view header_part = token.substr(0, dot1);
  const std::string_view claims_part = token.substr(dot1 + 1, dot2 - dot1 - 1);
  const std::string_view signature_part = token.substr(dot2 + 1);

  auto header = DecodeJsonSegment(header_part, "header");
  if (!header.ok()) {
    if (StartsWithBearer(token)) {
      return Fail<VerifiedToken>("tokenstring should not contain 'bearer '");
    }
    return Fail<VerifiedToken>(header.error);
  }
  auto claims_result = DecodeJsonSegment(claims_part, "claims");
  if (!claims_result.ok()) return Fail<VerifiedToken>(claims_result.error);
  const json& claims = *claims_result.value;

  // The signing method and its key.
  const auto alg = header.value->find("alg");
  if (alg == header.value->end() || !alg->is_string()) {
    return Fail<VerifiedToken>("signing method (alg) is unspecified.");
  }
  const std::string& alg_name = alg->get_ref<const std::string&>();
  if (!IsKnownAlgorithm(alg_name)) return Fail<VerifiedToken>("signing method (alg) is unavailable.");
  if (alg_name != "HS256") return Fail<VerifiedToken>("unexpected signing method: " + alg_name);
  const std::string& secret = common::Jwtsecret;
  if (secret.size() < kMinSecretBytes) return Fail<VerifiedToken>(kShortSecret);

  // Time claims, against the current second without leeway; zero means "not set".
  const int64_t now = NowUnixSeconds();
  std::string claims_error;
  struct TimeClaim {
    const char* name;
    const char* failure;
    int64_t TimeClaims::*kept;  // where the claim's value is kept for a remembered token
  };
  static constexpr TimeClaim kTimeClaims[] = {{"exp", "Token is expired", &TimeClaims::exp},
                                              {"iat", "Token used before issued", &TimeClaims::iat},
                                              {"nbf", "Token is not valid yet", &TimeClaims::nbf}};
  for (const auto& [name, failure, kept] : kTimeClaims) {
    const auto it = claims.find(name);
    if (it == claims.end()) continue;
    if (!it->is_number()) {
      claims_error = std::string("token claim \"") + name + "\" is not a number";
      continue;
    }
    const int64_t t = TruncatedSeconds(it->get<double>());
    times.*kept = t;
    if (t == 0) continue;
    const bool expired_or_early = name[0] == 'e' ? now > t : now < t;
    if (expired_or_early) claims_error = failure;
  }

  // A bad signature outweighs a claims failure.
  auto signature = Base64UrlDecode(signature_part);
  if (!signature.ok()) return Fail<VerifiedToken>(signature.error);
  const std::string expected = HmacSha256(secret, token.substr(0, dot2));
  if (expected.empty() || signature.value->size() != expected.size() ||
      CRYPTO_memcmp(signature.value->data(), expected.data(), expected.size()) != 0) {
    return Fail<VerifiedToken>("signature is invalid");
  }
  if (!claims_error.empty()) return Fail<VerifiedToken>(claims_error);

  VerifiedToken verified;
  if (const auto it = claims.find("auth_uuid"); it != claims.end() && it->is_string()) {
    verified.auth_uuid = it->get<std::string>();
  }
  const auto user = claims.find("user_id");
  verified.user_id = FormatUserId(user == claims.end() ? nullptr : &*user);
  return Ok(std::move(verified));
}

// Verifying costs an HMAC and two JSON parses, and a client sends the same token with every
// request. So each thread remembers the tokens it verified last (a few dozen, by a hash of the
// text), together with the secret they verified under; for a remembered token only the time
// claims are checked again. Only tokens that verified are remembered, and a remembered one is
// matched on its whole text, compared in constant time. Anything else takes the full path, so
// every failure and its message are the full verification's own.
class VerifiedTokens {
 public:
  const VerifiedToken* Find(std::string_view token, int64_t now) {
    if (secret_ != common::Jwtsecret) return nullptr;
    const Slot& slot = slots_[SlotOf(token)];
    if (!slot.used || slot.token.size() != token.size() ||
        CRYPTO_memcmp(slot.token.data(), token.data(), token.size()) != 0 || !slot.times.HoldAt(now)) {
      return nullptr;
    }
    return &slot.value;
  }

  void Remember(std::string_view token, const TimeClaims& times, const VerifiedToken& value) {
    if (secret_ != common::Jwtsecret) {
      for (Slot& slot : slots_) slot = Slot{};
      secret_ = common::Jwtsecret;
    }
    Slot& slot = slots_[SlotOf(token)];
    slot.used = true;
    slot.token.assign(token);
    slot.times = times;
    slot.value = value;
  }

 private:
  struct Slot {
    bool used = false;
    std::string token;
    TimeClaims times;
    VerifiedToken value;
  };
  static std::size_t SlotOf(std::string_view token) { return std::hash<std::string_view>{}(token) % kSlots; }

  static constexpr std::size_t kSlots = 64;
  std::string secret_;
  std::array<Slot, kSlots> slots_;
};

VerifiedTokens& Remembered() {
  thread_local VerifiedTokens remembered;
  return remembered;
}

}  // namespace

Result<VerifiedToken> VerifyTokenText(std::string_view token) {
  VerifiedTokens& remembered = Remembered();
  const int64_t now = NowUnixSeconds();
  if (const VerifiedToken* known = remembered.Find(token, now)) return Ok(VerifiedToken(*known));
  TimeClaims times;
  auto verified = VerifyUncached(token, times);
  if (verified.ok()) remembered.Remember(token, times, *verified.value);
  return verified;
}

Result<VerifiedToken> VerifyToken(const http::Context& r) { return VerifyTokenText(ExtractToken(r)); }

namespace {

// Why a token was refused goes to the request's log line; the client only hears that it was.
void NoteRefusal(const std::string& reason) { NoteCause("token refused: " + reason); }

Result<AuthDetails> DetailsOf(const http::Context& r) {
  auto verified = VerifyToken(r);
  if (!verified.ok()) return Fail<AuthDetails>(verified.error);
  if (!verified.value->auth_uuid) {
    return Fail<AuthDetails>("token claim \"auth_uuid\" is missing or not a text");
  }
  auto user_id = ParseUint64(verified.value->user_id);
  if (!user_id.ok()) return Fail<AuthDetails>(user_id.error);
  return Ok(AuthDetails{std::move(*verified.value->auth_uuid), *user_id.value});
}

}  // namespace

std::optional<uint64_t> VerifiedAccount(const http::Request& request) {
  // Most requests have no query or none that may name a token: their token is a view of the
  // header, and nothing is decoded or copied.
  const QueryPairs query = MayNameToken(request.raw_query) ? http::ParseQuery(request.raw_query) : QueryPairs{};
  const std::string_view token = TokenOf(query, http::HeaderOf(request, "Authorization"));
  if (token.empty()) return std::nullopt;
  const VerifiedToken* verified = Remembered().Find(token, NowUnixSeconds());
  Result<VerifiedToken> fresh;
  if (verified == nullptr) {
    fresh = VerifyTokenText(token);
    if (!fresh.ok()) return std::nullopt;
    verified = &*fresh.value;
  }
  if (!verified->auth_uuid) return std::nullopt;
  auto user_id = ParseUint64(verified->user_id);
  if (!user_id.ok()) return std::nullopt;
  return *user_id.value;
}

Status TokenValid(const http::Context& r) {
  auto verified = VerifyToken(r);
  if (!verified.ok()) {
    NoteRefusal(verified.error);
    return Fail(verified.error);
  }
  return OkStatus();
}

Result<AuthDetails> ExtractTokenAuth(const http::Context& r) {
  auto details = DetailsOf(r);
  if (!details.ok()) NoteRefusal(details.error);
  return details;
}

Result<int64_t> GetUserIdByJWT(const http::Context& c) {
  auto auth = ExtractTokenAuth(c);
  if (!auth.ok() || auth.value->UserId > static_cast<uint64_t>(INT64_MAX)) {
    return Fail<int64_t>(kNotAuthorized);
  }
  return Ok(static_cast<int64_t>(auth.value->UserId));
}

Result<std::string> signInStruct::SignIn(const AuthDetails& authD) { return CreateToken(authD); }

namespace {
constinit signInStruct g_sign_in;
}  // namespace

sigInInterface& Authorize = g_sign_in;

}  // namespace kb::auth
