// The settlement rule of a payment against its debt (tolerance 0.005), and the date-only form
// rule of the payment and debt dates.
#include <gtest/gtest.h>

#include <ctime>
#include <optional>

#include "model/settlement.hpp"
#include "utils/time.hpp"

namespace {

TEST(Settlement, ChecksAndNewAmounts) {
  struct Case {
    double nominal, paid, sisa, amount;
    const char* error;  // nullptr: settles
    double new_paid, new_sisa;
    bool paid_off;
  } cases[] = {
      {100000, 0, 100000, 40000, nullptr, 40000, 60000, false},
      {100000, 40000, 60000, 60000, nullptr, 100000, 0, true},
      {100000, 100000, 0, 1, "Sudah lunas", 0, 0, false},
      {100, 99.996, 0.004, 1, "Sudah lunas", 0, 0, false},      // a remainder within the tolerance
      {100, 0, 100, 100.005, nullptr, 100.005, 0, true},        // at the tolerance: passes, closes
      {100, 0, 100, 100.0051, "Nominal melebihi sisa", 0, 0, false},
      {100, 0, 100, 1000, "Nominal melebihi sisa", 0, 0, false},  // above both: sisa first
      {100, 0, 200, 150, "Nominal melebihi total", 0, 0, false},
      {100, 0, 200, 100.004, nullptr, 100.004, 99.996, false},
      {100, 0, 100, 0, "Nominal bayar tidak valid", 0, 0, false},
      {100, 0, 100, -1, "Nominal bayar tidak valid", 0, 0, false},
      {100, 0, -10, 5, "Nominal melebihi sisa", 0, 0, false},  // a debt stored below 0 takes nothing
  };
  for (const auto& c : cases) {
    auto s = kb::model::Settle(c.nominal, c.paid, c.sisa, c.amount);
    if (c.error != nullptr) {
      EXPECT_EQ(s.error, c.error) << c.sisa << " " << c.amount;
      continue;
    }
    ASSERT_TRUE(s.ok()) << s.error << " " << c.sisa << " " << c.amount;
    EXPECT_DOUBLE_EQ(s.value->jmlh_terbayar, c.new_paid);
    EXPECT_NEAR(s.value->sisa, c.new_sisa, 1e-9);
    EXPECT_EQ(s.value->paid_off, c.paid_off) << c.sisa << " " << c.amount;
    if (c.paid_off) {
      EXPECT_EQ(s.value->sisa, 0.0);  // stored as exactly 0
    }
  }
}

int64_t LocalMidnight(int year, int month, int day) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_isdst = -1;
  return std::mktime(&tm);
}

TEST(Settlement, DatesOfFormsAndTheDayCut) {
  auto day = kb::utils::ParseLocalDay("2024-02-29");
  ASSERT_TRUE(day);
  EXPECT_EQ(day->unix_seconds, LocalMidnight(2024, 2, 29));
  for (const char* bad : {"2023-02-29", "2024-13-01", "2024-2-1", "2024-02-01T00:00:00Z", "", "abcd-ef-gh"}) {
    EXPECT_FALSE(kb::utils::ParseLocalDay(bad)) << bad;
  }
  // The day cut reads the date in the time's own zone.
  struct Cut {
    const char* in;
    const char* out;
  } cuts[] = {
      {"2026-03-05T23:30:00+07:00", "2026-03-05T00:00:00Z"},
      {"2026-03-05T23:30:00-05:00", "2026-03-05T00:00:00Z"},
      {"2026-03-05T00:00:00Z", "2026-03-05T00:00:00Z"},
      {"1969-12-31T12:00:00Z", "1969-12-31T00:00:00Z"},
  };
  for (const auto& c : cuts) {
    EXPECT_EQ(kb::utils::FormatRfc3339(kb::utils::DateAtUtcMidnight(*kb::utils::ParseRfc3339(c.in))), c.out) << c.in;
  }
}

}  // namespace
