// Calendar days as request dates (midnight in the server's zone), the binding of day-dated records
// from forms and JSON, the body's own form fields, and the integer parser's failure text of path ids.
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
  std::string saved = old != nullptr ? old : "";
  setenv("TZ", zone, 1);
  tzset();
  body();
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
    EXPECT_EQ(t->unix_seconds, 1803859200);
    EXPECT_EQ(t->offset_seconds, 0);
  });
  InZone("WIB-7", [] {
    auto t = kb::utils::ParseLocalDay("2027-03-01");
    ASSERT_TRUE(t);
    EXPECT_EQ(t->unix_seconds, 1803859200 - 7 * 3600);
    EXPECT_EQ(t->offset_seconds, 7 * 3600);
    EXPECT_EQ(kb::utils::FormatRfc3339(*t), "2027-03-01T00:00:00+07:00");
  });
  InZone("UTC", [] {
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

struct DayDated {
  std::optional<kb::utils::Time> due_date;
  kb::utils::Time date;
  static constexpr bool kFormDatesAreDays = true;
  template <class Self, class V>
  static void Fields(Self& s, V&& v) {
    v("due_date", s.due_date);
    v("date", s.date);
  }
};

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
    EXPECT_EQ(days.value->due_date->unix_seconds, 1803859200);
    EXPECT_EQ(days.value->date.unix_seconds, 1803859200 + 86400);
    // An empty form field leaves the field as it is (no epoch).
    auto empty = Bind("due_date=&date=", form);
    ASSERT_TRUE(empty.ok()) << empty.error;
    EXPECT_FALSE(empty.value->due_date.has_value());
    auto json = Bind(R"({"due_date":"2027-03-01T10:00:00+07:00"})", "application/json");
    ASSERT_TRUE(json.ok()) << json.error;
    EXPECT_EQ(json.value->due_date->unix_seconds, 1803859200 + 3 * 3600);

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
  req.raw_query = "gmt=9&tz=1";
  req.headers.push_back({"Content-Type", "application/x-www-form-urlencoded"});
  kb::http::Context c(std::move(req));
  auto body = kb::http::ParsedBody(c);
  ASSERT_TRUE(body.ok());
  ASSERT_NE((*body.value)->FindOwn("gmt"), nullptr);
  EXPECT_EQ((*body.value)->FindOwn("gmt")->text, "3");
  EXPECT_EQ((*body.value)->FindOwn("tz"), nullptr);
  EXPECT_NE((*body.value)->Find("tz"), nullptr);
}

TEST(PathIds, TheIntegerParsersFailureText) {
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
