/*
 * Checks a Google ID token and yields its subject and e-mail address. Verify splits the token,
 * finds the signing key by the key id in its header, checks the RS256 signature and only then
 * judges the claims. KeysFor supplies the keys from a cached key set, which it replaces through
 * FetchKeySet when the set is stale or lacks the key. One mutex guards the cache and its times,
 * while another lets a single thread fetch at once. Malformed input comes back as an empty or
 * failed result, which Verify turns into a refusal with its reason.
 */
#include "auth/google_id_token.hpp"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <map>
#include <nlohmann/json.hpp>
#include <utility>

#include "auth/token.hpp"
#include "common/settings.hpp"
#include "services/outgoing/http_client.hpp"

namespace kb::auth {

namespace {

using nlohmann::json;

// Keys shorter than this are not trusted, whatever the key set says.
constexpr int kMinRsaBits = 2048;

struct PkeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;

// An RSA public key from the big-endian bytes of its modulus and exponent, or null.
Pkey RsaPublicKey(const std::string& n, const std::string& e) {
  // A null third argument makes BN_bin2bn allocate the number, so both are owned here and freed
  // below. They must live until OSSL_PARAM_BLD_to_param has run, because the builder refers to
  // them until then.
  BIGNUM* bn_n = BN_bin2bn(reinterpret_cast<const unsigned char*>(n.data()), static_cast<int>(n.size()), nullptr);
  BIGNUM* bn_e = BN_bin2bn(reinterpret_cast<const unsigned char*>(e.data()), static_cast<int>(e.size()), nullptr);
  OSSL_PARAM_BLD* build = OSSL_PARAM_BLD_new();
  OSSL_PARAM* params = nullptr;
  EVP_PKEY_CTX* ctx = nullptr;
  EVP_PKEY* key = nullptr;
  // The chain stops at the first failure and leaves the later pointers null. The OpenSSL free
  // functions below accept null, so one cleanup serves every outcome.
  if (bn_n != nullptr && bn_e != nullptr && build != nullptr &&
      OSSL_PARAM_BLD_push_BN(build, OSSL_PKEY_PARAM_RSA_N, bn_n) == 1 &&
      OSSL_PARAM_BLD_push_BN(build, OSSL_PKEY_PARAM_RSA_E, bn_e) == 1 &&
      (params = OSSL_PARAM_BLD_to_param(build)) != nullptr &&
      (ctx = EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr)) != nullptr && EVP_PKEY_fromdata_init(ctx) == 1) {
    if (EVP_PKEY_fromdata(ctx, &key, EVP_PKEY_PUBLIC_KEY, params) != 1) key = nullptr;
  }
  EVP_PKEY_CTX_free(ctx);
  OSSL_PARAM_free(params);
  OSSL_PARAM_BLD_free(build);
  BN_free(bn_n);
  BN_free(bn_e);
  Pkey out(key);
  // A key that is too short becomes null like a malformed one, so FetchKeySet skips it.
  if (out && EVP_PKEY_get_bits(out.get()) < kMinRsaBits) out.reset();
  return out;
}

// The input is the encoded text that was signed, not its decoded JSON. Only a result of 1 counts
// as valid: EVP_DigestVerify also reports errors with negative values, which a plain truth test
// would accept.
bool VerifyRs256(EVP_PKEY* key, std::string_view input, std::string_view signature) {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  if (ctx == nullptr) return false;
  bool ok = EVP_DigestVerifyInit(ctx, nullptr, EVP_sha256(), nullptr, key) == 1 &&
            EVP_DigestVerify(ctx, reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                             reinterpret_cast<const unsigned char*>(input.data()), input.size()) == 1;
  EVP_MD_CTX_free(ctx);
  return ok;
}

std::string Lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char ch) { return std::tolower(ch); });
  return out;
}

// The result points into the argument's characters, which must outlive it.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

// The max-age directive of a Cache-Control value, clamped to [0, kMaxKeySetSeconds].
std::optional<int64_t> MaxAge(std::string_view cache_control) {
  // This lower-case copy owns the characters that the views below point into. For "public,
  // Max-Age=600" the first pass skips "public" and the second returns 600, or the upper limit if
  // that is smaller.
  const std::string value = Lower(cache_control);
  std::string_view rest = value;
  while (!rest.empty()) {
    size_t comma = rest.find(',');
    std::string_view directive = Trim(rest.substr(0, comma));
    rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
    if (!directive.starts_with("max-age=")) continue;
    std::string_view digits = directive.substr(8);
    int64_t seconds = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), seconds);
    // A number too large for 64 bits is still a readable wish for a long life, so it counts as the
    // maximum. Text such as "60x" or "-5" is passed over instead, and a later max-age may still
    // answer.
    if (ec == std::errc::result_out_of_range) return kMaxKeySetSeconds;
    if (ec != std::errc{} || end != digits.data() + digits.size() || seconds < 0) continue;
    return std::min(seconds, kMaxKeySetSeconds);
  }
  return std::nullopt;
}

std::optional<json> DecodeJsonPart(std::string_view part) {
  auto bytes = Base64UrlDecode(part);
  if (!bytes.ok()) return std::nullopt;
  // With exceptions off, bad JSON gives a discarded value. Requiring an object matters to the
  // callers, since value() throws on other JSON types.
  json value = json::parse(*bytes.value, nullptr, false);
  if (value.is_discarded() || !value.is_object()) return std::nullopt;
  return value;
}

Result<GoogleIdentity> Refused(const char* why) {
  return Fail<GoogleIdentity>(std::string("Google token refused: ") + why);
}

bool IsNonEmptyText(const json& object, const char* key) {
  auto it = object.find(key);
  return it != object.end() && it->is_string() && !it->get_ref<const std::string&>().empty();
}

using KeysById = std::map<std::string, Pkey, std::less<>>;

struct FetchedKeys {
  KeysById keys;
  int64_t max_age = kDefaultKeySetSeconds;
};

// The RS256 signing keys of a JSON Web Key Set; keys of other types or uses, and malformed ones,
// are skipped.
Result<FetchedKeys> FetchKeySet(const std::string& url) {
  services::outgoing::Request request;
  request.url = url;
  request.headers = {{"Accept", "application/json"}};
  request.connect_timeout_ms = kKeySetConnectTimeoutMs;
  request.total_timeout_ms = common::kGoogleCertsTimeLimit.Milliseconds();
  auto outcome = services::outgoing::Send(request);
  if (!outcome.result.ok()) return Fail<FetchedKeys>("Google key set not fetched: " + outcome.result.error);
  const auto& response = *outcome.result.value;
  if (response.status != 200) {
    return Fail<FetchedKeys>("Google key set not fetched: HTTP " + std::to_string(response.status));
  }
  json body = json::parse(response.body, nullptr, false);
  if (body.is_discarded() || !body.is_object() || !body.contains("keys") || !body["keys"].is_array()) {
    return Fail<FetchedKeys>("Google key set is not a JSON Web Key Set");
  }
  FetchedKeys fetched;
  for (const json& jwk : body["keys"]) {
    // A missing "kty" reads as JSON null, which differs from "RSA", so the entry is skipped
    // without an exception.
    if (!jwk.is_object() || jwk.value("kty", json()) != "RSA" || !IsNonEmptyText(jwk, "kid") ||
        !IsNonEmptyText(jwk, "n") || !IsNonEmptyText(jwk, "e")) {
      continue;
    }
    // "use" and "alg" are optional in a key set: their absence is accepted, and only a different
    // value rules the key out.
    if (jwk.contains("use") && jwk["use"] != "sig") continue;
    if (jwk.contains("alg") && jwk["alg"] != "RS256") continue;
    auto n = Base64UrlDecode(jwk["n"].get<std::string>());
    auto e = Base64UrlDecode(jwk["e"].get<std::string>());
    if (!n.ok() || !e.ok()) continue;
    Pkey key = RsaPublicKey(*n.value, *e.value);
    // If a key id occurs twice, the first usable key stays, because emplace does not overwrite.
    if (key) fetched.keys.emplace(jwk["kid"].get<std::string>(), std::move(key));
  }
  // An empty result is a failure, so that KeysFor keeps its earlier keys instead of replacing them
  // with none.
  if (fetched.keys.empty()) return Fail<FetchedKeys>("Google key set holds no usable RS256 key");
  fetched.max_age = MaxAge(response.Header("cache-control")).value_or(kDefaultKeySetSeconds);
  return Ok(std::move(fetched));
}

}  // namespace

// Held by shared_ptr, so a Verify still using one set keeps its keys alive while another thread
// installs the next.
struct GoogleIdTokenVerifier::KeySet {
  KeysById keys;
};

GoogleIdTokenVerifier::GoogleIdTokenVerifier(GoogleIdTokenOptions options) : options_(std::move(options)) {}
GoogleIdTokenVerifier::~GoogleIdTokenVerifier() = default;

int64_t GoogleIdTokenVerifier::Now() const { return options_.now ? options_.now() : NowUnixSeconds(); }

// The cached set when it is fresh and has the key; otherwise one fetch, unless a fetch was already
// made (or tried) within kMinFetchIntervalSeconds, in which case the set at hand answers, stale
// or not. A fetch that fails keeps the set at hand.
std::shared_ptr<const GoogleIdTokenVerifier::KeySet> GoogleIdTokenVerifier::KeysFor(const std::string& kid) {
  // Reads the cache fields, so state_mutex_ must be held at each call.
  auto usable = [&](int64_t now) { return keys_ && now < keys_expire_at_ && keys_->keys.count(kid) > 0; };
  {
    std::lock_guard state(state_mutex_);
    if (usable(Now())) return keys_;
  }
  std::lock_guard fetching(fetch_mutex_);  // a fetch in flight may bring the key: wait for it
  {
    // Checked again because another thread may have finished a fetch during the wait for
    // fetch_mutex_.
    std::lock_guard state(state_mutex_);
    const int64_t now = Now();
    if (usable(now)) return keys_;
    if (last_fetch_at_ && now - *last_fetch_at_ < kMinFetchIntervalSeconds) return keys_;
    // Set before the fetch, so a failed attempt also starts the interval. state_mutex_ is then
    // released for the request, and threads whose key is cached go on without waiting.
    last_fetch_at_ = now;
  }
  auto fetched = FetchKeySet(options_.certs_url);
  std::lock_guard state(state_mutex_);
  if (!fetched.ok()) {
    NoteCause(fetched.error);
    // Null when no fetch has succeeded yet; Verify answers that with "no key set".
    return keys_;
  }
  auto set = std::make_shared<KeySet>();
  set->keys = std::move(fetched.value->keys);
  keys_ = std::move(set);
  // The clock is read again, so the lifetime counts from the arrival of the keys and not from the
  // start of the fetch.
  keys_expire_at_ = Now() + fetched.value->max_age;
  return keys_;
}

Result<GoogleIdentity> GoogleIdTokenVerifier::Verify(std::string_view token) {
  if (options_.client_ids.empty()) return Refused("no client id is accepted (GOOGLE_CLIENT_IDS is empty)");

  // Exactly two dots are required. In "aaa.bbb.cc" they are at 3 and 7: the header is characters 0
  // to 2, the claims 4 to 6, the signature starts at 8, and the signed text is "aaa.bbb".
  const size_t first = token.find('.');
  const size_t second = first == std::string_view::npos ? first : token.find('.', first + 1);
  if (second == std::string_view::npos || token.find('.', second + 1) != std::string_view::npos) {
    return Refused("not a JWT");
  }
  auto header = DecodeJsonPart(token.substr(0, first));
  auto claims = DecodeJsonPart(token.substr(first + 1, second - first - 1));
  auto signature = Base64UrlDecode(token.substr(second + 1));
  if (!header || !claims || !signature.ok() || signature.value->empty()) {
    return Refused("not a JWT");
  }
  // Fixed here, so the token cannot choose how it is verified. This and the key id check come
  // before KeysFor, which may wait for the network.
  if (header->value("alg", json()) != "RS256") return Refused("alg is not RS256");
  if (!IsNonEmptyText(*header, "kid")) return Refused("no key id");

  const std::string kid = (*header)["kid"].get<std::string>();
  auto keys = KeysFor(kid);
  if (!keys) return Refused("no key set");
  auto key = keys->keys.find(kid);
  if (key == keys->keys.end()) return Refused("unknown key id");
  if (!VerifyRs256(key->second.get(), token.substr(0, second), *signature.value)) {
    return Refused("invalid signature");
  }

  // From here the claims are covered by a valid signature. An absent claim reads as JSON null.
  const json& c = *claims;
  const json iss = c.value("iss", json());
  if (iss != "accounts.google.com" && iss != "https://accounts.google.com") {
    return Refused("issuer is not Google");
  }
  const json aud = c.value("aud", json());
  // The audience must be one string equal to an accepted id; an array is refused even if it
  // contains one.
  if (!aud.is_string() || std::find(options_.client_ids.begin(), options_.client_ids.end(),
                                    aud.get<std::string>()) == options_.client_ids.end()) {
    return Refused("audience is no accepted client id");
  }
  const int64_t now = Now();
  const json exp = c.value("exp", json());
  // Compared as doubles because JSON numbers may have fractions. With a skew of 60, an exp of 1000
  // passes at 1059 and is refused at 1060; a missing exp is refused too.
  if (!exp.is_number() || !(exp.get<double>() + static_cast<double>(kClockSkewSeconds) > static_cast<double>(now))) {
    return Refused("expired");
  }
  const json iat = c.value("iat", json());
  if (iat.is_number() && iat.get<double>() > static_cast<double>(now + kClockSkewSeconds)) {
    return Refused("issued in the future");
  }
  if (!IsNonEmptyText(c, "sub")) return Refused("no subject");
  const json verified = c.value("email_verified", json());
  // Both the boolean and its text form are accepted; an absent claim matches neither.
  if (verified != true && verified != "true") return Refused("e-mail not verified");
  if (!IsNonEmptyText(c, "email")) return Refused("no e-mail");

  return Ok(GoogleIdentity{c["sub"].get<std::string>(), c["email"].get<std::string>()});
}

// Blank entries are dropped, so " a, ,b" gives "a" and "b". Empty text gives no ids, and Verify
// then refuses every token.
std::vector<std::string> ParseClientIds(std::string_view text) {
  std::vector<std::string> ids;
  while (true) {
    size_t comma = text.find(',');
    std::string_view id = Trim(text.substr(0, comma));
    if (!id.empty()) ids.emplace_back(id);
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  return ids;
}

GoogleIdTokenVerifier& GoogleSignInVerifier() {
  // Built on the first call, once even with concurrent callers, so the settings must be loaded
  // before then and later changes have no effect. Sharing it also shares the key cache.
  static GoogleIdTokenVerifier verifier(GoogleIdTokenOptions{
      common::OrDefault(common::GoogleCertsUrl, common::kDefaultGoogleCertsUrl),
      ParseClientIds(common::GoogleClientIds),
      {},
  });
  return verifier;
}

}  // namespace kb::auth
