#pragma once
// The Google Cloud Storage client: a service account's signing identity and the access tokens it
// earns. An access token is obtained the service-account way: a JWT assertion signed with the
// account's RSA key (RS256) is traded at the token address for an OAuth 2.0 access token, which is
// cached until a minute before it expires and shared by every request.
#include <openssl/types.h>

#include <cstdint>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "utils/result.hpp"

namespace kb::services::upload {

inline constexpr const char* kGcsScope = "https://www.googleapis.com/auth/devstorage.read_write";
inline constexpr int64_t kAssertionLifetimeSeconds = 3600;
// A cached token is replaced this long before the token address said it expires.
inline constexpr int64_t kTokenRefreshMarginSeconds = 60;

// The signing identity of a service account, as its credentials file gives it.
struct ServiceAccount {
  std::string client_email;
  std::string private_key_id;     // "" when the file names none
  std::shared_ptr<EVP_PKEY> key;  // always an RSA key
};

// Reads a credentials file's JSON text: "client_email" and "private_key" (a PEM private key, which
// must be RSA) are required, "private_key_id" is optional. The errors ("no client_email", "private_key
// is not an RSA key", ...) never quote the key.
Result<ServiceAccount> ParseServiceAccount(std::string_view json_text);

// The signed assertion "<header>.<claims>.<signature>" (base64url) for the token request: issuer
// the account's e-mail, the storage scope, audience `audience`, issued at `now`, expiring an hour
// later.
Result<std::string> SignedAssertion(const ServiceAccount& account, std::string_view audience, int64_t now);

class AccessTokenSource {
 public:
  AccessTokenSource(ServiceAccount account, std::string token_url);

  // A token that is valid for at least another minute: the cached one, or a new one fetched from
  // the token address. One fetch runs at a time, outside the lock; the uploads that ask while it
  // runs wait for it and share its outcome, the token or the failure (a token address that never
  // answers fails them all together when the fetch's time limit passes, rather than one after the
  // other). The error says why no token could be had and never holds the assertion or a token.
  Result<std::string> Token();
  // Drops the cached token, for when the store refused it.
  void Forget();

 private:
  // A fetched token and until when it may be used (0: use it once, do not cache it).
  struct Fetched {
    std::string token;
    int64_t refresh_at = 0;
  };
  Result<Fetched> Fetch(int64_t now) const;

  const ServiceAccount account_;
  const std::string token_url_;
  std::mutex mutex_;
  std::string token_;       // guarded by mutex_
  int64_t refresh_at_ = 0;  // Unix seconds; guarded by mutex_
  // The outcome of the fetch in flight, while one runs; guarded by mutex_.
  std::optional<std::shared_future<Result<std::string>>> in_flight_;
};

struct GoogleStorageClient {
  GoogleStorageClient(ServiceAccount account, std::string token_url, std::string upload_url)
      : tokens(std::move(account), std::move(token_url)), upload_url(std::move(upload_url)) {}

  AccessTokenSource tokens;
  const std::string upload_url;  // the media upload base, ".../upload/storage/v1"
};

// The shared client: made by controller::InitializeGoogleStorage at start-up, before the routes
// serve, when GCS_WHERE_FILE_STORED is "gcs"; only read afterwards. Null when not made.
inline std::unique_ptr<GoogleStorageClient> GlobalConnectGStorage;

}  // namespace kb::services::upload
