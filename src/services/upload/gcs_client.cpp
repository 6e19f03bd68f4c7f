/*
 * Reads a service account's credentials and trades assertions signed with its key for access
 * tokens. Token() answers from the cache, joins a fetch already under way, or becomes the one
 * caller that runs Fetch(), which signs with SignedAssertion() and posts the result to the token
 * address. The cached token, its refresh time and the running fetch's future share one mutex,
 * which is released before any network call or wait.
 */
#include "services/upload/gcs_client.hpp"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <exception>

#include "auth/token.hpp"
#include "common/settings.hpp"
#include "services/outgoing/http_client.hpp"

namespace kb::services::upload {

namespace {

// Google's tokens live an hour; a longer lifetime in an answer is not believed.
constexpr int64_t kMaxTokenLifetimeSeconds = 24 * 3600;

// A missing key and a value that is not a string both give "", so callers need only one emptiness
// check.
std::string JsonText(const nlohmann::json& object, const char* key) {
  auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

Result<ServiceAccount> ParseServiceAccount(std::string_view json_text) {
  // With exceptions turned off, malformed text comes back as a discarded value, which the next
  // line tests.
  auto parsed = nlohmann::json::parse(json_text, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object()) {
    return Fail<ServiceAccount>("not a JSON object");
  }
  ServiceAccount account;
  account.client_email = JsonText(parsed, "client_email");
  account.private_key_id = JsonText(parsed, "private_key_id");
  const std::string pem = JsonText(parsed, "private_key");
  if (account.client_email.empty()) return Fail<ServiceAccount>("no client_email");
  if (pem.empty()) return Fail<ServiceAccount>("no private_key");

  // The BIO reads pem in place without copying it, so pem is declared first and outlives it.
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), &BIO_free);
  // No pass phrase: without this callback OpenSSL would ask for one on the terminal.
  pem_password_cb* no_pass_phrase = [](char*, int, int, void*) { return 0; };
  EVP_PKEY* key = bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, no_pass_phrase, nullptr) : nullptr;
  if (key == nullptr) {
    // OpenSSL queues errors per thread; left there, this one could be taken for the failure of a
    // later call.
    ERR_clear_error();
    return Fail<ServiceAccount>("private_key is no PEM private key");
  }
  // The account owns the key before its type is checked, so the early return below frees it too.
  account.key.reset(key, &EVP_PKEY_free);
  if (EVP_PKEY_get_base_id(key) != EVP_PKEY_RSA) {
    return Fail<ServiceAccount>("private_key is not an RSA key");
  }
  return Ok(std::move(account));
}

Result<std::string> SignedAssertion(const ServiceAccount& account, std::string_view audience, int64_t now) {
  nlohmann::json header = {{"alg", "RS256"}, {"typ", "JWT"}};
  if (!account.private_key_id.empty()) header["kid"] = account.private_key_id;
  const nlohmann::json claims = {{"iss", account.client_email},
                                 {"scope", kGcsScope},
                                 {"aud", audience},
                                 {"iat", now},
                                 {"exp", now + kAssertionLifetimeSeconds}};
  std::string input = auth::Base64UrlEncode(header.dump()) + "." + auth::Base64UrlEncode(claims.dump());

  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  size_t length = 0;
  std::string signature;
  // The call with a null buffer only asks how large a signature can get. The second call writes it
  // and sets length to the size really used, hence the second resize.
  bool signed_ok = ctx && EVP_DigestSignInit(ctx.get(), nullptr, EVP_sha256(), nullptr, account.key.get()) == 1 &&
                   EVP_DigestSign(ctx.get(), nullptr, &length,
                                  reinterpret_cast<const unsigned char*>(input.data()), input.size()) == 1;
  if (signed_ok) {
    signature.resize(length);
    signed_ok = EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(signature.data()), &length,
                               reinterpret_cast<const unsigned char*>(input.data()), input.size()) == 1;
    signature.resize(length);
  }
  if (!signed_ok) {
    ERR_clear_error();
    return Fail<std::string>("cannot sign the token request");
  }
  // The signature covers exactly the bytes of input, so the same string must go out; dumping the
  // JSON again is no substitute.
  return Ok(input + "." + auth::Base64UrlEncode(signature));
}

AccessTokenSource::AccessTokenSource(ServiceAccount account, std::string token_url)
    : account_(std::move(account)), token_url_(std::move(token_url)) {}

Result<std::string> AccessTokenSource::Token() {
  std::promise<Result<std::string>> outcome;
  int64_t now = 0;
  {
    std::unique_lock lock(mutex_);
    now = auth::NowUnixSeconds();
    if (!token_.empty() && now < refresh_at_) return Ok(std::string(token_));
    if (in_flight_) {
      // The future is copied under the lock because the fetching caller resets in_flight_. The
      // lock must go before get(): that caller needs the mutex to finish, so waiting with it held
      // would deadlock.
      std::shared_future<Result<std::string>> shared = *in_flight_;
      lock.unlock();
      return shared.get();
    }
    // Set under the same lock that found no fetch running, so two callers cannot both start one.
    in_flight_ = outcome.get_future().share();
  }
  // The outcome is always given, so that the waiters never wait on a fetch that ended by throwing.
  Result<Fetched> fetched;
  try {
    fetched = Fetch(now);
  } catch (const std::exception& e) {
    fetched = Fail<Fetched>(std::string("cannot fetch access token: ") + e.what());
  }
  Result<std::string> token =
      fetched.ok() ? Ok(std::move(fetched.value->token)) : Fail<std::string>(std::move(fetched.error));
  {
    std::lock_guard lock(mutex_);
    if (fetched.ok() && fetched.value->refresh_at > 0) {
      token_ = *token.value;
      refresh_at_ = fetched.value->refresh_at;
    }
    // Cleared in the same locked step that stores the token, so a later caller finds the cached
    // token rather than starting a second fetch. After a failure, the next caller tries afresh.
    in_flight_.reset();
  }
  outcome.set_value(token);
  return token;
}

void AccessTokenSource::Forget() {
  std::lock_guard lock(mutex_);
  // An empty token_ makes Token() miss the cache. A fetch already running is not stopped, and its
  // token is still cached when it ends.
  token_.clear();
  refresh_at_ = 0;
}

// Touches no member guarded by mutex_, which is why Token() may call it without the lock.
Result<AccessTokenSource::Fetched> AccessTokenSource::Fetch(int64_t now) const {
  auto assertion = SignedAssertion(account_, token_url_, now);
  if (!assertion.ok()) return Fail<Fetched>(std::move(assertion.error));

  outgoing::Request request;
  request.method = "POST";
  request.url = token_url_;
  request.headers = {{"Content-Type", "application/x-www-form-urlencoded"}, {"Accept", "application/json"}};
  request.body = "grant_type=" + outgoing::PercentEncode("urn:ietf:params:oauth:grant-type:jwt-bearer") +
                 "&assertion=" + outgoing::PercentEncode(*assertion.value);
  request.total_timeout_ms = common::kGcsTokenTimeLimit.Milliseconds();
  auto outcome = outgoing::Send(request);
  if (!outcome.result.ok()) return Fail<Fetched>("cannot fetch access token: " + outcome.result.error);
  const auto& response = *outcome.result.value;
  // Parsed before the status is checked because both outcomes read it; a body that is not JSON
  // merely fails the is_object() tests.
  auto body = nlohmann::json::parse(response.body, nullptr, false);
  if (response.status != 200) {
    std::string text = "cannot fetch access token: token address answered HTTP " + std::to_string(response.status);
    // Google names the reason in "error" (for example "invalid_grant"); it holds no secret.
    if (body.is_object()) {
      const std::string reason = JsonText(body, "error");
      if (!reason.empty() && reason.size() <= 64) text += " (" + reason + ")";
    }
    return Fail<Fetched>(std::move(text));
  }
  Fetched fetched;
  fetched.token = body.is_object() ? JsonText(body, "access_token") : std::string();
  if (fetched.token.empty()) return Fail<Fetched>("cannot fetch access token: the answer holds no access_token");
  // Read as a double and bounded before it becomes an integer, so that no answer can overflow it.
  double lifetime = 0;
  if (auto it = body.find("expires_in"); it != body.end() && it->is_number()) lifetime = it->get<double>();
  // A missing, non-numeric or negative lifetime counts as 0. For example, 3600 gives a refresh at
  // now + 3540, 1e300 is cut to 86400 first, and 60 does not exceed the margin, so refresh_at
  // stays 0.
  const int64_t expires_in = lifetime > 0 ? static_cast<int64_t>(std::min(lifetime, double(kMaxTokenLifetimeSeconds))) : 0;
  // A token that lives no longer than the margin is used once and not cached.
  if (expires_in > kTokenRefreshMarginSeconds) fetched.refresh_at = now + expires_in - kTokenRefreshMarginSeconds;
  return Ok(std::move(fetched));
}

}  // namespace kb::services::upload
