// The Google identity-token verifier against a local key-set server serving the shared test key:
// what it accepts, every kind of token it refuses, and how often it fetches the key set (cached
// for its max-age, fetched again once for an unknown key id, never more than once every few
// seconds, once for many concurrent first uses).
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "auth/google_id_token.hpp"
#include "auth/token.hpp"
#include "http_stub.hpp"
#include "test_rsa.hpp"

using kb::auth::GoogleIdTokenOptions;
using kb::auth::GoogleIdTokenVerifier;
using kbtest::TestRsaKey;
using njson = nlohmann::json;

namespace {

constexpr int64_t kStart = 1'800'000'000;
constexpr const char* kGoogleCacheControl = "public, max-age=600, must-revalidate, no-transform";

class GoogleIdToken : public ::testing::Test {
 protected:
  GoogleIdToken()
      : stub_([this](const kbtest::StubRequest&) {
          std::lock_guard lock(mutex_);
          kbtest::StubResponse r;
          r.status = status_;
          r.body = njson{{"keys", keys_}}.dump();
          if (!cache_control_.empty()) r.headers.emplace_back("Cache-Control", cache_control_);
          return r;
        }) {}

  // A verifier with its own cache, on the test clock.
  std::unique_ptr<GoogleIdTokenVerifier> Verifier(std::vector<std::string> client_ids = {"web-client", "android-client"}) {
    return std::make_unique<GoogleIdTokenVerifier>(
        GoogleIdTokenOptions{stub_.Url("/oauth2/v3/certs"), std::move(client_ids), [this] { return now_.load(); }});
  }
  njson Claims() const {
    return {{"iss", "https://accounts.google.com"}, {"azp", "web-client"},       {"aud", "android-client"},
            {"sub", "110248495921238986420"},       {"email", "budi@gmail.com"}, {"email_verified", true},
            {"iat", now_.load()},                   {"exp", now_.load() + 3600}};
  }
  static njson Header(const std::string& kid = "key-1") { return {{"alg", "RS256"}, {"kid", kid}, {"typ", "JWT"}}; }
  static std::string Token(const njson& claims, const std::string& kid = "key-1") {
    return TestRsaKey::Shared().Jwt(Header(kid), claims);
  }
  size_t Fetches() { return stub_.Requests().size(); }
  // The token with other claims under the original signature.
  std::string Tampered(const std::string& token) const {
    njson c = Claims();
    c["sub"] = "999";
    return token.substr(0, token.find('.')) + "." + kb::auth::Base64UrlEncode(c.dump()) + token.substr(token.rfind('.'));
  }
  // What the key-set server answers from now on.
  void Serve(int status, std::vector<njson> keys, std::string cache_control) {
    std::lock_guard lock(mutex_);
    status_ = status;
    keys_ = std::move(keys);
    cache_control_ = std::move(cache_control);
  }

  std::mutex mutex_;  // guards the answer below, read on the stub's threads
  std::vector<njson> keys_ = {TestRsaKey::Shared().Jwk("key-1")};
  std::string cache_control_ = kGoogleCacheControl;
  int status_ = 200;
  std::atomic<int64_t> now_{kStart};
  kbtest::HttpStub stub_;
};

TEST_F(GoogleIdToken, AcceptsGoogleTokensAndGivesSubjectAndEmail) {
  struct Case {
    const char* name;
    std::function<void(njson&)> change;
  };
  const std::vector<Case> cases = {
      {"as Google issues it", [](njson&) {}},
      {"issuer without scheme", [](njson& c) { c["iss"] = "accounts.google.com"; }},
      {"the other client id", [](njson& c) { c["aud"] = "web-client"; }},
      {"email_verified as text", [](njson& c) { c["email_verified"] = "true"; }},
      {"expired within the clock skew", [this](njson& c) { c["exp"] = now_.load() - 30; }},
  };
  auto verifier = Verifier();
  for (const auto& c : cases) {
    njson claims = Claims();
    c.change(claims);
    auto identity = verifier->Verify(Token(claims));
    ASSERT_TRUE(identity.ok()) << c.name << ": " << identity.error;
    EXPECT_EQ(identity.value->Subject, "110248495921238986420") << c.name;
    EXPECT_EQ(identity.value->Email, "budi@gmail.com") << c.name;
  }
}

TEST_F(GoogleIdToken, RefusesEveryOtherToken) {
  const TestRsaKey other = TestRsaKey::Generate();
  const auto raw_jwt = [](const njson& header, const njson& claims, const std::string& signature) {
    return kb::auth::Base64UrlEncode(header.dump()) + "." + kb::auth::Base64UrlEncode(claims.dump()) + "." +
           kb::auth::Base64UrlEncode(signature);
  };
  const auto with = [this](const char* key, njson value) {
    njson c = Claims();
    if (value.is_discarded()) {
      c.erase(key);
    } else {
      c[key] = std::move(value);
    }
    return Token(c);
  };
  const njson removed = njson(njson::value_t::discarded);
  const std::string input = kb::auth::Base64UrlEncode(njson{{"alg", "HS256"}, {"kid", "key-1"}}.dump()) + "." +
                            kb::auth::Base64UrlEncode(Claims().dump());
  const std::string good = Token(Claims());

  struct Case {
    const char* name;
    std::string token;
    const char* cause;
  };
  const std::vector<Case> cases = {
      {"expired", with("exp", now_.load() - 61), "expired"},
      {"no expiry", with("exp", removed), "expired"},
      {"signed by another key", other.Jwt(Header(), Claims()), "invalid signature"},
      {"claims changed after signing", Tampered(good), "invalid signature"},
      {"other audience", with("aud", "someone-else"), "audience"},
      {"audience as a list", with("aud", njson::array({"web-client"})), "audience"},
      {"wrong issuer", with("iss", "https://accounts.example.com"), "issuer"},
      {"alg none", raw_jwt({{"alg", "none"}, {"kid", "key-1"}}, Claims(), ""), "not a JWT"},
      {"alg none with a signature", raw_jwt({{"alg", "none"}, {"kid", "key-1"}}, Claims(), "x"), "alg"},
      {"alg HS256 keyed with the public key",
       input + "." + kb::auth::Base64UrlEncode(kb::auth::HmacSha256(TestRsaKey::Shared().public_pem, input)), "alg"},
      {"alg in lower case", TestRsaKey::Shared().Jwt({{"alg", "rs256"}, {"kid", "key-1"}}, Claims()), "alg"},
      {"no key id", TestRsaKey::Shared().Jwt({{"alg", "RS256"}}, Claims()), "no key id"},
      {"unknown key id", Token(Claims(), "key-9"), "unknown key id"},
      {"e-mail not verified", with("email_verified", false), "not verified"},
      {"e-mail verified as other text", with("email_verified", "yes"), "not verified"},
      {"e-mail verified missing", with("email_verified", removed), "not verified"},
      {"no e-mail", with("email", removed), "no e-mail"},
      {"empty e-mail", with("email", ""), "no e-mail"},
      {"empty subject", with("sub", ""), "no subject"},
      {"issued in the future", with("iat", now_.load() + 3600), "future"},
      {"empty text", "", "not a JWT"},
      {"one part", "abc", "not a JWT"},
      {"four parts", good + ".x", "not a JWT"},
      {"no base64url", "!!.??.**", "not a JWT"},
      {"header not JSON", kb::auth::Base64UrlEncode("{alg") + good.substr(good.find('.')), "not a JWT"},
      {"header a JSON list", kb::auth::Base64UrlEncode("[1]") + good.substr(good.find('.')), "not a JWT"},
  };
  auto verifier = Verifier();
  ASSERT_TRUE(verifier->Verify(good).ok());
  now_ += kb::auth::kMinFetchIntervalSeconds;
  for (const auto& c : cases) {
    auto identity = verifier->Verify(c.token);
    ASSERT_FALSE(identity.ok()) << c.name;
    EXPECT_NE(identity.error.find(c.cause), std::string::npos) << c.name << ": " << identity.error;
  }
  // The unknown key id fetched the set once more, and nothing else did.
  EXPECT_EQ(Fetches(), 2u);
}

TEST_F(GoogleIdToken, NoClientIdRefusesEveryTokenWithoutFetching) {
  for (const char* setting : {"", " ", " , ,"}) {
    auto verifier = Verifier(kb::auth::ParseClientIds(setting));
    auto identity = verifier->Verify(Token(Claims()));
    EXPECT_FALSE(identity.ok()) << '"' << setting << '"';
  }
  EXPECT_EQ(Fetches(), 0u);
}

TEST(GoogleClientIds, ListIsSplitAtCommasAndTrimmed) {
  using V = std::vector<std::string>;
  EXPECT_EQ(kb::auth::ParseClientIds(" web.apps , android.apps,,\tios.apps "), (V{"web.apps", "android.apps", "ios.apps"}));
  EXPECT_EQ(kb::auth::ParseClientIds("only"), (V{"only"}));
  EXPECT_EQ(kb::auth::ParseClientIds(""), V{});
}

TEST_F(GoogleIdToken, KeySetIsFetchedOnceWhileFresh) {
  auto verifier = Verifier();
  ASSERT_TRUE(verifier->Verify(Token(Claims())).ok());
  now_ += 599;
  ASSERT_TRUE(verifier->Verify(Token(Claims())).ok());
  EXPECT_EQ(Fetches(), 1u);
  auto request = stub_.Requests().front();
  EXPECT_EQ(request.method, "GET");
  EXPECT_EQ(request.target, "/oauth2/v3/certs");
}

TEST_F(GoogleIdToken, KeySetIsKeptForItsMaxAge) {
  struct Case {
    std::string cache_control;
    int64_t kept;
  };
  for (const Case& c : std::vector<Case>{{"public, max-age=600, must-revalidate", 600},
                                         {"Max-Age=120", 120},
                                         {"", kb::auth::kDefaultKeySetSeconds},
                                         {"no-transform", kb::auth::kDefaultKeySetSeconds},
                                         {"max-age=99999999999999999999", kb::auth::kMaxKeySetSeconds}}) {
    Serve(200, {TestRsaKey::Shared().Jwk("key-1")}, c.cache_control);
    stub_.ClearRequests();
    now_ = kStart;
    auto verifier = Verifier();
    ASSERT_TRUE(verifier->Verify(Token(Claims())).ok()) << c.cache_control;
    now_ += c.kept - 1;
    ASSERT_TRUE(verifier->Verify(Token(Claims())).ok()) << c.cache_control;
    EXPECT_EQ(Fetches(), 1u) << c.cache_control;
    now_ += 1;
    ASSERT_TRUE(verifier->Verify(Token(Claims())).ok()) << c.cache_control;
    EXPECT_EQ(Fetches(), 2u) << c.cache_control;
  }
}

TEST_F(GoogleIdToken, UnknownKeyIdFetchesAgainAtMostEveryFewSeconds) {
  auto verifier = Verifier();
  ASSERT_TRUE(verifier->Verify(Token(Claims())).ok());
  now_ += kb::auth::kMinFetchIntervalSeconds;

  // Google rotated its keys: the new key is found by one more fetch.
  const TestRsaKey rotated = TestRsaKey::Generate();
  Serve(200, {TestRsaKey::Shared().Jwk("key-1"), rotated.Jwk("key-2")}, kGoogleCacheControl);
  auto identity = verifier->Verify(rotated.Jwt(Header("key-2"), Claims()));
  ASSERT_TRUE(identity.ok()) << identity.error;
  EXPECT_EQ(Fetches(), 2u);

  // Forged key ids fetch once per interval, however many come.
  now_ += kb::auth::kMinFetchIntervalSeconds;
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(verifier->Verify(Token(Claims(), "forged-" + std::to_string(i))).ok());
  EXPECT_EQ(Fetches(), 3u);
  now_ += kb::auth::kMinFetchIntervalSeconds - 1;
  EXPECT_FALSE(verifier->Verify(Token(Claims(), "forged")).ok());
  EXPECT_EQ(Fetches(), 3u);
  now_ += 1;
  EXPECT_FALSE(verifier->Verify(Token(Claims(), "forged")).ok());
  EXPECT_EQ(Fetches(), 4u);
  // The known keys still verify, without fetching.
  EXPECT_TRUE(verifier->Verify(Token(Claims())).ok());
  EXPECT_TRUE(verifier->Verify(rotated.Jwt(Header("key-2"), Claims())).ok());
  EXPECT_EQ(Fetches(), 4u);
}

TEST_F(GoogleIdToken, UnusableKeySetRefusesUntilAFetchSucceeds) {
  struct Case {
    const char* name;
    int status;
    std::vector<njson> keys;
  };
  njson wrong_use = TestRsaKey::Shared().Jwk("key-1");
  wrong_use["use"] = "enc";
  njson small = TestRsaKey::Shared().Jwk("key-1");
  small["n"] = kb::auth::Base64UrlEncode(std::string(128, '\xC5'));  // a 1024-bit modulus
  const std::vector<Case> cases = {
      {"server error", 500, {TestRsaKey::Shared().Jwk("key-1")}},
      {"no keys", 200, {}},
      {"key for encryption", 200, {wrong_use}},
      {"key too short", 200, {small}},
      {"not a key", 200, {njson{{"kty", "EC"}, {"kid", "key-1"}}}},
  };
  for (const auto& c : cases) {
    Serve(c.status, c.keys, kGoogleCacheControl);
    stub_.ClearRequests();
    now_ = kStart;
    auto verifier = Verifier();
    EXPECT_FALSE(verifier->Verify(Token(Claims())).ok()) << c.name;
    EXPECT_FALSE(verifier->Verify(Token(Claims())).ok()) << c.name;
    EXPECT_EQ(Fetches(), 1u) << c.name;  // not again within the interval

    Serve(200, {TestRsaKey::Shared().Jwk("key-1")}, kGoogleCacheControl);
    now_ += kb::auth::kMinFetchIntervalSeconds;
    auto identity = verifier->Verify(Token(Claims()));
    EXPECT_TRUE(identity.ok()) << c.name << ": " << identity.error;
    EXPECT_EQ(Fetches(), 2u) << c.name;
  }
}

TEST_F(GoogleIdToken, ConcurrentFirstUsesShareOneFetch) {
  auto verifier = Verifier();
  const std::string token = Token(Claims());
  std::atomic<int> accepted{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&] {
      if (verifier->Verify(token).ok()) ++accepted;
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(accepted.load(), 8);
  EXPECT_EQ(Fetches(), 1u);
}

}  // namespace
