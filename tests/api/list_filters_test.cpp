// A list filter on an integer column whose value names no integer is refused alike on both
// databases, by the server and before any statement runs: PostgreSQL would refuse to compare such
// a text with the column, while MariaDB would compare its leading digits ("<id>abc" as <id>) and
// answer that company's rows. What PostgreSQL reads as an integer (blanks around it, a sign,
// leading zeros) still filters, on both.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "app/api_notes.hpp"
#include "app/routes.hpp"
#include "app_fixture.hpp"

using kbtest::ApiResult;
using kbtest::App;
using kbtest::Backend;
using kbtest::Ids;
using json = nlohmann::ordered_json;

namespace {

class IntegerFilters : public ::testing::TestWithParam<Backend> {
 protected:
  void SetUp() override {
    if (!kbtest::BackendAvailable(GetParam())) GTEST_SKIP() << "no database server";
    app_ = std::make_unique<App>(GetParam());
    owner_ = app_->CreateAccount("owner@toko.id");
    other_ = app_->CreateAccount("other@toko.id");
    comp_ = app_->CreateCompany("Toko A", owner_.id);
    theirs_ = app_->CreateCompany("Toko B", other_.id);
    outlet_ = db().Insert("INSERT INTO outlet (comp_id, outlet_name) VALUES (?, 'Pusat')", {comp_});
  }
  kb::db::Database& db() { return app_->db().Db(); }

  std::unique_ptr<App> app_;
  App::Account owner_, other_;
  int64_t comp_ = 0, theirs_ = 0, outlet_ = 0;
};

TEST_P(IntegerFilters, AValueThatNamesNoIntegerIsRefusedBeforeAnyStatement) {
  struct Route {
    const char* what;
    std::string path;  // up to the filter's value
    int64_t id;        // the filtered id that the list's one row carries
    int64_t row;       // that row
    bool reads_blanks;  // read as PostgreSQL reads an integer; the other lists take digits only
  } routes[] = {
      {"brands by company", "/api/v1/brand/?comp_id=", comp_,
       db().Insert("INSERT INTO brand (comp_id, nama) VALUES (?, 'Merk')", {comp_}), true},
      {"categories by outlet", "/api/v1/kategori/?outlet_id=", outlet_,
       db().Insert("INSERT INTO kategori (comp_id, outlet_id, nama) VALUES (?, ?, 'Layar')", {comp_, outlet_}), true},
      {"settings by company", "/api/v1/settings/?comp_id=", comp_,
       db().Insert("INSERT INTO settings (name, description, data_type, value, comp_id) VALUES ('a', 'b', 'c', 'd', ?)",
                   {comp_}),
       true},
      {"contacts by outlet", "/api/v1/profile/?outlet_id=", outlet_,
       db().Insert("INSERT INTO m_profile (comp_id, outlet_id, nama) VALUES (?, ?, 'Budi')", {comp_, outlet_}), true},
      {"outlets by company", "/api/v1/outlet/?comp_id=", comp_, outlet_, true},
      {"sales by company", "/api/v1/trx_jual/?comp_id=", comp_,
       db().Insert("INSERT INTO trx_jual (trx_code, comp_id) VALUES ('JLI-01012026-00000001', ?)", {comp_}), false},
  };
  struct Value {
    std::string text;  // "{id}" is replaced by the route's id, "{theirs}" by another company's id
    bool found;        // answers the route's row; else refused
    bool blanks = false;
  } values[] = {
      {"{id}abc", false},
      {"{id}.0", false},
      {"{id}e0", false},
      {"{id}%20{id}", false},
      {"abc", false},
      {"%20", false},
      {"{theirs}abc", false},
      {"9223372036854775808", false},  // beyond 64 bits
      {"{id}", true},
      {"%2B{id}", true},  // "+<id>"
      {"000{id}", true},
      {"%20{id}%20", true, true},
      {"%09{id}%0A", true, true},
  };
  for (const Route& route : routes) {
    for (const Value& v : values) {
      std::string value = v.text;
      for (auto [mark, id] : {std::pair{std::string("{id}"), route.id}, std::pair{std::string("{theirs}"), theirs_}}) {
        for (size_t at; (at = value.find(mark)) != std::string::npos;) {
          value.replace(at, mark.size(), std::to_string(id));
        }
      }
      const std::string path = route.path + value;
      SCOPED_TRACE(std::string(route.what) + ": " + path);
      ApiResult r = app_->Call("GET", path, owner_.token);
      if (v.found && (route.reads_blanks || !v.blanks)) {
        EXPECT_EQ(r.status, 200) << r.body;
        EXPECT_EQ(Ids(r.data()), std::vector<int64_t>{route.row}) << r.body;
        continue;
      }
      EXPECT_EQ(r.status, 400) << r.body;
      EXPECT_EQ(r.message(), "Data gagal diambil") << r.body;
      EXPECT_TRUE(r.data().is_null()) << r.body;
    }
  }
  // Refused by the server itself: no statement failed, so no request's log line notes a cause. The
  // lines are written in order, so once a last request's line is there, all are.
  app_->Call("GET", "/api/v1/");
  ASSERT_FALSE(app_->server().RequestLogLine("GET", "/api/v1/", 10000).empty());
  EXPECT_EQ(app_->server().Stdout().find("| cause: "), std::string::npos) << app_->server().Stdout();
}

// The API reference says of some lists that their handler reads a query key the list does not act
// on. Each such list holds one row of the caller's company, with every column a key could name
// filled in; every query key the reference lists for the route (but paging and order) is sent alone
// with a value that row does not hold. A key named as narrowing nothing answers the row, every other
// key narrows it away (or refuses), so a list that starts or stops acting on a key fails here until
// the reference says so.
TEST_P(IntegerFilters, KeysTheReferenceCallsInertNarrowNothingAndTheOthersNarrow) {
  const std::map<std::string, int64_t> rows = {
      {"GET /api/v1/produk/",
       db().Insert("INSERT INTO produk (comp_id, outlet_id, nama) VALUES (?, ?, 'Layar')", {comp_, outlet_})},
      {"GET /api/v1/trx_jual/",
       db().Insert("INSERT INTO trx_jual (trx_code, comp_id, outlet_id, customer_id, customer_nama, teknisi_id, "
                   "teknisi_nama, comp_nama, outlet_nama) VALUES ('JLI-01012026-00000001', ?, ?, 7, 'Budi', 8, "
                   "'Andi', 'Toko A', 'Pusat')",
                   {comp_, outlet_})},
      {"GET /api/v1/trx_jasa/d",
       db().Insert("INSERT INTO trx_jasa_detail (comp_id, outlet_id, jasa_trx_code, jasa_id, created_at) VALUES "
                   "(?, ?, 'JSA-01012026-00000001', 3, CURRENT_TIMESTAMP)",
                   {comp_, outlet_})},
  };
  // A value no row holds, by the key's kind.
  auto absent = [](const std::string& key) -> std::string {
    if (key == "start_date") return "2999-01-01";
    if (key == "end_date") return "1990-01-02";
    if (key.ends_with("_id")) return "999999";
    return "zz-nirgends";
  };
  size_t routes = 0;
  for (const auto& note : kb::app::RouteNotes()) {
    if (note.inert_query.empty()) continue;
    ++routes;
    ASSERT_TRUE(rows.contains(note.route)) << "no row for " << note.route << "; add one above";
    const auto entry = std::find_if(kb::app::RouteTable().begin(), kb::app::RouteTable().end(), [&](const auto& r) {
      return std::string(r.method) + " " + r.path == note.route;
    });
    ASSERT_NE(entry, kb::app::RouteTable().end()) << note.route;
    ASSERT_NE(entry->request, nullptr) << note.route;
    const std::string path = note.route.substr(note.route.find(' ') + 1);
    const int64_t row = rows.at(note.route);
    ApiResult all = app_->Call("GET", path, owner_.token);
    ASSERT_EQ(Ids(all.data()), std::vector<int64_t>{row}) << all.body;
    for (const std::string& key : entry->request().query) {
      if (key == "order_by" || key == "order_direction") continue;
      const bool inert =
          std::find(note.inert_query.begin(), note.inert_query.end(), key) != note.inert_query.end();
      ApiResult r = app_->Call("GET", path + "?" + key + "=" + absent(key), owner_.token);
      SCOPED_TRACE(note.route + " ?" + key + "=" + absent(key));
      if (inert) {
        EXPECT_EQ(r.status, 200) << r.body;
        EXPECT_EQ(Ids(r.data()), std::vector<int64_t>{row}) << r.body;
      } else {
        EXPECT_TRUE(r.status != 200 || r.data().is_null() || Ids(r.data()).empty()) << r.body;
      }
    }
  }
  EXPECT_EQ(routes, rows.size()) << "a row above belongs to no route whose note names inert keys";
}

INSTANTIATE_TEST_SUITE_P(BothDatabases, IntegerFilters, ::testing::Values(Backend::Postgres, Backend::MySql),
                         [](const auto& info) { return kbtest::BackendName(info.param); });

}  // namespace
