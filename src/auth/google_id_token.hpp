#pragma once
// Verification of Google identity tokens (OpenID Connect ID tokens): a JWT signed with RS256 by
// one of the keys Google publishes as a JSON Web Key Set. A token is accepted only when its header
// names "alg" "RS256" and a "kid", the signature verifies against that key, the issuer is
// Google's, the audience is one of the accepted client ids, it has not expired, and it carries a
// subject and a verified e-mail.
//
// The key set is fetched over HTTP when first needed and kept for the max-age of its
// Cache-Control. A token naming a key id the cached set lacks (Google rotates its keys) fetches the
// set again, at most once per verification and at most once every kMinFetchIntervalSeconds over
// all verifications, so that forged tokens cannot make the server hammer Google.
//
// Errors are short causes for the request log; they never contain the token.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "utils/result.hpp"

namespace kb::auth {

// How long a key set without a Cache-Control max-age is kept.
inline constexpr int64_t kDefaultKeySetSeconds = 3600;
// The longest a key set is kept, whatever its max-age says.
inline constexpr int64_t kMaxKeySetSeconds = 86400;
// Two fetches of the key set are at least this far apart.
inline constexpr int64_t kMinFetchIntervalSeconds = 5;
// Clocks differ between Google and this server: a token is still accepted up to this many seconds
// after its "exp" (and one issued up to this many seconds "in the future" is not refused).
inline constexpr int64_t kClockSkewSeconds = 60;

// Connect limit of one key-set fetch, short: a sign-in waits on it. The total limit is
// GOOGLE_CERTS_TIMEOUT_SECONDS (5 s unless set).
inline constexpr long kKeySetConnectTimeoutMs = 2000;

// What a verified token says about the account.
struct GoogleIdentity {
  std::string Subject;  // "sub": the Google account id
  std::string Email;
};

struct GoogleIdTokenOptions {
  std::string certs_url;                // the key set's address
  std::vector<std::string> client_ids;  // accepted audiences; none: every token is refused
  std::function<int64_t()> now;         // Unix seconds; empty: NowUnixSeconds()
};

// One verifier keeps one key-set cache; Verify may run on any number of threads at once.
class GoogleIdTokenVerifier {
 public:
  explicit GoogleIdTokenVerifier(GoogleIdTokenOptions options);
  ~GoogleIdTokenVerifier();
  GoogleIdTokenVerifier(const GoogleIdTokenVerifier&) = delete;
  GoogleIdTokenVerifier& operator=(const GoogleIdTokenVerifier&) = delete;

  Result<GoogleIdentity> Verify(std::string_view token);

 private:
  struct KeySet;
  std::shared_ptr<const KeySet> KeysFor(const std::string& kid);
  int64_t Now() const;

  GoogleIdTokenOptions options_;
  std::mutex fetch_mutex_;  // held for the whole of a fetch, so concurrent misses wait for it
  std::mutex state_mutex_;  // guards the members below
  std::shared_ptr<const KeySet> keys_;
  int64_t keys_expire_at_ = 0;
  std::optional<int64_t> last_fetch_at_;
};

// The client ids of a comma-separated list, blanks around each trimmed, empty entries dropped.
std::vector<std::string> ParseClientIds(std::string_view text);

// The verifier of the Google sign-in, made on first use from GOOGLE_CLIENT_IDS and
// GOOGLE_CERTS_URL (empty: Google's own address) and shared by every request.
GoogleIdTokenVerifier& GoogleSignInVerifier();

}  // namespace kb::auth
