#include "utils/reset_token.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace kb::utils {
namespace {

constexpr int64_t kNow = 1700000000;  // tokens made now expire at 1700086400

int64_t WallClock() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Standard alphabet with "+" and "/", and each amount of padding, against independently computed
// encodings; each decodes back to the same text.
TEST(ResetToken, EncodesStandardBase64WithPaddingAndDecodesBack) {
  struct Case {
    std::string value;
    std::string token;
  };
  const Case cases[] = {
      {"kopi", "a29waXwxNzAwMDg2NDAw"},        // no padding
      {"\xfb\xff\xbf", "+/+/fDE3MDAwODY0MDA="},  // "+" and "/", one "="
      {"ab", "YWJ8MTcwMDA4NjQwMA=="},          // two "="
      {"abcdefghijABCDEFGHIJ", "YWJjZGVmZ2hpakFCQ0RFRkdISUp8MTcwMDA4NjQwMA=="},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.token);
    EXPECT_EQ(EncodeAt(c.value, kNow), c.token);
    auto decoded = DecodeAt(c.token, kNow);
    ASSERT_TRUE(decoded.ok()) << decoded.error;
    EXPECT_EQ(*decoded.value, c.value + "|1700086400");
  }
}

TEST(ResetToken, AFreshTokenFromTheClockCarriesTheValueAndADayAhead) {
  const int64_t before = WallClock();
  const std::string token = Encode("Ab3dE6gH9jK2mN5pQ8sT");
  const int64_t after = WallClock();
  EXPECT_EQ(token.size(), 44u);
  auto decoded = Decode(token);
  ASSERT_TRUE(decoded.ok()) << decoded.error;
  ASSERT_EQ(decoded.value->size(), 31u);
  EXPECT_EQ(decoded.value->substr(0, 21), "Ab3dE6gH9jK2mN5pQ8sT|");
  const int64_t expiry = std::stoll(decoded.value->substr(21));
  EXPECT_GE(expiry, before + 86400);
  EXPECT_LE(expiry, after + 86400);
}

TEST(ResetToken, ValidUpToAndIncludingItsExpirySecond) {
  const std::string token = EncodeAt("kopi", kNow);
  EXPECT_TRUE(DecodeAt(token, kNow + 86400).ok());
  auto late = DecodeAt(token, kNow + 86401);
  EXPECT_FALSE(late.ok());
  EXPECT_EQ(late.error, "Token expired");
}

// The expiry is the number after the last "|": a value may itself hold bars.
TEST(ResetToken, AValueWithBarsKeepsThemAndTheLastBarHoldsTheExpiry) {
  auto decoded = DecodeAt(EncodeAt("a|b|", kNow), kNow);
  ASSERT_TRUE(decoded.ok()) << decoded.error;
  EXPECT_EQ(*decoded.value, "a|b||1700086400");
}

TEST(ResetToken, RefusesTextThatIsNotStandardBase64) {
  struct Case {
    std::string token;
    std::string error;
  };
  const Case cases[] = {
      {"a29waXwx!zAw", "illegal base64 data at input byte 8"},
      {"a29w-Xwx", "illegal base64 data at input byte 4"},  // base64url alphabet
      {"a29w_Xwx", "illegal base64 data at input byte 4"},
      {"a29waXw", "illegal base64 data at input byte 4"},   // padding left off
      {"a29waX==a29w", "illegal base64 data at input byte 6"},  // padding inside the text
      {"a29waX=w", "illegal base64 data at input byte 7"},
      {"a29w====", "illegal base64 data at input byte 4"},
      {"a29wa===", "illegal base64 data at input byte 5"},
      {"a29waXw=\n", "illegal base64 data at input byte 7"},
      {" a29waXwx", "illegal base64 data at input byte 0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.token);
    auto decoded = DecodeAt(c.token, kNow);
    EXPECT_FALSE(decoded.ok());
    EXPECT_EQ(decoded.error, c.error);
  }
}

// Valid Base64 of a text that Encode did not make (the decoded text in the comment).
TEST(ResetToken, RefusesADecodedTextWithoutBarAndDigits) {
  for (const char* token : {
           "",                                      // ""
           "a29waQ==",                              // kopi
           "a29waXw=",                              // kopi|
           "a29waXwxMmE=",                          // kopi|12a
           "a29waXwtNQ==",                          // kopi|-5
           "a29waXwxNzAwMDg2NDAwIA==",              // "kopi|1700086400 "
           "a29waXw5OTk5OTk5OTk5OTk5OTk5OTk5OQ==",  // kopi|99999999999999999999 (beyond 64 bits)
       }) {
    SCOPED_TRACE(token);
    auto decoded = DecodeAt(token, kNow);
    EXPECT_FALSE(decoded.ok());
    EXPECT_EQ(decoded.error, "Token malformed");
  }
}

}  // namespace
}  // namespace kb::utils
