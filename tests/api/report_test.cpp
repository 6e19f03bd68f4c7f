// Turnover reports over HTTP on both databases, against the rows of report_fixture.sql: the
// workbooks as openpyxl reads them (sheet, header, rows, widths, names with markup and control
// characters), which workbook each download path serves, the shop's days with the whole end day,
// the JSON table's paging and outlet filter, the caller's companies only, and bad criteria; a
// download of several streamed chunks of rows, and one whose database goes away in the middle.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "../tools/xlsx_read.hpp"
#include "app_fixture.hpp"
#include "tcp_proxy.hpp"

using kbtest::ApiResult;
using kbtest::App;
using kbtest::Backend;
using json = nlohmann::ordered_json;

namespace {

constexpr const char* kCompanyA = "Toko A & <B>";
const json kHeader = json::array({"No", "Nama Perusahaan", "Jumlah Transaksi", "Total Omset", "Rata-Rata Omset"});

class Report : public ::testing::TestWithParam<Backend> {
 protected:
  void SetUp() override {
    if (!kbtest::BackendAvailable(GetParam())) GTEST_SKIP() << "no database server";
    app_ = std::make_unique<App>(GetParam(), env_);
    owner_ = app_->CreateAccount("owner@toko.id");
    rival_ = app_->CreateAccount("rival@lain.id");
    a_ = app_->CreateCompany(kCompanyA, owner_.id);
    b_ = app_->CreateCompany("Toko Lain", rival_.id);
    LoadFixture();
    utara_ = Db().Query("SELECT id FROM outlet WHERE outlet_name = 'Cabang Utara'").row(0).Int(0);
  }

  kb::db::Database& Db() { return app_->db().Db(); }

  // The fixture's statements, one per line, on one transaction whose stamps are read as UTC.
  void LoadFixture() {
    std::ifstream in(std::string(KB_SOURCE_DIR) + "/tests/api/report_fixture.sql");
    ASSERT_TRUE(in.good());
    auto tx = Db().Begin();
    if (GetParam() == Backend::Postgres) tx->Exec("SET LOCAL TIME ZONE 'UTC'");
    std::string line;
    while (std::getline(in, line)) {
      if (line.empty() || line.rfind("--", 0) == 0) continue;
      tx->Exec(line.substr(0, line.rfind(';')));
    }
    ASSERT_EQ(tx->Commit(), "");
  }

  kbtest::HttpResult Get(const std::string& target, const App::Account& who) {
    return app_->server().Request("GET", target, "", {{"Authorization", "Bearer " + who.token}});
  }
  // A download: 200 with the workbook's type and a file name of the given stem; the workbook read.
  json Download(const std::string& target, const std::string& stem, const App::Account* who = nullptr) {
    auto r = Get(target, who ? *who : owner_);
    EXPECT_EQ(r.status, 200) << target << ": " << r.body;
    EXPECT_EQ(r.Header("content-type"), "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet");
    EXPECT_TRUE(std::regex_match(r.Header("content-disposition"),
                                 std::regex("attachment; filename=" + stem + "_20[0-9]{6}_[0-9]{6}\\.xlsx")))
        << target << ": " << r.Header("content-disposition");
    json book = kbtest::ReadWorkbook(r.body);
    EXPECT_TRUE(book.is_object()) << target << ": openpyxl could not open the workbook";
    return book;
  }
  json Rows(const std::string& target, const std::string& stem) {
    json book = Download(target, stem);
    if (!book.is_object()) return nullptr;
    EXPECT_EQ(book["sheets"], json::array({"Site Data"}));
    EXPECT_EQ(book["active"], "Site Data");
    EXPECT_TRUE(book["texts"].get<bool>()) << target;
    EXPECT_EQ(book["rows"][0], kHeader);
    return book["rows"];
  }
  ApiResult Table(const std::string& query, const App::Account* who = nullptr) {
    return app_->Call("GET", "/api/v1/report/pengeluaran/table/rutin?" + query, (who ? *who : owner_).token);
  }

  std::string A() const { return std::to_string(a_); }
  std::string B() const { return std::to_string(b_); }

  // `count` sales of A on the shop's 1 March 2024, none with lines, sale i (from 1) with the code
  // ...-<i, 8 digits> and the grand total SaleTotal(i), in one statement.
  void AddSales(int count) {
    std::string sql = "INSERT INTO trx_jual (trx_code, comp_id, grand_total, created_at) VALUES ";
    for (int i = 1; i <= count; ++i) {
      char code[32];
      std::snprintf(code, sizeof code, "JLI-01032024-%08d", i);
      if (i > 1) sql += ", ";
      sql += "('" + std::string(code) + "', " + A() + ", " + SaleTotal(i) + ", '2024-03-01 03:00:00')";
    }
    Db().Exec(sql);
  }
  static std::string SaleTotal(int i) {
    char total[32];
    std::snprintf(total, sizeof total, "%d.%02d", 1000000 + i * 7, i % 100);
    return total;
  }

  std::vector<std::string> env_;  // extra .env lines of the server
  std::unique_ptr<App> app_;
  App::Account owner_, rival_;
  int64_t a_ = 0, b_ = 0, utara_ = 0;
};

// libxlsxwriter stores a width with the column's padding added: a set width w reads back as a
// little more than w, never w + 1.
void ExpectWidth(const json& widths, const char* column, double width) {
  ASSERT_TRUE(widths[column].is_number()) << column << ": " << widths;
  EXPECT_GE(widths[column].get<double>(), width) << column;
  EXPECT_LT(widths[column].get<double>(), width + 1) << column;
}

json Row(int no, const std::string& name, const char* lines, const char* total) {
  return json::array({std::to_string(no), name.empty() ? json(nullptr) : json(name), lines, total, total});
}

// Each sale once: its line count (a sale without lines counts 1) and its grand total once; the
// deleted sale and B's sale are left out; highest code first; widths from the longest text.
TEST_P(Report, SalesWorkbook) {
  json rows = Rows("/api/v1/report/penjualan/omset?comp_id=" + A(), "report_penjualan_omset");
  EXPECT_EQ(rows, json::array({kHeader, Row(1, kCompanyA, "1.00", "200.00"), Row(2, kCompanyA, "3.00", "150.00"),
                        Row(3, kCompanyA, "1.00", "50.00")}));
  json book = Download("/api/v1/report/penjualan/omset?comp_id=" + A(), "report_penjualan_omset");
  ExpectWidth(book["widths"], "A", 4);
  ExpectWidth(book["widths"], "B", 17);  // "Nama Perusahaan" is longer than the name
  ExpectWidth(book["widths"], "C", 18);
  ExpectWidth(book["widths"], "D", 13);
  ExpectWidth(book["widths"], "E", 17);

  // A longer name with a control character: the character is dropped, the width follows the name.
  Db().Exec("UPDATE company SET comp_name = ? WHERE id = ?", {std::string("Toko A & <B>\x01 Sentosa Jaya"), a_});
  book = Download("/api/v1/report/penjualan/omset?comp_id=" + A(), "report_penjualan_omset");
  EXPECT_EQ(book["rows"][1][1], "Toko A & <B> Sentosa Jaya");
  ExpectWidth(book["widths"], "B", 27);
}

// Each service order once, its lines counted (0 without lines), its total not multiplied by them.
TEST_P(Report, ServiceWorkbook) {
  json rows = Rows("/api/v1/report/servis/nett_profit?comp_id=" + A(), "report_service_omset");
  EXPECT_EQ(rows, json::array({kHeader, Row(1, kCompanyA, "1.00", "60.00"), Row(2, kCompanyA, "0.00", "80.00"),
                        Row(3, kCompanyA, "1.00", "120.00"), Row(4, kCompanyA, "2.00", "80.00")}));
  // Naming an outlet names the rows after it.
  rows = Rows("/api/v1/report/servis/omset?comp_id=" + A() + "&outlet_id=" + std::to_string(utara_),
              "report_service_omset");
  EXPECT_EQ(rows, json::array({kHeader, Row(1, "Cabang Utara", "2.00", "80.00")}));
}

// Every sales path serves the sales workbook, every other download path the service workbook.
TEST_P(Report, EachDownloadPathServesItsWorkbook) {
  const char* sales[] = {"omset", "laba", "kategori_terlaris", "produk_terlaris", "kategori_laba", "produk_laba",
                         "pertgl", "perbulan"};
  const char* service[] = {"servis/omset", "servis/pengeluaran_sparepart", "servis/nett_profit",
                           "servis/hasil_perteknisi", "pengeluaran/rutin", "pengeluaran/sewaktu",
                           "pengeluaran/total_pengeluaran"};
  for (const char* path : sales) {
    json book = Download(std::string("/api/v1/report/penjualan/") + path + "?comp_id=" + A(), "report_penjualan_omset");
    if (book.is_object()) {
      EXPECT_EQ(book["rows"].size(), 4u) << path;  // header and three sales
    }
  }
  for (const char* path : service) {
    json book = Download(std::string("/api/v1/report/") + path + "?comp_id=" + A(), "report_service_omset");
    if (book.is_object()) {
      EXPECT_EQ(book["rows"].size(), 5u) << path;  // header and four orders
    }
  }
}

// Days are the shop's (UTC+7) and the end day counts whole; a service order without tgl falls
// outside every range.
TEST_P(Report, DateRangesTakeTheShopsWholeDays) {
  struct Case {
    const char* path;
    const char* stem;
    std::string dates;
    std::vector<std::string> totals;  // column D, in order
  } cases[] = {
      {"penjualan/omset", "report_penjualan_omset", "&start_date=2024-01-01&end_date=2024-01-31", {"200.00", "150.00"}},
      {"penjualan/omset", "report_penjualan_omset", "&start_date=2024-02-01", {"50.00"}},
      {"penjualan/omset", "report_penjualan_omset", "&end_date=2024-01-30", {"150.00"}},
      {"servis/omset", "report_service_omset", "&start_date=2024-01-01&end_date=2024-01-31", {"80.00", "120.00", "80.00"}},
      {"servis/omset", "report_service_omset", "&end_date=2024-01-30", {"80.00", "80.00"}},
      {"servis/omset", "report_service_omset", "&start_date=2024-02-01&end_date=2024-01-01", {}},
  };
  for (const auto& c : cases) {
    json book = Download(std::string("/api/v1/report/") + c.path + "?comp_id=" + A() + c.dates, c.stem);
    if (!book.is_object()) continue;
    std::vector<std::string> totals;
    for (size_t i = 1; i < book["rows"].size(); ++i) totals.push_back(book["rows"][i][3]);
    EXPECT_EQ(totals, c.totals) << c.path << c.dates;
  }
}

// The JSON table: one page in the envelope, links under the one table word, outlet filter.
TEST_P(Report, TablePagesServiceOrders) {
  ApiResult r = Table("comp_id=" + A() + "&limit=2&page=2");
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(r.message(), "Data berhasil diambil");
  EXPECT_EQ(r.meta()["is_paginated"], true);
  const json rows = json::array({{{"comp_nama", kCompanyA}, {"jumlah_transaksi", 1}, {"total_omset", 120}, {"total_laba", 0},
                      {"rata_rata_omset", 120}},
                     {{"comp_nama", kCompanyA}, {"jumlah_transaksi", 2}, {"total_omset", 80}, {"total_laba", 0},
                      {"rata_rata_omset", 80}}});
  EXPECT_EQ(r.data(), rows) << r.body;
  const auto p = r.json["pagination"];
  EXPECT_EQ(p["total_data"], 4);
  EXPECT_EQ(p["current_page"], 2);
  EXPECT_EQ(p["last_page"], 2);
  EXPECT_EQ(p["from"], 3);
  EXPECT_EQ(p["to"], 4);
  EXPECT_TRUE(p["next_page_url"].is_null());
  EXPECT_EQ(p["prev_page_url"], "http://localhost:3001/report/servis/table/hasil_perteknisi?page=1&limit=2");

  // No outlet (or the text null) covers every outlet; an outlet narrows rows and total alike.
  for (const std::string outlet : {"", "&outlet_id=null"}) {
    r = Table("comp_id=" + A() + outlet);
    EXPECT_EQ(r.json["pagination"]["total_data"], 4) << outlet << r.body;
    EXPECT_EQ(r.data().size(), 4u) << outlet;
  }
  r = Table("comp_id=" + A() + "&outlet_id=" + std::to_string(utara_));
  EXPECT_EQ(r.json["pagination"]["total_data"], 1) << r.body;
  ASSERT_EQ(r.data().size(), 1u);
  EXPECT_EQ(r.data()[0]["comp_nama"], "Cabang Utara");
  // A page past the end answers no rows, the total kept.
  r = Table("comp_id=" + A() + "&limit=10&page=3");
  EXPECT_EQ(r.data(), json::array()) << r.body;
}

// Only the caller's companies: another company's comp_id, in the query or smuggled into the
// criteria through another value, answers like a company with nothing; without comp_id the rows
// are the caller's companies' only, unnamed.
TEST_P(Report, OnlyTheCallersCompanies) {
  const std::string smuggled = "outlet_id=" + std::to_string(utara_) + ",comp_id:" + B();
  for (const std::string& query : {"comp_id=" + B(), smuggled, "comp_id=" + A() + "&start_date=2024-01-01,comp_id:" + B()}) {
    for (const char* path : {"penjualan/omset", "servis/omset"}) {
      json book = Download(std::string("/api/v1/report/") + path + "?" + query,
                           std::string(path) == "servis/omset" ? "report_service_omset" : "report_penjualan_omset");
      if (book.is_object()) {
        EXPECT_EQ(book["rows"], json::array({kHeader})) << path << "?" << query;
      }
    }
    ApiResult r = Table(query);
    EXPECT_EQ(r.status, 200) << query << ": " << r.body;
    EXPECT_EQ(r.data(), json::array()) << query;
    EXPECT_EQ(r.json["pagination"]["total_data"], 0) << query;
  }
  // The rival asking for A's figures sees none.
  ApiResult rival = Table("comp_id=" + A(), &rival_);
  EXPECT_EQ(rival.data(), json::array()) << rival.body;

  json rows = Rows("/api/v1/report/penjualan/omset", "report_penjualan_omset");
  EXPECT_EQ(rows, json::array({kHeader, Row(1, "", "1.00", "200.00"), Row(2, "", "3.00", "150.00"), Row(3, "", "1.00", "50.00")}));
  json theirs = Download("/api/v1/report/penjualan/omset", "report_penjualan_omset", &rival_);
  if (theirs.is_object()) {
    EXPECT_EQ(theirs["rows"], json::array({kHeader, Row(1, "", "1.00", "700.00")}));
  }
}

// Criteria the columns cannot take answer the 400 envelope with the step's text; no session, 401;
// the session token of a download link is accepted and kept out of the request log.
TEST_P(Report, RefusalsAndTheLinkToken) {
  struct Case {
    std::string target;
    std::string message;
  } cases[] = {
      {"/api/v1/report/penjualan/omset?comp_id=abc", "failed to fetch data: comp_id tidak valid"},
      {"/api/v1/report/servis/omset?comp_id=" + A() + "&outlet_id=1x", "failed to fetch data: outlet_id tidak valid"},
      {"/api/v1/report/servis/omset?start_date=2024-02-30", "failed to fetch data: invalid start_date: 2024-02-30"},
      {"/api/v1/report/penjualan/omset?end_date=31-01-2024", "failed to fetch data: invalid end_date: 31-01-2024"},
      {"/api/v1/report/servis/table/omset?comp_id=abc", "failed to count total rows: comp_id tidak valid"},
      {"/api/v1/report/servis/table/omset?end_date=2024-13-01",
       "failed to count total rows: invalid end_date: 2024-13-01"},
  };
  for (const auto& c : cases) {
    ApiResult r = app_->Call("GET", c.target, owner_.token);
    EXPECT_EQ(r.status, 400) << c.target << ": " << r.body;
    EXPECT_EQ(r.message(), c.message) << c.target;
    EXPECT_EQ(r.json["pagination"], json::array()) << c.target;
    EXPECT_TRUE(r.data().is_null()) << c.target;
  }
  EXPECT_EQ(app_->Call("GET", "/api/v1/report/servis/omset").status, 401);
  EXPECT_EQ(app_->Call("GET", "/api/v1/report/servis/table/omset").status, 401);

  auto linked = app_->server().Request("GET", "/api/v1/report/servis/omset?comp_id=" + A() + "&token=" + owner_.token);
  EXPECT_EQ(linked.status, 200);
  std::string log = app_->server().RequestLogLine("GET", "/api/v1/report/servis/omset");
  EXPECT_FALSE(log.empty());
  EXPECT_EQ(log.find(owner_.token), std::string::npos) << log;
  EXPECT_EQ(log.find("token="), std::string::npos) << log;
}

// Rows come from the database a chunk at a time and go to the sheet as they come: a download of
// several chunks holds every sale once, numbered and in order (highest code first), across the
// chunks' seams, and the file is answered whole in several pieces.
TEST_P(Report, ADownloadOfManyChunksHoldsEveryRowInOrder) {
  const int count = 4 * static_cast<int>(kb::db::kReadChunkRows) + 1;
  AddSales(count);
  json rows = Rows("/api/v1/report/penjualan/omset?comp_id=" + A() + "&start_date=2024-03-01", "report_penjualan_omset");
  ASSERT_TRUE(rows.is_array());
  ASSERT_EQ(rows.size(), static_cast<size_t>(count) + 1);
  int wrong = 0;
  for (int n = 1; n <= count && wrong < 5; ++n) {
    const std::string total = SaleTotal(count + 1 - n);
    const json expected = json::array({std::to_string(n), kCompanyA, "1.00", total, total});
    if (rows[static_cast<size_t>(n)] != expected) {
      ADD_FAILURE() << "row " << n << ": " << rows[static_cast<size_t>(n)] << ", expected " << expected;
      ++wrong;
    }
  }
}

// The server reaches the database through a relay that cuts the database's answer to the report's
// statement in the middle of its rows.
class ReportThroughRelay : public Report {
 protected:
  void SetUp() override {
    if (!kbtest::BackendAvailable(GetParam())) GTEST_SKIP() << "no database server";
    const char* port = std::getenv(GetParam() == Backend::Postgres ? "KB_TEST_PG_PORT" : "KB_TEST_MYSQL_PORT");
    proxy_ = std::make_unique<kbtest::TcpProxy>(std::atoi(port));
    env_ = {"MAIN_DB_PORT=" + std::to_string(proxy_->port())};
    Report::SetUp();
  }
  std::unique_ptr<kbtest::TcpProxy> proxy_;
};

// A database that goes away after some of the rows were read (more than a chunk, so that they
// had reached the sheet, and a read that is not run again) answers 503 "database unavailable" with
// the cause in the log; the broken connection is not pooled again, and the next download on the
// same server holds every row.
TEST_P(ReportThroughRelay, ADatabaseLostMidStreamAnswers503AndTheNextDownloadIsWhole) {
  const int count = 3 * static_cast<int>(kb::db::kReadChunkRows);
  AddSales(count);
  const std::string target = "/api/v1/report/penjualan/omset?comp_id=" + A() + "&start_date=2024-03-01";
  // A row takes 40 to 60 bytes on the wire here: the cut falls past the first chunk and well
  // before the last row.
  proxy_->CutAnswerTo("AS rata_rata_omset", 90 * kb::db::kReadChunkRows);
  auto cut = Get(target, owner_);
  EXPECT_EQ(proxy_->Tripped(), 1);
  EXPECT_EQ(cut.status, 503) << cut.body;
  EXPECT_EQ(cut.body, R"({"meta":{"code":503,"status":"Error","message":"database unavailable","is_paginated":false},)"
                      R"("pagination":null,"data":null})");
  EXPECT_EQ(cut.Header("content-disposition"), "");
  std::string log = app_->server().RequestLogLine("GET", "/api/v1/report/penjualan/omset");
  EXPECT_NE(log.find("| 503 |"), std::string::npos) << log;
  EXPECT_NE(log.find("database unavailable: "), std::string::npos) << log;

  for (int round = 0; round < 2; ++round) {
    json rows = Rows(target, "report_penjualan_omset");
    ASSERT_TRUE(rows.is_array());
    EXPECT_EQ(rows.size(), static_cast<size_t>(count) + 1) << "round " << round;
    EXPECT_EQ(rows.back(), json::array({std::to_string(count), kCompanyA, "1.00", SaleTotal(1), SaleTotal(1)}));
  }
}

INSTANTIATE_TEST_SUITE_P(Databases, Report, ::testing::Values(Backend::Postgres, Backend::MySql),
                         [](const auto& info) { return kbtest::BackendName(info.param); });
INSTANTIATE_TEST_SUITE_P(Databases, ReportThroughRelay, ::testing::Values(Backend::Postgres, Backend::MySql),
                         [](const auto& info) { return kbtest::BackendName(info.param); });

}  // namespace
