// Date-times written and read back over HTTP on both databases. PostgreSQL sessions show times at
// +07:00 and MySQL stores UTC, so a value must be refused when written unless both can carry it;
// a stored value that cannot be read fails its request instead of answering another instant; and
// the stock count's date takes RFC 3339 with a zone only.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "app_fixture.hpp"
#include "responses/json_writer.hpp"

using kbtest::ApiResult;
using kbtest::App;
using kbtest::Backend;
using json = nlohmann::ordered_json;

namespace {

// The instant an answer's date-time text names.
int64_t UnixOf(const json& text) {
  if (!text.is_string()) return INT64_MIN;
  auto t = kb::utils::ParseTimestamp(text.get<std::string>());
  return t ? t->unix_seconds : INT64_MIN;
}

class DateTimes : public kbtest::CompanyTest {
 protected:
  int64_t Rows(const std::string& table) { return db().Query("SELECT count(*) FROM " + table).row(0).Int(0); }

  // Product creation is a multipart form of text fields here.
  ApiResult CreateProduct(const std::string& warranty) {
    return app_->CallRaw("POST", "/api/v1/produk/", owner_.token,
                         kbtest::Multipart({{"comp_id", std::to_string(comp_)}, {"nama", "Layar"}, {"jml", "4"},
                                            {"masa_garansi", warranty}}),
                         kbtest::kMultipartType);
  }
  int64_t Product() {
    int64_t id = db().Insert("INSERT INTO produk (comp_id, nama) VALUES (?, 'Layar')", {comp_});
    db().Exec("INSERT INTO stok (jml, produk_id, hpp) VALUES (3, ?, 100)", {id});
    return id;
  }
  ApiResult Count(int64_t product, const json& date) {
    return app_->Call("POST", "/api/v1/stok_opname/", owner_.token,
                      {{"comp_id", comp_}, {"prd_id", product}, {"jumlah_dihitung", 2}, {"date", date}});
  }
};

TEST_P(DateTimes, WarrantyDatesOutsideWhatBothZonesCarryAreRefused) {
  struct Case {
    const char* text;
    int64_t unix_seconds;  // INT64_MIN: refused
  } cases[] = {
      {"9999-12-31 23:59:59", INT64_MIN},  // year 10000 at +07:00
      {"9999-12-31 17:00:00", INT64_MIN},  // 10000-01-01T00:00:00+07:00
      {"0000-12-31 23:59:59", INT64_MIN},  // year 0 in UTC
      {"9999-12-31 16:59:59", 253402275599},
      {"0001-01-01 00:00:00", -62135596800},
      {"2025-01-31 10:20:30", 1738318830},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const int64_t before = Rows("produk");
    auto r = CreateProduct(c.text);
    if (c.unix_seconds == INT64_MIN) {
      EXPECT_EQ(r.status, 400) << r.body;
      EXPECT_EQ(r.message().rfind("parsing time \"" + std::string(c.text) + "\"", 0), 0u) << r.message();
      EXPECT_EQ(Rows("produk"), before);
      continue;
    }
    ASSERT_EQ(r.status, 200) << r.body;
    EXPECT_EQ(UnixOf(r.data()["produk"]["masa_garansi"]), c.unix_seconds);
    // Read back through each database's own zone, it names the same instant.
    auto detail = app_->Call("GET", "/api/v1/produk/" + std::to_string(r.data()["produk"].value("id", 0)), owner_.token);
    ASSERT_EQ(detail.status, 200) << detail.body;
    EXPECT_EQ(UnixOf(detail.data()["masa_garansi"]), c.unix_seconds) << detail.body;
  }
}

TEST_P(DateTimes, AStoredDateTimeThatCannotBeReadFailsTheRequest) {
  auto made = CreateProduct("2025-01-31 10:20:30");
  ASSERT_EQ(made.status, 200) << made.body;
  const std::string path = "/api/v1/produk/" + std::to_string(made.data()["produk"].value("id", 0));
  // Written past the server's checks: PostgreSQL shows this instant as year 10000 at +07:00, and
  // MySQL can hold the zero date, which is no instant at all.
  if (GetParam() == Backend::Postgres) {
    db().Exec("UPDATE produk SET masa_garansi = '9999-12-31 23:59:59+00'");
  } else {
    db().Exec("SET STATEMENT sql_mode = '' FOR UPDATE produk SET masa_garansi = '0000-00-00 00:00:00'");
  }
  for (const char* target : {"detail", "list"}) {
    SCOPED_TRACE(target);
    auto r = app_->Call("GET", std::string(target) == "detail" ? path : "/api/v1/produk/", owner_.token);
    EXPECT_EQ(r.status, 400) << r.body;
    EXPECT_EQ(r.body.find("1970-01-01"), std::string::npos) << r.body;
    EXPECT_TRUE(r.data().is_null() || r.data().empty()) << r.body;
  }
  EXPECT_NE(app_->server().Stderr().find("unreadable date-time"), std::string::npos);
}

TEST_P(DateTimes, StockCountDatesTakeRfc3339WithAZone) {
  const int64_t product = Product();
  struct Case {
    const char* text;
    int64_t unix_seconds;  // INT64_MIN: refused
    const char* reason;
  } cases[] = {
      {"2024-05-01 10:00:00", INT64_MIN, "invalid time"},
      {"2024-05-01T10:00:00", INT64_MIN, "invalid time"},
      {"2024-05-01 10:00:00+07:00", INT64_MIN, "invalid time"},
      {"2024-05-01T10:00:00+07", INT64_MIN, "invalid time"},
      {"2024-05-01T10:00:00+0700", INT64_MIN, "invalid time"},
      {"9999-12-31T23:59:59Z", INT64_MIN, "time out of range"},
      {"2024-05-01T10:00:00+07:00", 1714532400, nullptr},
      {"2024-05-01T10:00:00.25Z", 1714557600, nullptr},
      {"9999-12-31T23:59:59+07:00", 253402275599, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const int64_t before = Rows("stok_opname");
    auto r = Count(product, c.text);
    if (c.unix_seconds == INT64_MIN) {
      EXPECT_EQ(r.status, 400) << r.body;
      EXPECT_EQ(r.message(), "parsing time \"" + std::string(c.text) + "\" for field StokOpnameTables.date: " + c.reason);
      EXPECT_EQ(Rows("stok_opname"), before);
      continue;
    }
    ASSERT_EQ(r.status, 200) << r.body;
    EXPECT_EQ(UnixOf(r.data()["date"]), c.unix_seconds) << r.body;
    const int64_t id = r.data()["id"];
    EXPECT_EQ(db().Query("SELECT date FROM stok_opname WHERE id = ?", {id}).row(0).Time(0)->unix_seconds,
              c.unix_seconds);
    auto read = app_->Call("GET", "/api/v1/stok_opname/" + std::to_string(id), owner_.token);
    EXPECT_EQ(UnixOf(read.data()["date"]), c.unix_seconds) << read.body;
  }

  // A form body follows the same rule, and so does the update (with its own failure text).
  auto form = app_->CallRaw("POST", "/api/v1/stok_opname/", owner_.token,
                            "comp_id=" + std::to_string(comp_) + "&prd_id=" + std::to_string(product) +
                                "&date=2024-05-01+10%3A00%3A00",
                            "application/x-www-form-urlencoded");
  EXPECT_EQ(form.message(), "parsing time \"2024-05-01 10:00:00\" for field StokOpnameTables.date: invalid time");
  const int64_t stored = db().Query("SELECT max(id) FROM stok_opname").row(0).Int(0);
  auto update = app_->Call("PUT", "/api/v1/stok_opname/" + std::to_string(stored), owner_.token,
                           {{"prd_id", product}, {"jumlah_dihitung", 1}, {"date", "2024-06-01T10:00:00"}});
  EXPECT_EQ(update.message(), "Invalid format");
  EXPECT_EQ(Rows("stok_opname"), 3);
  EXPECT_EQ(db().Query("SELECT date FROM stok_opname WHERE id = ?", {stored}).row(0).Time(0)->unix_seconds,
            253402275599);
}

INSTANTIATE_TEST_SUITE_P(BothDatabases, DateTimes, ::testing::Values(Backend::Postgres, Backend::MySql),
                         [](const auto& info) { return kbtest::BackendName(info.param); });

}  // namespace
