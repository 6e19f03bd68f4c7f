// The phone rule shared by account, company and sign-in writers.
#include <gtest/gtest.h>

#include "utils/phone.hpp"

namespace {

TEST(NormalizePhone, RewritesNationalFormsToPlus62) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"0812345678", "+62812345678"},   // national trunk prefix
      {"62812345678", "+62812345678"},  // country code without "+"
      {"+62812345678", "+62812345678"}, // already international
      {"0", "+62"},
      {"62", "+62"},
      {"00", "+620"},                   // only the first "0" is replaced
      {"6", "6"},                       // a lone "6" is no country code
      {"812345678", "812345678"},
      {"+1555123", "+1555123"},
      {"", ""},
      {"a@b.id", "a@b.id"},
      {" 0812", " 0812"},               // other text is kept as given
      {"0a", "+62a"},
  };
  for (const auto& c : cases) EXPECT_EQ(kb::utils::NormalizePhone(c.in), c.out) << '"' << c.in << '"';
}

TEST(NormalizePhone, IsIdempotent) {
  for (const char* in : {"0812", "62812", "+62812", "0", "6262"}) {
    std::string once = kb::utils::NormalizePhone(in);
    EXPECT_EQ(kb::utils::NormalizePhone(once), once) << in;
  }
}

}  // namespace
