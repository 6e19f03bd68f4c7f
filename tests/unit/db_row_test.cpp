// Reading date-times from result rows: every text a database hands back either gives the instant
// it names or fails; nothing reads as another instant (the epoch, or a clock shifted by an offset
// that an answer cannot show).
#include <gtest/gtest.h>

#include <cstring>

#include "db/database.hpp"
#include "db/record.hpp"

namespace {

kb::db::ResultSet OneCell(const char* text) {
  kb::db::ResultSet set;
  set.Reset(1);
  set.AddCell(text, text == nullptr ? 0 : std::strlen(text), text == nullptr);
  return set;
}

struct Stamped {
  std::optional<kb::utils::Time> At;
  template <class Self, class V>
  static void Fields(Self& s, V&& v) {
    v("at", s.At);
  }
};

struct Required {
  kb::utils::Time At;
  template <class Self, class V>
  static void Fields(Self& s, V&& v) {
    v("at", s.At);
  }
};

TEST(DbRow, DateTimesGiveTheirInstantOrFail) {
  struct Case {
    const char* text;
    int64_t unix_seconds;
    int32_t offset;
  } good[] = {
      {"2024-05-01 10:00:00+07", 1714532400, 25200},             // PostgreSQL at +07:00
      {"2024-05-01 03:00:00.000000", 1714532400, 0},             // MySQL, UTC
      {"9999-12-31 23:59:59+07", 253402275599, 25200},
      {"1900-01-01 07:07:12+07:07:12", -2208988800, 0},          // mean solar offset: shown in UTC
      {"0001-01-01 07:07:12+07:07:12", -62135596800, 0},
  };
  for (const auto& c : good) {
    auto set = OneCell(c.text);
    auto t = set.row(0).Time(0);
    ASSERT_TRUE(t.has_value()) << c.text;
    EXPECT_EQ(t->unix_seconds, c.unix_seconds) << c.text;
    EXPECT_EQ(t->offset_seconds, c.offset) << c.text;
    EXPECT_FALSE(kb::utils::FormatRfc3339(*t).empty()) << c.text;
  }
  for (const char* text : {"10000-01-01 06:59:59+07", "0000-00-00 00:00:00", "0001-12-31 16:52:48+07:07:12 BC",
                           "infinity", ""}) {
    auto set = OneCell(text);
    EXPECT_THROW(set.row(0).Time(0), kb::db::Error) << text;
    Stamped record;
    EXPECT_THROW(kb::db::ReadRecord(set.row(0), record), kb::db::Error) << text;
  }
  auto null = OneCell(nullptr);
  EXPECT_FALSE(null.row(0).Time(0).has_value());
  Stamped stamped;
  kb::db::ReadRecord(null.row(0), stamped);
  EXPECT_FALSE(stamped.At.has_value());
  Required required;
  EXPECT_THROW(kb::db::ReadRecord(null.row(0), required), kb::db::Error);
}

}  // namespace
