/*
 * Checks how signed tokens are issued, found in a request and verified. CreateToken builds a token
 * from the secret, the time to live and the clock; the request-level calls take it from the query
 * or the Authorization header, verify it and read the session and account. Tokens with unusual
 * headers, claims or digests come from Sign, which computes its signatures through OpenSSL
 * directly. The secret and time to live are process-wide settings, so the fixture saves and
 * restores them and fixes the clock. Verified tokens are also remembered per thread, which is why
 * some tests repeat their cases.
 */
#include "auth/token.hpp"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "common/settings.hpp"

namespace kb::auth {
namespace {

// The claims below spell out times as literals relative to this value, 1700000060 being a minute
// later. Change it and those literals must change too.
constexpr int64_t kNow = 1700000000;
// This is the shortest length accepted: the same text cut to 31 bytes is refused in
// ShortSecretNeitherIssuesNorAccepts.
const std::string kSecret = "0123456789abcdef0123456789abcdef";  // exactly 32 bytes
// Compared byte for byte with the header of an issued token, so member order and the lack of
// spaces matter.
const std::string kHeaderHS256 = R"({"alg":"HS256","typ":"JWT"})";

// Settings and clock as each test expects them; restored afterwards.
class TokenTest : public ::testing::Test {
 protected:
  // The time to live is set as text, as the setting holds it; "3600" makes an issued token expire
  // at 1700003600.
  void SetUp() override {
    saved_secret_ = common::Jwtsecret;
    saved_ttl_ = common::Jwttimetolive;
    common::Jwtsecret = kSecret;
    common::Jwttimetolive = "3600";
    SetClock(kNow);
  }
  // The settings outlive a test, so leaving a rotated or short secret behind would make later
  // tests depend on the order they run in.
  void TearDown() override {
    common::Jwtsecret = saved_secret_;
    common::Jwttimetolive = saved_ttl_;
    SetClockForTesting(nullptr);
  }
  // The lambda holds its own copy of the time, since it is called long after this function has
  // returned.
  static void SetClock(int64_t now) {
    SetClockForTesting([now] { return now; });
  }

 private:
  std::string saved_secret_;
  std::string saved_ttl_;
};

// Without an authorization value the request has no such header at all, which differs from a
// header with empty text. The query is passed undecoded, so percent escapes reach the code under
// test.
http::Context MakeContext(std::string raw_query, std::optional<std::string> authorization) {
  http::Request req;
  req.method = "GET";
  req.path = "/api/v1/anything";
  req.raw_query = std::move(raw_query);
  if (authorization) req.headers.push_back({"Authorization", *authorization});
  return http::Context(std::move(req));
}

http::Context WithBearer(const std::string& token) { return MakeContext("", "Bearer " + token); }

// Computes the MAC with OpenSSL rather than the project's own HmacSha256, so an error there cannot
// cancel itself out in the tests.
std::string HmacWith(const EVP_MD* md, std::string_view key, std::string_view data) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> out{};
  unsigned int len = 0;
  // The buffer is sized for the largest digest, and len receives the bytes really written: 32 for
  // SHA-256, 48 for SHA-384, 64 for SHA-512.
  HMAC(md, key.data(), static_cast<int>(key.size()),
       reinterpret_cast<const unsigned char*>(data.data()), data.size(), out.data(), &len);
  // The length is passed because a MAC is raw bytes and may contain zeros.
  return std::string(reinterpret_cast<const char*>(out.data()), len);
}

// A token made from raw header and claims JSON, signed with HMAC-SHA256 (or another digest).
std::string Sign(const std::string& header, const std::string& claims,
                 const std::string& key = kSecret, const EVP_MD* md = EVP_sha256()) {
  // The signature covers the encoded text with its dot, not the raw JSON. The header is not
  // checked against the digest, so a token can claim one method and be signed with another.
  const std::string input = Base64UrlEncode(header) + "." + Base64UrlEncode(claims);
  return input + "." + Base64UrlEncode(HmacWith(md, key, input));
}

// The members follow a comma, so they must be non-empty and carry no comma at either end: "exp":5
// gives {"auth_uuid":"u-1","authorized":true,"exp":5}.
std::string Claims(const std::string& members) {
  return "{\"auth_uuid\":\"u-1\",\"authorized\":true," + members + "}";
}

// ---------------------------------------------------------------------------------------------

TEST(ExtractTokenTest, QueryThenAuthorizationHeader) {
  struct Case {
    std::string raw_query;
    std::optional<std::string> header;
    std::string expected;
  };
  // The header is split at each single space and must give exactly two pieces; the second is the
  // token. "Bearer  abc" splits into "Bearer", "" and "abc", and so gives nothing.
  const std::vector<Case> cases = {
      {"token=fromquery", "Bearer fromheader", "fromquery"},
      {"other=1&token=first&token=second", std::nullopt, "first"},
      {"token=", "Bearer fromheader", "fromheader"},  // empty parameter falls back
      {"", "Bearer abc.def.ghi", "abc.def.ghi"},
      {"", "Word abc", "abc"},  // the first word is not compared
      {"", " abc", "abc"},      // an empty first word still gives two pieces
      {"", "abc", ""},
      {"", "a b c", ""},
      {"", "Bearer  abc", ""},  // doubled space: three pieces
      {"", "Bearer abc ", ""},  // trailing space: three pieces
      {"", "Bearer ", ""},      // two pieces, the second empty
      {"", "", ""},
      {"", std::nullopt, ""},
  };
  for (const auto& c : cases) {
    const http::Context ctx = MakeContext(c.raw_query, c.header);
    // Finding no token is reported as an empty string, not as an error.
    EXPECT_EQ(ExtractToken(ctx), c.expected)
        << "query=" << c.raw_query << " header=" << c.header.value_or("<none>");
  }
}

// HTTP field names are case-insensitive, so the lower-case spelling must be found too.
TEST(ExtractTokenTest, HeaderNameIgnoresLetterCase) {
  http::Request req;
  req.headers.push_back({"authorization", "Bearer lower"});
  EXPECT_EQ(ExtractToken(http::Context(std::move(req))), "lower");
}

// ---------------------------------------------------------------------------------------------

TEST_F(TokenTest, CreatedTokenHasTheExpectedPartsAndRoundTrips) {
  auto token = CreateToken({"0b8e7f57-6f39-4d6a-9f0b-2d7c1a7d9e11", 42});
  ASSERT_TRUE(token.ok()) << token.error;

  const std::string& t = *token.value;
  const auto dot1 = t.find('.');
  const auto dot2 = t.find('.', dot1 + 1);
  // This covers the first dot as well: if dot1 were npos, dot1 + 1 would wrap to 0 and the second
  // search would find nothing either.
  ASSERT_NE(dot2, std::string::npos);
  EXPECT_EQ(*Base64UrlDecode(t.substr(0, dot1)).value, kHeaderHS256);
  // The claims are compared as exact text: names in alphabetical order, no spaces, and exp as
  // 1700000000 + 3600.
  EXPECT_EQ(*Base64UrlDecode(t.substr(dot1 + 1, dot2 - dot1 - 1)).value,
            R"({"auth_uuid":"0b8e7f57-6f39-4d6a-9f0b-2d7c1a7d9e11","authorized":true,)"
            R"("exp":1700003600,"user_id":42})");
  EXPECT_EQ(t.find('='), std::string::npos);  // no padding anywhere
  // An HMAC-SHA256 value is 32 bytes, which takes 43 characters without padding.
  EXPECT_EQ(Base64UrlDecode(t.substr(dot2 + 1)).value->size(), 32u);

  const http::Context ctx = WithBearer(t);
  EXPECT_TRUE(TokenValid(ctx).ok());
  // The details come back from the token text alone, so this closes the round trip from
  // CreateToken through the request.
  auto auth = ExtractTokenAuth(ctx);
  ASSERT_TRUE(auth.ok()) << auth.error;
  EXPECT_EQ(auth.value->AuthUuid, "0b8e7f57-6f39-4d6a-9f0b-2d7c1a7d9e11");
  EXPECT_EQ(auth.value->UserId, 42u);
  EXPECT_EQ(*GetUserIdByJWT(ctx).value, 42);

  // The query parameter carries a token just as well.
  EXPECT_TRUE(TokenValid(MakeContext("token=" + t, std::nullopt)).ok());
  // The issuer the handlers use gives the same token.
  auto via_interface = Authorize.SignIn({"0b8e7f57-6f39-4d6a-9f0b-2d7c1a7d9e11", 42});
  ASSERT_TRUE(via_interface.ok());
  // The clock is fixed and the token has no random part, so equal input must give equal bytes.
  EXPECT_EQ(*via_interface.value, t);
}

TEST_F(TokenTest, AuthUuidIsEscapedAsJsonText) {
  // Holds the characters with special treatment: the quote and backslash, the three HTML
  // characters, a newline, a control byte and U+2028.
  const std::string odd = "a\"b\\c<d>&e\n\x01\xe2\x80\xa8z";
  auto token = CreateToken({odd, 7});
  ASSERT_TRUE(token.ok());
  const auto dot1 = token.value->find('.');
  const auto dot2 = token.value->find('.', dot1 + 1);
  EXPECT_EQ(*Base64UrlDecode(token.value->substr(dot1 + 1, dot2 - dot1 - 1)).value,
            R"({"auth_uuid":"a\"b\\c\u003cd\u003e\u0026e\n\u0001\u2028z","authorized":true,)"
            R"("exp":1700003600,"user_id":7})");
  auto auth = ExtractTokenAuth(WithBearer(*token.value));
  ASSERT_TRUE(auth.ok()) << auth.error;
  // Reading undoes the escapes, so the session id returns byte for byte.
  EXPECT_EQ(auth.value->AuthUuid, odd);

  // Ill-formed UTF-8 cannot travel in JSON text: it becomes U+FFFD instead of breaking the token.
  auto bad = CreateToken({"x\xff" "y", 7});
  ASSERT_TRUE(bad.ok());
  auto back = ExtractTokenAuth(WithBearer(*bad.value));
  ASSERT_TRUE(back.ok()) << back.error;
  // The single bad byte turns into the three bytes EF BF BD, and its neighbours stay. Such an id
  // does not come back equal to what was issued.
  EXPECT_EQ(back.value->AuthUuid, "x\xef\xbf\xbdy");
}

TEST_F(TokenTest, TimeToLiveSetting) {
  struct Case {
    std::string ttl;
    std::optional<int64_t> exp;  // nothing: issue fails
    std::string error;
  };
  // The setting takes an optional sign and digits, with no blanks or units. Two failures differ:
  // twenty nines do not fit 64 bits and fail while parsing, whereas 9223372036854775807 parses but
  // overflows once the current time is added.
  const std::vector<Case> cases = {
      {"3600", kNow + 3600, ""},
      {"+5", kNow + 5, ""},
      {"0", kNow, ""},
      {"-5", kNow - 5, ""},
      {"1h", std::nullopt, "strconv.Atoi: parsing \"1h\": invalid syntax"},
      {"", std::nullopt, "strconv.Atoi: parsing \"\": invalid syntax"},
      {" 60", std::nullopt, "strconv.Atoi: parsing \" 60\": invalid syntax"},
      {"60 ", std::nullopt, "strconv.Atoi: parsing \"60 \": invalid syntax"},
      {"-", std::nullopt, "strconv.Atoi: parsing \"-\": invalid syntax"},
      {"3.5", std::nullopt, "strconv.Atoi: parsing \"3.5\": invalid syntax"},
      {"99999999999999999999", std::nullopt,
       "strconv.Atoi: parsing \"99999999999999999999\": value out of range"},
      {"9223372036854775807", std::nullopt, "JWT_TIME_TO_LIVE is out of range"},
  };
  for (const auto& c : cases) {
    common::Jwttimetolive = c.ttl;
    auto token = CreateToken({"u", 1});
    if (!c.exp) {
      EXPECT_FALSE(token.ok()) << c.ttl;
      EXPECT_EQ(token.error, c.error) << c.ttl;
      // The issuer interface must pass on the same error text.
      EXPECT_EQ(Authorize.SignIn({"u", 1}).error, c.error) << c.ttl;
      continue;
    }
    ASSERT_TRUE(token.ok()) << c.ttl << ": " << token.error;
    const auto dot1 = token.value->find('.');
    const auto dot2 = token.value->find('.', dot1 + 1);
    const std::string claims = *Base64UrlDecode(token.value->substr(dot1 + 1, dot2 - dot1 - 1)).value;
    // The trailing comma pins the end of the number; without it a longer value starting with the
    // same digits would match.
    EXPECT_NE(claims.find("\"exp\":" + std::to_string(*c.exp) + ","), std::string::npos) << claims;
    const Status valid = TokenValid(WithBearer(*token.value));
    // A time to live of 0 gives exp equal to now, which is still valid. With "-5" a token is
    // issued, but it is expired from the start.
    if (*c.exp >= kNow) {
      EXPECT_TRUE(valid.ok()) << c.ttl << ": " << valid.error;
    } else {
      EXPECT_EQ(valid.error, "Token is expired") << c.ttl;
    }
  }
}

// A token is expired when exp is less than the current time. Issued with 10 seconds, it holds at
// kNow + 10 and fails at kNow + 11.
TEST_F(TokenTest, ExpiryBoundaryHasNoLeeway) {
  common::Jwttimetolive = "10";
  auto token = CreateToken({"u", 1});
  ASSERT_TRUE(token.ok());
  SetClock(kNow + 10);  // the second named by "exp"
  EXPECT_TRUE(TokenValid(WithBearer(*token.value)).ok());
  SetClock(kNow + 11);
  EXPECT_EQ(TokenValid(WithBearer(*token.value)).error, "Token is expired");
}

// A token verified once is remembered by its thread; what can change since (the clock, the
// secret) is checked again, and a token that differs from it in one byte is not taken for it.
TEST_F(TokenTest, ARememberedTokenIsCheckedAgain) {
  // Carries all three time claims, so moving the clock either way can turn a remembered token
  // invalid.
  const std::string token = Sign(kHeaderHS256, Claims("\"exp\":1700000060,\"iat\":1700000000,\"nbf\":1700000000,\"user_id\":7"));
  std::string altered = token;
  char& inside = altered[altered.size() - 10];  // within the signature, clear of its unused last bits
  // Swapping in another letter of the base64url alphabet keeps the text decodable, so the refusal
  // comes from comparing the signature and not from decoding.
  inside = inside == 'A' ? 'B' : 'A';
  struct Case {
    const char* what;
    int64_t now;
    std::string secret;
    // Refers to one of the two strings above, which must outlive the table.
    const std::string& token;
    std::string error;  // empty: verifies
  };
  // The good token comes first so that the following cases meet it already remembered. Before
  // issue both iat and nbf lie in the future, and the expected text is the one for nbf. The last
  // case shows that a refusal under another secret does not stick.
  const Case cases[] = {
      {"at issue", kNow, kSecret, token, ""},
      {"one byte of the signature changed", kNow, kSecret, altered, "signature is invalid"},
      {"at expiry", kNow + 60, kSecret, token, ""},
      {"after expiry", kNow + 61, kSecret, token, "Token is expired"},
      {"before issue", kNow - 1, kSecret, token, "Token is not valid yet"},
      {"secret rotated", kNow, kSecret + "-rotated", token, "signature is invalid"},
      {"secret back", kNow, kSecret, token, ""},
  };
  // The second round starts with the token remembered and the refusals already seen; the answers
  // must be the same.
  for (int round = 0; round < 2; ++round) {
    for (const Case& c : cases) {
      SetClock(c.now);
      common::Jwtsecret = c.secret;
      auto details = ExtractTokenAuth(WithBearer(c.token));
      if (c.error.empty()) {
        // Stops the test here, since the lines below read through a value that a failure does not
        // have.
        ASSERT_TRUE(details.ok()) << c.what << ": " << details.error;
        EXPECT_EQ(details.value->UserId, 7u) << c.what;
        EXPECT_EQ(details.value->AuthUuid, "u-1") << c.what;
      } else {
        EXPECT_EQ(details.error, c.error) << c.what << " (round " << round << ")";
      }
    }
  }
}

TEST_F(TokenTest, VerificationTable) {
  const std::string good_claims = Claims("\"exp\":1700000060,\"user_id\":1");
  const std::string good = Sign(kHeaderHS256, good_claims);
  // The last dot, so cutting just after it leaves header and claims with an empty signature.
  const auto dot2 = good.rfind('.');
  // Differs from the good claims only in user_id. Put in front of the old signature, it shows that
  // the signature covers the claims.
  const std::string other_claims_part = Base64UrlEncode(Claims("\"exp\":1700000060,\"user_id\":2"));

  struct Case {
    const char* name;
    std::string token;
    // The exact text is part of the check, because it shows which of several possible refusals
    // came first.
    std::string error;  // empty: accepted
  };
  // The method is judged before the signature: a correct HMAC does not help a header saying
  // "none". A signature one character short still decodes, 42 characters giving 31 bytes, so it
  // fails on comparison and not as bad base64. Times are cut to whole seconds before comparing:
  // 1700000000.9 counts as 1700000000 and passes, 1699999999.9 as 1699999999 and is expired. An
  // exp of 0.7 becomes 0, which is not checked.
  const std::vector<Case> cases = {
      {"good", good, ""},
      {"claim order does not matter", Sign(kHeaderHS256, R"({"user_id":1,"exp":1700000060,"auth_uuid":"u"})"), ""},
      {"header without typ", Sign(R"({"alg":"HS256"})", good_claims), ""},
      // Signature.
      {"other key", Sign(kHeaderHS256, good_claims, kSecret + "x"), "signature is invalid"},
      {"claims swapped after signing",
       good.substr(0, good.find('.') + 1) + other_claims_part + good.substr(dot2), "signature is invalid"},
      {"signature cut short", good.substr(0, good.size() - 1), "signature is invalid"},
      {"empty signature", good.substr(0, dot2 + 1), "signature is invalid"},
      {"signature not base64url", good.substr(0, dot2 + 1) + "ab+c", "illegal base64 data at input byte 2"},
      {"bad signature outweighs expiry", Sign(kHeaderHS256, Claims("\"exp\":5,\"user_id\":1"), kSecret + "x"),
       "signature is invalid"},
      // Signing method.
      {"alg none", Base64UrlEncode(R"({"alg":"none","typ":"JWT"})") + "." + Base64UrlEncode(good_claims) + ".",
       "unexpected signing method: none"},
      {"alg none with a valid HS256 signature", Sign(R"({"alg":"none","typ":"JWT"})", good_claims),
       "unexpected signing method: none"},
      {"HS384 under the same key", Sign(R"({"alg":"HS384","typ":"JWT"})", good_claims, kSecret, EVP_sha384()),
       "unexpected signing method: HS384"},
      {"HS512 under the same key", Sign(R"({"alg":"HS512","typ":"JWT"})", good_claims, kSecret, EVP_sha512()),
       "unexpected signing method: HS512"},
      {"RS256", Sign(R"({"alg":"RS256","typ":"JWT"})", good_claims), "unexpected signing method: RS256"},
      {"lower-case hs256", Sign(R"({"alg":"hs256","typ":"JWT"})", good_claims), "signing method (alg) is unavailable."},
      {"unknown alg", Sign(R"({"alg":"XYZ"})", good_claims), "signing method (alg) is unavailable."},
      {"alg missing", Sign(R"({"typ":"JWT"})", good_claims), "signing method (alg) is unspecified."},
      {"alg a number", Sign(R"({"alg":256})", good_claims), "signing method (alg) is unspecified."},
      // Time claims.
      {"exp now", Sign(kHeaderHS256, Claims("\"exp\":1700000000,\"user_id\":1")), ""},
      {"exp a second ago", Sign(kHeaderHS256, Claims("\"exp\":1699999999,\"user_id\":1")), "Token is expired"},
      {"exp fraction truncated", Sign(kHeaderHS256, Claims("\"exp\":1700000000.9,\"user_id\":1")), ""},
      {"exp fraction below now", Sign(kHeaderHS256, Claims("\"exp\":1699999999.9,\"user_id\":1")), "Token is expired"},
      {"exp zero is not checked", Sign(kHeaderHS256, Claims("\"exp\":0,\"user_id\":1")), ""},
      {"exp truncating to zero", Sign(kHeaderHS256, Claims("\"exp\":0.7,\"user_id\":1")), ""},
      {"no exp at all", Sign(kHeaderHS256, Claims("\"user_id\":1")), ""},
      {"exp beyond 64 bits", Sign(kHeaderHS256, Claims("\"exp\":1e300,\"user_id\":1")), ""},
      {"exp a text", Sign(kHeaderHS256, Claims("\"exp\":\"1800000000\",\"user_id\":1")),
       "token claim \"exp\" is not a number"},
      {"iat now", Sign(kHeaderHS256, Claims("\"iat\":1700000000,\"user_id\":1")), ""},
      {"iat in the future", Sign(kHeaderHS256, Claims("\"iat\":1700000001,\"user_id\":1")), "Token used before issued"},
      {"nbf now", Sign(kHeaderHS256, Claims("\"nbf\":1700000000,\"user_id\":1")), ""},
      {"nbf in the future", Sign(kHeaderHS256, Claims("\"nbf\":1700000001,\"user_id\":1")), "Token is not valid yet"},
      // Shape.
      {"empty", "", "token contains an invalid number of segments"},
      {"two parts", good.substr(0, dot2), "token contains an invalid number of segments"},
      {"four parts", good + ".x", "token contains an invalid number of segments"},
      {"header not base64url", "e$J." + good.substr(good.find('.') + 1), "illegal base64 data at input byte 1"},
      {"bearer word inside the token", "Bearer " + good, "tokenstring should not contain 'bearer '"},
      {"header not JSON", Sign("{\"alg\":", good_claims), "token header is not valid JSON"},
      {"header an array", Sign("[\"HS256\"]", good_claims), "token header is not a JSON object"},
      {"claims not JSON", Sign(kHeaderHS256, "exp=1"), "token claims is not valid JSON"},
      {"claims a number", Sign(kHeaderHS256, "17"), "token claims is not a JSON object"},
      {"claims number overflowing a double", Sign(kHeaderHS256, Claims("\"exp\":1e400,\"user_id\":1")),
       "token claims is not valid JSON"},
  };
  for (const auto& c : cases) {
    // Takes the token text directly, which also reaches texts that could not pass through the
    // header.
    const auto verified = VerifyTokenText(c.token);
    if (c.error.empty()) {
      EXPECT_TRUE(verified.ok()) << c.name << ": " << verified.error;
    } else {
      EXPECT_FALSE(verified.ok()) << c.name;
      EXPECT_EQ(verified.error, c.error) << c.name;
    }
    // The request-level checks agree with the text-level one.
    EXPECT_EQ(TokenValid(WithBearer(c.token)).ok(), c.error.empty()) << c.name;
  }
}

TEST_F(TokenTest, ClaimTypesForSessionAndAccount) {
  struct Case {
    // Raw JSON text placed after exp and a comma, so it must not be empty.
    std::string members;               // besides "exp"
    std::optional<uint64_t> user_id;   // nothing: ExtractTokenAuth fails
    std::string error;
  };
  // The id is read as a double, printed without decimals and parsed back as an unsigned number. So
  // 1.5 becomes "2", -0.4 becomes "-0" and fails on its sign, and 18446744073709551615 rounds up
  // to 18446744073709551616, one past the range. A claim that is not a number leaves a "%!f(...)"
  // text, which the parser then quotes in its error.
  const std::vector<Case> cases = {
      {R"("auth_uuid":"u","user_id":42)", 42, ""},
      {R"("auth_uuid":"u","user_id":42.0)", 42, ""},
      {R"("auth_uuid":"u","user_id":0.4)", 0, ""},
      {R"("auth_uuid":"u","user_id":1.5)", 2, ""},  // "%.f" rounds half to even
      {R"("auth_uuid":"u","user_id":2.5)", 2, ""},
      {R"("auth_uuid":"","user_id":1)", 1, ""},     // an empty text is still a text
      {R"("auth_uuid":"u","user_id":9007199254740993)", 9007199254740992u, ""},  // read as a double
      {R"("auth_uuid":"u","user_id":"42")", std::nullopt,
       "strconv.ParseUint: parsing \"%!f(string=42)\": invalid syntax"},
      {R"("auth_uuid":"u","user_id":-1)", std::nullopt, "strconv.ParseUint: parsing \"-1\": invalid syntax"},
      {R"("auth_uuid":"u","user_id":-0.4)", std::nullopt, "strconv.ParseUint: parsing \"-0\": invalid syntax"},
      {R"("auth_uuid":"u","user_id":1e20)", std::nullopt,
       "strconv.ParseUint: parsing \"100000000000000000000\": value out of range"},
      {R"("auth_uuid":"u","user_id":18446744073709551615)", std::nullopt,
       "strconv.ParseUint: parsing \"18446744073709551616\": value out of range"},
      {R"("auth_uuid":"u")", std::nullopt, "strconv.ParseUint: parsing \"%!f(<nil>)\": invalid syntax"},
      {R"("auth_uuid":"u","user_id":null)", std::nullopt, "strconv.ParseUint: parsing \"%!f(<nil>)\": invalid syntax"},
      {R"("auth_uuid":"u","user_id":true)", std::nullopt,
       "strconv.ParseUint: parsing \"%!f(bool=true)\": invalid syntax"},
      {R"("auth_uuid":"u","user_id":[1])", std::nullopt, "strconv.ParseUint: parsing \"%!f([1])\": invalid syntax"},
      {R"("user_id":1)", std::nullopt, "token claim \"auth_uuid\" is missing or not a text"},
      {R"("auth_uuid":5,"user_id":1)", std::nullopt, "token claim \"auth_uuid\" is missing or not a text"},
      {R"("auth_uuid":null,"user_id":1)", std::nullopt, "token claim \"auth_uuid\" is missing or not a text"},
  };
  for (const auto& c : cases) {
    const std::string token = Sign(kHeaderHS256, "{\"exp\":1700000060," + c.members + "}");
    const http::Context ctx = WithBearer(token);
    EXPECT_TRUE(TokenValid(ctx).ok()) << c.members;  // claim types do not matter here
    // Both calls read the same claims but return different types: an unsigned id here and a signed
    // one from GetUserIdByJWT.
    auto auth = ExtractTokenAuth(ctx);
    auto id = GetUserIdByJWT(ctx);
    if (c.user_id) {
      ASSERT_TRUE(auth.ok()) << c.members << ": " << auth.error;
      EXPECT_EQ(auth.value->UserId, *c.user_id) << c.members;
      ASSERT_TRUE(id.ok()) << c.members;
      // The ids accepted in this table fit a signed 64-bit integer, so the cast keeps their value.
      EXPECT_EQ(*id.value, static_cast<int64_t>(*c.user_id));
    } else {
      EXPECT_FALSE(auth.ok()) << c.members;
      EXPECT_EQ(auth.error, c.error) << c.members;
      // Whatever the claim error was, this call answers with its one fixed text.
      EXPECT_EQ(id.error, "You are not authorized to access this resource.") << c.members;
    }
  }
}

// The account a request is queued as before a worker takes it: the one the handler's token check
// finds, from the same place in the request, or nothing when that check fails.
TEST_F(TokenTest, VerifiedAccountIsTheAccountTheTokenCheckFinds) {
  // The two good tokens differ only in the account, so the number returned tells which place in
  // the request was read.
  const std::string seven = Sign(kHeaderHS256, Claims("\"exp\":1700000060,\"user_id\":7"));
  const std::string nine = Sign(kHeaderHS256, Claims("\"exp\":1700000060,\"user_id\":9"));
  std::string forged = seven;
  char& inside = forged[forged.size() - 10];
  // As above, the changed letter stays within the alphabet, so the forged token fails on its
  // signature.
  inside = inside == 'A' ? 'B' : 'A';
  // Correctly signed, but its last valid second is one before kNow.
  const std::string expired = Sign(kHeaderHS256, Claims("\"exp\":1699999999,\"user_id\":7"));
  // Signed and in time but without auth_uuid: the token itself verifies, yet it names no session
  // and so gives no account.
  const std::string no_session = Sign(kHeaderHS256, R"({"exp":1700000060,"user_id":7})");
  const std::string text_id = Sign(kHeaderHS256, Claims(R"("exp":1700000060,"user_id":"7")"));
  struct Case {
    std::string raw_query;
    std::optional<std::string> header;
    // Nothing stands for a refusal of whatever kind; the reason is not reported at this point.
    std::optional<uint64_t> account;
  };
  // Once the query has a non-empty token, that one decides, even when it is bad and the header's
  // is good. Only the exact decoded name counts: "%74oken" is "token", while "tokens" is another
  // parameter.
  const std::vector<Case> cases = {
      {"", "Bearer " + seven, 7},
      {"token=" + seven, std::nullopt, 7},
      {"page=2&token=" + seven + "&limit=10", std::nullopt, 7},
      {"token=" + nine, "Bearer " + seven, 9},    // the query's token first
      {"%74oken=" + nine, "Bearer " + seven, 9},  // its key decoded
      {"token=", "Bearer " + nine, 9},
      {"tokens=" + seven, std::nullopt, std::nullopt},
      {"token=" + forged, "Bearer " + seven, std::nullopt},  // no falling back to the header
      {"", "Bearer " + forged, std::nullopt},
      {"", "Bearer " + expired, std::nullopt},
      {"", "Bearer " + no_session, std::nullopt},
      {"", "Bearer " + text_id, std::nullopt},
      {"", "Bearer", std::nullopt},
      {"", std::nullopt, std::nullopt},
  };
  for (int round = 0; round < 2; ++round) {  // the second from this thread's verified tokens
    for (const Case& c : cases) {
      SCOPED_TRACE("query=" + c.raw_query + " header=" + c.header.value_or("<none>"));
      http::Request request;
      request.raw_query = c.raw_query;
      if (c.header) request.headers.push_back({"Authorization", *c.header});
      // Must come before the next statement, which moves the request away.
      EXPECT_EQ(VerifiedAccount(request), c.account);
      auto checked = ExtractTokenAuth(http::Context(std::move(request)));
      // Ties the two functions together: if they disagreed, a request would be queued under a
      // different account than the one its handler then serves.
      EXPECT_EQ(checked.ok() ? std::optional<uint64_t>(checked.value->UserId) : std::nullopt, c.account);
    }
  }
  http::Request request;
  request.headers.push_back({"Authorization", "Bearer " + seven});
  common::Jwtsecret = kSecret + "-rotated";
  // This token was verified on this thread in the loop above, and still the new secret must end
  // it.
  EXPECT_EQ(VerifiedAccount(request), std::nullopt);
}

TEST_F(TokenTest, GetUserIdByJWTHidesTheReason) {
  // A missing token, a malformed one and an unusable id share this text, so the caller cannot tell
  // them apart.
  const std::string expected = "You are not authorized to access this resource.";
  EXPECT_EQ(GetUserIdByJWT(MakeContext("", std::nullopt)).error, expected);
  EXPECT_EQ(GetUserIdByJWT(WithBearer("a.b.c")).error, expected);
  // Verifies, but the id does not fit a signed 64-bit integer.
  const std::string big = Sign(kHeaderHS256, Claims("\"exp\":1700000060,\"user_id\":9223372036854775808"));
  // The id is 2^63, which a double holds exactly, so no rounding blurs the case. It fits the
  // unsigned id here but is one more than the largest signed value.
  ASSERT_TRUE(ExtractTokenAuth(WithBearer(big)).ok());
  EXPECT_EQ(GetUserIdByJWT(WithBearer(big)).error, expected);
}

TEST_F(TokenTest, ShortSecretNeitherIssuesNorAccepts) {
  // Tokens signed under the short key itself are refused too.
  for (const std::string& secret : {std::string(), std::string("short"), kSecret.substr(0, 31)}) {
    // The lengths tried are 0, 5 and 31, the last being one byte under the limit.
    common::Jwtsecret = secret;
    auto token = CreateToken({"u", 1});
    EXPECT_FALSE(token.ok()) << secret.size();
    // Issuing puts its own words before the reason; verifying, below, gives the reason alone.
    EXPECT_EQ(token.error, "could not sign the token: JWT_SECRET is shorter than 32 bytes");
    // The signature is right for the short key, so the length check is what has to refuse it.
    const std::string forged = Sign(kHeaderHS256, Claims("\"exp\":1700000060,\"user_id\":1"), secret);
    EXPECT_EQ(TokenValid(WithBearer(forged)).error, "JWT_SECRET is shorter than 32 bytes");
    EXPECT_FALSE(ExtractTokenAuth(WithBearer(forged)).ok());
  }
  // Changing the secret ends every issued token.
  common::Jwtsecret = kSecret;
  // The loop left a short secret behind, so kSecret has to be back before a token can be issued.
  auto token = CreateToken({"u", 1});
  ASSERT_TRUE(token.ok());
  common::Jwtsecret = kSecret + "-rotated";
  // Both secrets are long enough, so here the refusal comes from the signature.
  EXPECT_EQ(TokenValid(WithBearer(*token.value)).error, "signature is invalid");
}

// ---------------------------------------------------------------------------------------------

TEST(Base64UrlTest, EncodeAndDecode) {
  // Lengths 0 to 6 cover each remainder of three bytes: one left over gives two characters, two
  // give three. The last pair yields "-" and "_", the two letters in which this alphabet differs
  // from plain base64.
  const std::vector<std::pair<std::string, std::string>> vectors = {
      {"", ""},           {"f", "Zg"},         {"fo", "Zm8"},          {"foo", "Zm9v"},
      {"foob", "Zm9vYg"}, {"fooba", "Zm9vYmE"}, {"foobar", "Zm9vYmFy"}, {"\xfb\xff", "-_8"},
  };
  for (const auto& [bytes, text] : vectors) {
    EXPECT_EQ(Base64UrlEncode(bytes), text);
    auto back = Base64UrlDecode(text);
    ASSERT_TRUE(back.ok()) << text;
    EXPECT_EQ(*back.value, bytes);
  }
  struct Case {
    std::string text;
    std::optional<std::string> bytes;  // nothing: refused
  };
  // Padding may be absent, short or full, but not longer than the group needs, nor after a
  // complete group. A lone leftover character has 6 bits, too few for a byte, so "Z" and "Zm9vY"
  // fail. "Zh" equals "Zg" because the low four bits of its second character are dropped. The text
  // with a zero byte is built with its length; otherwise it would end early and be the valid "Zg".
  const std::vector<Case> cases = {
      {"Zg==", "f"}, {"Zg=", "f"},  {"Zm8=", "fo"},  {"Zh", "f"},  // unused low bits are ignored
      {"Z", std::nullopt},     {"Zm9vY", std::nullopt}, {"Zm9v=", std::nullopt},
      {"Zg===", std::nullopt}, {"=", std::nullopt},     {"Z=g", std::nullopt},
      {"+_8", std::nullopt},   {"-/8", std::nullopt},   {"Zm 9v", std::nullopt},
      {std::string("Zg\0", 3), std::nullopt},
  };
  for (const auto& c : cases) {
    auto r = Base64UrlDecode(c.text);
    if (c.bytes) {
      ASSERT_TRUE(r.ok()) << c.text << ": " << r.error;
      EXPECT_EQ(*r.value, *c.bytes) << c.text;
    } else {
      EXPECT_FALSE(r.ok()) << c.text;
      // Finding the prefix at position 0 is a starts-with test; the offset after it is left open
      // here.
      EXPECT_EQ(r.error.rfind("illegal base64 data at input byte ", 0), 0u) << r.error;
    }
  }
}

// Compares HmacSha256 with a published result, so it is checked against something other than the
// project's own tokens.
TEST(HmacSha256Test, KnownAnswer) {
  // RFC 4231, test case 2.
  const std::string mac = HmacSha256("Jefe", "what do ya want for nothing?");
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  // The bytes are taken as unsigned because char may be signed, and a negative value would give a
  // negative index after the shift.
  for (unsigned char b : mac) {
    hex += kHex[b >> 4];
    hex += kHex[b & 15];
  }
  EXPECT_EQ(hex, "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
}

}  // namespace
}  // namespace kb::auth
