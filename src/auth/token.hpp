#pragma once
// Bearer tokens: compact JSON Web Tokens signed with HMAC-SHA256 under JWT_SECRET, expiring
// JWT_TIME_TO_LIVE seconds after issue. A token names a login session (auth_uuid) and an
// account (user_id); whether the session still exists is checked elsewhere.
//
// Every function here is a pure function of its arguments, the settings and the clock, and may
// run on any number of threads at once.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "http/context.hpp"
#include "utils/result.hpp"

namespace kb::auth {

// What a token carries, as the system handles it.
struct AuthDetails {
  std::string AuthUuid;  // the session's identifier (a login-session row's auth_uuid)
  uint64_t UserId = 0;   // the account's id
};

// JWT_SECRET must have at least this many bytes, or no token is issued or accepted.
inline constexpr std::size_t kMinSecretBytes = 32;

// Signs {"auth_uuid":...,"authorized":true,"exp":now+JWT_TIME_TO_LIVE,"user_id":...} under the
// header {"alg":"HS256","typ":"JWT"}. Fails when JWT_TIME_TO_LIVE is not a decimal integer
// (for example `strconv.Atoi: parsing "1h": invalid syntax`) or JWT_SECRET is too short.
Result<std::string> CreateToken(const AuthDetails& authD);

// The token of a request: the first value of the query parameter "token" when it is not empty;
// otherwise the "Authorization" header split at every single space, when that gives exactly two
// pieces, is the second piece (any first word is accepted); otherwise empty.
std::string ExtractToken(const http::Context& r);

// The account a request's token (as ExtractToken finds it) names, when the token verifies and names
// a session and an account as ExtractTokenAuth takes them; nothing otherwise. Notes no cause. Cheap
// for a token this thread has verified before: the connection calls it for every request it hands
// to a worker, to queue the request with its account's (http/worker_pool.hpp).
std::optional<uint64_t> VerifiedAccount(const http::Request& request);

// What verification keeps of a verified token's claims.
struct VerifiedToken {
  std::optional<std::string> auth_uuid;  // the "auth_uuid" claim when it is a JSON text
  std::string user_id;  // the "user_id" claim written as "%.f" writes it (not yet parsed)
};

// Verifies a token text: three dot-separated base64url parts holding a JSON header and JSON
// claims, "alg" exactly "HS256", a valid signature, and the time claims "exp" (not before now),
// "iat" and "nbf" (not after now), each checked when present and not zero, without leeway.
Result<VerifiedToken> VerifyTokenText(std::string_view token);
// VerifyTokenText of ExtractToken(r).
Result<VerifiedToken> VerifyToken(const http::Context& r);

// No error when the request's token verifies; else the verification error, which is also noted as
// the request's cause (as for ExtractTokenAuth).
Status TokenValid(const http::Context& r);

// The verified token's session and account: "auth_uuid" must be a JSON text and "user_id" a
// number that "%.f" writes as an unsigned 64-bit decimal.
Result<AuthDetails> ExtractTokenAuth(const http::Context& r);

// The caller's account id. Any failure gives "You are not authorized to access this resource."
// (an id above the signed 64-bit range counts as a failure).
Result<int64_t> GetUserIdByJWT(const http::Context& c);

// The token issuer as the handlers reach it.
struct sigInInterface {
  virtual Result<std::string> SignIn(const AuthDetails& authD) = 0;
  virtual ~sigInInterface() = default;
};

// Issues tokens with CreateToken; its errors pass unchanged.
struct signInStruct final : sigInInterface {
  Result<std::string> SignIn(const AuthDetails& authD) override;
};

// The issuer used by sign-in, Google sign-in and refresh; never replaced.
extern sigInInterface& Authorize;

// The current Unix time in whole seconds, as token issue and verification see it.
int64_t NowUnixSeconds();
// Replaces the clock (tests only, before any concurrent use); an empty function restores the
// system clock.
void SetClockForTesting(std::function<int64_t()> unix_seconds);

// Building blocks, exposed for tests and tools.

// JWT_TIME_TO_LIVE as a signed decimal integer: an optional '+' or '-', then digits only.
Result<int64_t> ParseTimeToLive(std::string_view text);
// base64url without padding.
std::string Base64UrlEncode(std::string_view bytes);
// base64url; '=' padding is optional, any other character outside A-Z a-z 0-9 - _ is refused.
Result<std::string> Base64UrlDecode(std::string_view text);
// The 32-byte HMAC-SHA256 of data under key.
std::string HmacSha256(std::string_view key, std::string_view data);

}  // namespace kb::auth
