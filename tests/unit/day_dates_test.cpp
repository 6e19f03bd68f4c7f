// Calendar days as request dates (midnight in the server's zone) and as range bounds at a fixed
// offset, the binding of day-dated records from forms and JSON, the body's own form fields, and the
// integer parser's failure text of path ids.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "controller/path_id.hpp"
#include "http/binding.hpp"
#include "utils/time.hpp"

namespace {

// Runs the body with TZ set to `zone`, then restores the previous zone.
template <class F>
void InZone(const char* zone, F&& body) {
  const char* old = std::getenv("TZ");
  // The value is copied because the pointer from getenv may no longer be valid once setenv changes
  // the variable.
  std::string saved = old != nullptr ? old : "";
  setenv("TZ", zone, 1);
  // The C library's zone data follows TZ only after tzset, so it is called after the change and
  // again after the restore.
  tzset();
  // TZ belongs to the whole process. An ASSERT that fails in the body returns only from the
  // lambda, so the zone is still restored afterwards.
  body();
  // A TZ that was unset has to be unset again: an empty TZ means UTC, not the system's own zone.
  if (old != nullptr) {
    setenv("TZ", saved.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}

TEST(DayDates, MidnightInTheServersZone) {
  InZone("UTC", [] {
    auto t = kb::utils::ParseLocalDay("2027-03-01");
    ASSERT_TRUE(t);
    // 1803859200 is 2027-03-01T00:00:00Z, the base for the other expected values of this day.
    EXPECT_EQ(t->unix_seconds, 1803859200);
    EXPECT_EQ(t->offset_seconds, 0);
  });
  // In a POSIX TZ text the sign counts westwards, so "WIB-7" lies seven hours ahead of UTC.
  // Midnight there comes seven hours before midnight UTC, while the stored offset is positive.
  InZone("WIB-7", [] {
    auto t = kb::utils::ParseLocalDay("2027-03-01");
    ASSERT_TRUE(t);
    EXPECT_EQ(t->unix_seconds, 1803859200 - 7 * 3600);
    EXPECT_EQ(t->offset_seconds, 7 * 3600);
    EXPECT_EQ(kb::utils::FormatRfc3339(*t), "2027-03-01T00:00:00+07:00");
  });
  InZone("UTC", [] {
    // Two sorts of refusal: days the calendar does not have, such as 29 February 2027, and texts
    // that are not exactly four, two and two digits with dashes. Blanks at either end are not
    // trimmed.
    for (const char* text : {"2027-02-29", "2028-02-30", "2027-13-01", "2027-00-10", "2027-1-01", "27-01-01",
                             "2027/01/01", "2027-01-01 ", " 2027-01-01", "2027-01-01T00:00:00Z", "", "0000-01-01",
                             "abcd-ef-gh"}) {
      EXPECT_FALSE(kb::utils::ParseLocalDay(text).has_value()) << text;
    }
    EXPECT_TRUE(kb::utils::ParseLocalDay("2028-02-29").has_value());
    EXPECT_TRUE(kb::utils::ParseLocalDay("0001-01-01").has_value());
    EXPECT_TRUE(kb::utils::ParseLocalDay("9999-12-31").has_value());
  });
}

// Range bounds from calendar days at a fixed offset: midnights as instants, the calendar's first
// and last days leaving their side open where their midnight lies outside the storable instants,
// and every bound given storable and writable as text (10000-01-01T00:00:00+14:00 is not).
TEST(DayDates, RangeBoundsAtAFixedOffset) {
  using kb::utils::DayRangeBound;
  constexpr int32_t kPlus7 = 7 * 3600;
  constexpr int64_t k20240301 = 1709251200;      // 2024-03-01T00:00:00Z
  constexpr int64_t k00010101 = -62135596800;    // 0001-01-01T00:00:00Z, the first storable instant
  constexpr int64_t k100000101 = 253402300800;   // 10000-01-01T00:00:00Z
  // With `after` set, the bound is the midnight that ends the day, so a range takes instants
  // before it and needs no 23:59:59. For 2024-03-01 at +07:00 that is 1709251200 + 86400 - 25200 =
  // 1709312400, or 17:00 UTC on the same date.
  struct Case {
    const char* day;
    int32_t offset;
    bool after;
    std::optional<int64_t> at;  // nothing: the side is open
  } cases[] = {
      {"2024-03-01", kPlus7, false, k20240301 - kPlus7},
      {"2024-03-01", kPlus7, true, k20240301 + 86400 - kPlus7},
      {"2024-02-29", 0, true, k20240301},
      {"0001-01-01", kPlus7, false, std::nullopt},  // 0000-12-31T17:00:00Z
      {"0001-01-01", kPlus7, true, k00010101 + 86400 - kPlus7},
      {"0001-01-01", 0, false, k00010101},
      {"0001-01-01", -5 * 3600, false, k00010101 + 5 * 3600},
      {"0001-01-02", kPlus7, false, k00010101 + 86400 - kPlus7},
      {"9999-12-31", kPlus7, true, std::nullopt},  // 10000-01-01T00:00:00+07:00, the end itself
      {"9999-12-31", 0, true, std::nullopt},
      {"9999-12-31", -14 * 3600, true, std::nullopt},
      {"9999-12-31", kPlus7, false, k100000101 - 86400 - kPlus7},
      {"9999-12-30", kPlus7, true, k100000101 - 86400 - kPlus7},
      {"9999-12-31", 14 * 3600, true, k100000101 - 14 * 3600},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.day) + (c.after ? " end " : " start ") + std::to_string(c.offset));
    auto bound = DayRangeBound(c.day, c.offset, c.after);
    // Two levels of optional with different meanings: the outer one is empty when the day or
    // offset is refused, the inner `at` when the day is fine but that side of the range stays
    // open.
    ASSERT_TRUE(bound.has_value());
    ASSERT_EQ(bound->at.has_value(), c.at.has_value());
    if (!c.at) continue;
    EXPECT_EQ(bound->at->unix_seconds, *c.at);
    EXPECT_EQ(bound->at->nanos, 0);
    // The bound is given in UTC whatever offset the day was read at; the offset has already gone
    // into the seconds.
    EXPECT_EQ(bound->at->offset_seconds, 0);
    EXPECT_TRUE(kb::utils::Storable(*bound->at));
    EXPECT_FALSE(kb::utils::FormatRfc3339(*bound->at).empty());
  }
  for (const char* text : {"0000-12-31", "0000-01-01", "10000-01-01", "2024-02-30", "2023-02-29", "2024-13-01",
                           "2024-00-10", "2024-1-01", "24-01-01", "2024/01/01", " 2024-01-01", "2024-01-01 ",
                           "2024-01-01T00:00:00Z", "", "abcd-ef-gh", "-001-01-01", "+999-01-01"}) {
    // A bad day must be refused on both sides and not come back as an open bound, which would
    // quietly drop the limit from a range.
    EXPECT_FALSE(DayRangeBound(text, kPlus7, false).has_value()) << text;
    EXPECT_FALSE(DayRangeBound(text, kPlus7, true).has_value()) << text;
  }
  // Fourteen hours either way is the widest offset taken. The table above uses exactly that on
  // both sides, and one second more is refused.
  EXPECT_FALSE(DayRangeBound("2024-03-01", 14 * 3600 + 1, false).has_value());
  EXPECT_FALSE(DayRangeBound("2024-03-01", -14 * 3600 - 1, true).has_value());
}

// One optional and one plain time, since the binder has to fill both kinds.
struct DayDated {
  std::optional<kb::utils::Time> due_date;
  kb::utils::Time date;
  // Switches form fields to calendar days. JSON bodies of the same record still need full RFC 3339
  // times, as the refused cases below show.
  static constexpr bool kFormDatesAreDays = true;
  template <class Self, class V>
  static void Fields(Self& s, V&& v) {
    v("due_date", s.due_date);
    v("date", s.date);
  }
};

// Binds a body into a fresh record; the name passed on is the prefix in the error texts, as in
// "DayDated.due_date".
kb::Result<DayDated> Bind(const std::string& body, const std::string& type) {
  kb::http::Request req;
  req.method = "POST";
  req.body = body;
  req.headers.push_back({"Content-Type", type});
  kb::http::Context c(std::move(req));
  DayDated in;
  kb::Status st = kb::http::Bind(c, in, "DayDated");
  if (!st.ok()) return kb::Fail<DayDated>(st.error);
  return kb::Ok(in);
}

TEST(DayDates, FormsGiveDaysJsonGivesRfc3339) {
  InZone("UTC", [] {
    const std::string form = "application/x-www-form-urlencoded";
    auto days = Bind("due_date=2027-03-01&date=2027-03-02", form);
    ASSERT_TRUE(days.ok()) << days.error;
    // The day becomes midnight in the zone set by InZone; without the fixed zone the expected
    // seconds would depend on the machine.
    EXPECT_EQ(days.value->due_date->unix_seconds, 1803859200);
    EXPECT_EQ(days.value->date.unix_seconds, 1803859200 + 86400);
    // An empty form field leaves the field as it is (no epoch).
    auto empty = Bind("due_date=&date=", form);
    ASSERT_TRUE(empty.ok()) << empty.error;
    EXPECT_FALSE(empty.value->due_date.has_value());
    auto json = Bind(R"({"due_date":"2027-03-01T10:00:00+07:00"})", "application/json");
    ASSERT_TRUE(json.ok()) << json.error;
    // 10:00 at +07:00 is 03:00 UTC, hence three hours past the day's midnight.
    EXPECT_EQ(json.value->due_date->unix_seconds, 1803859200 + 3 * 3600);

    // Each encoding refuses the other's date form: a form does not take a full timestamp, JSON
    // does not take a bare day. The whole text is compared because it names the value, the field
    // and, for forms, the expected layout.
    struct {
      std::string body;
      std::string type;
      std::string error;
    } refused[] = {
        {"due_date=2027-03-01T00:00:00Z", form,
         "parsing time \"2027-03-01T00:00:00Z\" for field DayDated.due_date: expected year-month-day (2006-01-02)"},
        {"date=01-03-2027", form,
         "parsing time \"01-03-2027\" for field DayDated.date: expected year-month-day (2006-01-02)"},
        {R"({"due_date":"2027-03-01"})", "application/json",
         "parsing time \"2027-03-01\" for field DayDated.due_date: invalid time"},
    };
    for (const auto& t : refused) {
      auto r = Bind(t.body, t.type);
      EXPECT_FALSE(r.ok()) << t.body;
      EXPECT_EQ(r.error, t.error) << t.body;
    }
  });
}

TEST(DayDates, OwnFormFieldsLeaveOutTheQueryString) {
  kb::http::Request req;
  req.method = "GET";
  req.body = "gmt=3";
  // gmt stands in both the body and the query with different values, and tz only in the query, so
  // the lookups below show which source each one reads.
  req.raw_query = "gmt=9&tz=1";
  req.headers.push_back({"Content-Type", "application/x-www-form-urlencoded"});
  kb::http::Context c(std::move(req));
  auto body = kb::http::ParsedBody(c);
  ASSERT_TRUE(body.ok());
  ASSERT_NE((*body.value)->FindOwn("gmt"), nullptr);
  EXPECT_EQ((*body.value)->FindOwn("gmt")->text, "3");
  // FindOwn looks at the body's fields alone, while Find also reaches the query string. A caller
  // that must not let a URL supply a value has to use FindOwn.
  EXPECT_EQ((*body.value)->FindOwn("tz"), nullptr);
  EXPECT_NE((*body.value)->Find("tz"), nullptr);
}

TEST(PathIds, TheIntegerParsersFailureText) {
  // The text is reproduced to the letter, including how the input is quoted: quotes and
  // backslashes are escaped and a control byte is written as \x01. Well-formed digits that do not
  // fit 64 bits get "value out of range" instead of "invalid syntax"; -9223372036854775809 is just
  // one below the smallest value.
  struct {
    const char* text;
    const char* want;
  } cases[] = {
      {"abc", "strconv.Atoi: parsing \"abc\": invalid syntax"},
      {"", "strconv.Atoi: parsing \"\": invalid syntax"},
      {"-", "strconv.Atoi: parsing \"-\": invalid syntax"},
      {"1 ", "strconv.Atoi: parsing \"1 \": invalid syntax"},
      {"3.5", "strconv.Atoi: parsing \"3.5\": invalid syntax"},
      {"a\"b\\", "strconv.Atoi: parsing \"a\\\"b\\\\\": invalid syntax"},
      {"\x01", "strconv.Atoi: parsing \"\\x01\": invalid syntax"},
      {"99999999999999999999", "strconv.Atoi: parsing \"99999999999999999999\": value out of range"},
      {"-9223372036854775809", "strconv.Atoi: parsing \"-9223372036854775809\": value out of range"},
  };
  for (const auto& t : cases) EXPECT_EQ(kb::controller::IntegerParserFailure(t.text), t.want) << t.text;
}

}  // namespace
