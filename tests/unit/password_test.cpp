/*
 * Checks password hashing, verification of a password against stored bcrypt text, the test for the
 * shape of a hash, and the random identifiers. Fresh hashes are fed back into VerifyPassword,
 * while fixed vectors tie verification to values not made by HashPassword. Two failures are kept
 * apart: a wrong password gives "password is incorrect", and stored text that cannot be read as a
 * hash gives "could not verify password: " with a reason. Error texts are compared whole, so
 * rewording one breaks these tests.
 */
#include "auth/password.hpp"

#include <crypt.h>
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "auth/random.hpp"

namespace kb::auth {
namespace {

using namespace std::string_literals;

// Published bcrypt vectors at cost 5 (cheap to verify).
constexpr char kUU[] = "$2a$05$CCCCCCCCCCCCCCCCCCCCC.E5YPO9kmyuRGyh0XouQYb4YMJKvyOeW";  // "U*U"
// Same salt as kUU, only the digest differs. Both are 60 characters: 7 of label and cost, 22 of
// salt and 31 of digest, which is why the tests below cut at 7 and 22.
constexpr char kEmpty[] = "$2a$05$CCCCCCCCCCCCCCCCCCCCC.7uG0VCzI2bS7j6ymqJi9CdcdxiRTWNy";  // ""

// ---------------------------------------------------------------------------------------------
// Hashing (each call costs one bcrypt at cost 10, so only a few).

TEST(HashPasswordTest, SeventyTwoBytesHashAndSeventyThreeAreRefused) {
  const std::string p72(72, 'k');
  auto hash = HashPassword(p72);
  // Fatal, because the lines below dereference hash.value.
  ASSERT_TRUE(hash.ok()) << hash.error;
  EXPECT_EQ(hash.value->substr(0, 7), "$2a$10$");
  EXPECT_TRUE(LooksLikeBcryptHash(*hash.value)) << *hash.value;
  EXPECT_TRUE(VerifyPassword(*hash.value, p72).ok());
  // Only the first 72 bytes take part in bcrypt, so a longer attempt with the same head matches.
  EXPECT_TRUE(VerifyPassword(*hash.value, p72 + "extra").ok());
  // Bcrypt's key includes the terminating zero byte. The 71-byte attempt therefore ends its 72 key
  // bytes with 0 where the stored password has "k", and the two differ.
  EXPECT_EQ(VerifyPassword(*hash.value, p72.substr(0, 71)).error, "password is incorrect");

  auto refused = HashPassword(std::string(73, 'k'));
  EXPECT_FALSE(refused.ok());
  EXPECT_EQ(refused.error, "could not hash password bcrypt: password length exceeds 72 bytes");
  EXPECT_FALSE(HashPassword(std::string(100000, 'k')).ok());
}

// Hashing the same text twice must give different strings, since each call draws its own salt.
// Verification reads the salt back out of the stored hash, so both still match. The attempt with a
// trailing blank fails because nothing is trimmed.
TEST(HashPasswordTest, SaltIsFreshAndBothHashesVerify) {
  auto a = HashPassword("correct horse");
  auto b = HashPassword("correct horse");
  ASSERT_TRUE(a.ok() && b.ok());
  EXPECT_NE(*a.value, *b.value);
  EXPECT_EQ(a.value->size(), 60u);
  EXPECT_TRUE(VerifyPassword(*a.value, "correct horse").ok());
  EXPECT_TRUE(VerifyPassword(*b.value, "correct horse").ok());
  EXPECT_EQ(VerifyPassword(*a.value, "correct horse ").error, "password is incorrect");
}

// An empty password is accepted here, so a minimum length is not enforced at this level. The NUL
// case needs the s suffix: it keeps all five bytes, while a plain literal converted to std::string
// would stop after "ab".
TEST(HashPasswordTest, EmptyPasswordIsHashedAndNulIsRefused) {
  auto empty = HashPassword("");
  ASSERT_TRUE(empty.ok()) << empty.error;
  EXPECT_TRUE(LooksLikeBcryptHash(*empty.value));
  EXPECT_EQ(VerifyPassword(*empty.value, "x").error, "password is incorrect");

  // bcrypt in C would stop at the NUL and accept "ab" for "ab\0cd".
  auto nul = HashPassword("ab\0cd"s);
  EXPECT_FALSE(nul.ok());
  EXPECT_EQ(nul.error, "could not hash password bcrypt: password contains a NUL byte");
}

// ---------------------------------------------------------------------------------------------
// Verification.

TEST(VerifyPasswordTest, KnownVectorsOfEveryVersionLabel) {
  struct Case {
    const char* hash;
    std::string password;
    bool match;
  };
  // The long password holds exactly 72 characters before its tail, so the tail must not count. For
  // the spare salt bits: 22 characters of 6 bits carry 132 bits for a 128-bit salt, which leaves
  // the low 4 bits of the last one unused, and "." and "/" differ only there.
  const std::vector<Case> cases = {
      {kUU, "U*U", true},
      {kUU, "U*U*", false},
      {kUU, "u*u", false},
      {kEmpty, "", true},
      {kEmpty, " ", false},
      {"$2a$05$abcdefghijklmnopqrstuu5s2v8.iXieOjg/.AySBTTZIIVFJeBui",
       "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"
       "chars after 72 are ignored",
       true},
      // Bytes >= 0x80: every label is plain bcrypt, whatever libxcrypt's own "$2a$" mode does.
      {"$2a$05$/OK.fbVrR/bpIqNJ5ianF.CE5elHaaO4EbggVDjb8P19RukzXSM3e", "\xff\xff\xa3", true},
      {"$2b$05$/OK.fbVrR/bpIqNJ5ianF.CE5elHaaO4EbggVDjb8P19RukzXSM3e", "\xff\xff\xa3", true},
      {"$2y$05$/OK.fbVrR/bpIqNJ5ianF.CE5elHaaO4EbggVDjb8P19RukzXSM3e", "\xff\xff\xa3", true},
      {"$2$05$/OK.fbVrR/bpIqNJ5ianF.CE5elHaaO4EbggVDjb8P19RukzXSM3e", "\xff\xff\xa3", true},
      // libxcrypt's "$2a$" countermeasure result is not what other implementations store.
      {"$2a$05$/OK.fbVrR/bpIqNJ5ianF.nqd1wy.pTMdcvrRWxyiGL2eMz.2a85.", "\xff\xff\xa3", false},
      // Unused low bits of the last salt character do not matter.
      {"$2b$05$/OK.fbVrR/bpIqNJ5ianF/CE5elHaaO4EbggVDjb8P19RukzXSM3e", "\xff\xff\xa3", true},
      // A NUL among the first 72 bytes never matches (the head alone would under C bcrypt).
      {kUU, "U*U\0tail"s, false},
  };
  for (const auto& c : cases) {
    const Status s = VerifyPassword(c.hash, c.password);
    if (c.match) {
      EXPECT_TRUE(s.ok()) << c.hash << ": " << s.error;
    } else {
      // The exact text matters: a vector that failed because its hash was found malformed would
      // give another error and not pass as a mismatch.
      EXPECT_EQ(s.error, "password is incorrect") << c.hash;
    }
  }
}

// The cost has to be taken from the stored hash, here 12, and not from the cost 10 that
// HashPassword uses. The hash is made with libxcrypt directly, as HashPassword offers no cost to
// choose.
TEST(VerifyPasswordTest, HashOfAnotherCostVerifies) {
  std::array<unsigned char, 16> salt_bytes{};
  // A fixed, varied salt keeps the test repeatable. The cast keeps the low byte: i = 7 gives 270,
  // stored as 14.
  for (std::size_t i = 0; i < salt_bytes.size(); ++i) salt_bytes[i] = static_cast<unsigned char>(i * 37 + 11);
  std::array<char, CRYPT_GENSALT_OUTPUT_SIZE> setting{};
  ASSERT_NE(crypt_gensalt_rn("$2b$", 12, reinterpret_cast<const char*>(salt_bytes.data()), 16,
                             setting.data(), static_cast<int>(setting.size())),
            nullptr);
  auto data = std::make_unique<crypt_data>();
  const char* out = crypt_rn("twelve rounds", setting.data(), data.get(), sizeof(crypt_data));
  ASSERT_NE(out, nullptr);
  std::string hash = out;
  // Index 2 is the version letter. For this short ASCII password "2a" and "2b" yield the same
  // digest, so only the label changes and the hash still verifies.
  hash[2] = 'a';
  ASSERT_EQ(hash.substr(0, 7), "$2a$12$");
  EXPECT_TRUE(VerifyPassword(hash, "twelve rounds").ok());
}

// The shortest accepted text is 59 characters, the length of the "$2$" form without a letter; 58
// is refused as too short. Length is looked at before the leading "$", as the plain-text row
// shows.
TEST(VerifyPasswordTest, StoredTextThatIsNotABcryptHash) {
  const std::string tail = std::string(kUU).substr(7);  // 53 characters of salt and digest
  const std::string prefix = "could not verify password: ";
  struct Case {
    std::string stored;
    std::string reason;
  };
  // "\xff" is split from "2a" because a hex escape would otherwise swallow the following hex
  // digits. The message prints that byte as the character U+00FF, hence two UTF-8 bytes. In the
  // last row the offset counts from the start of the salt, where "!" has index 5.
  const std::vector<Case> cases = {
      {"", "crypto/bcrypt: hashedSecret too short to be a bcrypted password"},
      {std::string(kUU).substr(0, 58), "crypto/bcrypt: hashedSecret too short to be a bcrypted password"},
      {"plain-text-password", "crypto/bcrypt: hashedSecret too short to be a bcrypted password"},
      {"x2a$05$" + tail,
       "crypto/bcrypt: bcrypt hashes must start with '$', but hashedSecret started with 'x'"},
      {"\xff" "2a$05$" + tail,
       "crypto/bcrypt: bcrypt hashes must start with '$', but hashedSecret started with '\xc3\xbf'"},
      {"$9a$05$" + tail,
       "crypto/bcrypt: bcrypt algorithm version '9' requested is newer than current version '2'"},
      {"$2x$05$" + tail, "crypto/bcrypt: bcrypt hash version '2x' is not supported"},
      {"$1a$05$" + tail, "crypto/bcrypt: bcrypt hash version '1a' is not supported"},
      {"$2ab$5$" + tail, "crypto/bcrypt: bcrypt hash version '2ab' is not supported"},
      {"$2a$99$" + tail, "crypto/bcrypt: cost 99 is outside allowed range (4,31)"},
      {"$2a$03$" + tail, "crypto/bcrypt: cost 3 is outside allowed range (4,31)"},
      {"$2a$32$" + tail, "crypto/bcrypt: cost 32 is outside allowed range (4,31)"},
      {"$2a$x5$" + tail, "strconv.Atoi: parsing \"x5\": invalid syntax"},
      {"$2a$05x" + tail, "crypto/bcrypt: malformed bcrypt hash: no '$' after the cost"},
      {"$2a$05$CCCCC!CCCCCCCCCCCCCCC." + tail.substr(22), "illegal base64 data at input byte 5"},
  };
  for (const auto& c : cases) {
    // "U*U" is the right password for the digest in tail, so it is the damaged text alone that
    // makes verification fail.
    EXPECT_EQ(VerifyPassword(c.stored, "U*U").error, prefix + c.reason) << c.stored;
  }
}

// The header is readable here, so the outcome is a plain mismatch and not a format error. The
// 61-character text shows that agreeing on the first 60 is not enough.
TEST(VerifyPasswordTest, WellFormedPrefixWithWrongDigestLengthIsAMismatch) {
  EXPECT_EQ(VerifyPassword(std::string(kUU) + "x", "U*U").error, "password is incorrect");
  EXPECT_EQ(VerifyPassword(std::string(kUU).substr(0, 59), "U*U").error, "password is incorrect");
}

// Only the shape is judged: length 60, label 2a, 2b or 2y, a two-digit cost from 04 to 31, and the
// bcrypt alphabet. This is stricter than VerifyPassword, which also takes the "$2$" label.
TEST(LooksLikeBcryptHashTest, Table) {
  const std::string tail = std::string(kUU).substr(7);
  struct Case {
    std::string text;
    bool expected;
  };
  const std::vector<Case> cases = {
      {kUU, true},
      {"$2b$10$" + tail, true},
      {"$2y$31$" + tail, true},
      {"$2a$04$" + tail, true},
      {"$2x$10$" + tail, false},
      {"$2$10$" + tail, false},
      {"$2a$03$" + tail, false},
      {"$2a$32$" + tail, false},
      {"$2a$1x$" + tail, false},
      {"$2a$10$" + tail + "A", false},
      {"$2a$10$" + tail.substr(1), false},
      {"$2a$10$" + tail.substr(1) + "!", false},
      {"$2a$10!" + tail, false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(LooksLikeBcryptHash(c.text), c.expected) << c.text;
}

// ---------------------------------------------------------------------------------------------
// Random identifiers.

TEST(RandomTest, UuidV4FormatAndUniqueness) {
  std::set<std::string> seen;
  for (int i = 0; i < 2000; ++i) {
    const std::string u = NewUuidV4();
    ASSERT_EQ(u.size(), 36u) << u;
    for (std::size_t k = 0; k < u.size(); ++k) {
      if (k == 8 || k == 13 || k == 18 || k == 23) {
        ASSERT_EQ(u[k], '-') << u;
      } else {
        ASSERT_TRUE((u[k] >= '0' && u[k] <= '9') || (u[k] >= 'a' && u[k] <= 'f')) << u;
      }
    }
    ASSERT_EQ(u[14], '4') << u;                                       // version
    // The top two bits of this digit are fixed to 10, which leaves 8, 9, a and b.
    ASSERT_NE(std::string("89ab").find(u[19]), std::string::npos) << u;  // variant
    seen.insert(u);
  }
  // Version and variant fix 6 of the 128 bits, so a repeat among 2000 draws of 122 random bits
  // points to a broken source and not to chance.
  EXPECT_EQ(seen.size(), 2000u);
}

TEST(RandomTest, AlnumUsesTheWholeAlphabetOnly) {
  EXPECT_EQ(RandomAlnum(0), "");
  const std::string s = RandomAlnum(20000);
  ASSERT_EQ(s.size(), 20000u);
  std::set<char> used(s.begin(), s.end());
  for (char c : used) {
    ASSERT_TRUE((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) << c;
  }
  // 26 + 26 + 10 characters. Even draws give each about 322 hits, so one that never appears means
  // it cannot be drawn.
  EXPECT_EQ(used.size(), 62u);  // every character shows up in 20000 draws
  EXPECT_NE(RandomAlnum(16), RandomAlnum(16));
}

}  // namespace
}  // namespace kb::auth
