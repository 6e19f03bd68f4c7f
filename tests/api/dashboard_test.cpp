// The dashboard routes on both databases over the known figures of reporting_fixture.sql: the
// summary, rankings, charts and technician tasks checked against figures worked out by hand, the
// shop's days (a range takes its whole last day, in the shop's zone on both databases), the
// refusals, and the caller's companies only (another company's comp_id, in the query or slipped
// into another parameter, answers like a company without rows); and the calendar's first and last
// days, and days outside it, on every dashboard and report route.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "../tools/xlsx_read.hpp"
#include "app_fixture.hpp"

using kbtest::ApiResult;
using kbtest::App;
using kbtest::Backend;
using json = nlohmann::ordered_json;

namespace {

// The statements of the fixture: cut at every ";" that ends a line, comment lines left out.
std::vector<std::string> FixtureStatements() {
  std::ifstream in(std::string(KB_SOURCE_DIR) + "/tests/api/reporting_fixture.sql");
  std::vector<std::string> out;
  std::string line, current;
  while (std::getline(in, line)) {
    if (line.rfind("--", 0) == 0 || line.empty()) continue;
    current += line + "\n";
    if (line.back() == ';') {
      current.resize(current.size() - 2);
      out.push_back(current);
      current.clear();
    }
  }
  return out;
}

constexpr const char* kRange = "start_date=2024-03-01&end_date=2024-03-03";

class Dashboard : public ::testing::TestWithParam<Backend> {
 protected:
  void SetUp() override {
    if (!kbtest::BackendAvailable(GetParam())) GTEST_SKIP() << "no database server";
    app_ = std::make_unique<App>(GetParam());
    auto& db = app_->db().Db();
    // The fixture's times are UTC: on PostgreSQL the loading transaction runs in UTC (sessions
    // otherwise run in the shop's zone); MySQL sessions always do.
    auto tx = db.Begin();
    if (!tx->IsMySql()) tx->Exec("SET LOCAL TIME ZONE 'UTC'");
    const auto statements = FixtureStatements();
    ASSERT_GT(statements.size(), 50u);
    for (const auto& sql : statements) tx->Exec(sql);
    ASSERT_EQ(tx->Commit(), "");
    owner_ = app_->CreateAccount("owner@satu.id");
    app_->AddMember(owner_.id, 100, 1);
  }

  ApiResult Get(const std::string& route, const std::string& query) {
    return app_->Call("GET", "/api/v1/dashboard/" + route + "?" + query, owner_.token);
  }
  // A successful answer's data, after checking the envelope.
  json Data(const std::string& route, const std::string& query) {
    ApiResult r = Get(route, query);
    EXPECT_EQ(r.status, 200) << route << "?" << query << ": " << r.body;
    EXPECT_EQ(r.message(), "Data berhasil diambil") << r.body;
    EXPECT_EQ(r.json["pagination"], json::array()) << r.body;
    EXPECT_EQ(r.meta()["is_paginated"], false) << r.body;
    return r.data();
  }

  std::unique_ptr<App> app_;
  App::Account owner_;
};

json Info(double kas, double penjualan, double produk, double hutang, double piutang, double pengeluaran) {
  return {{"total_kas", kas},         {"total_penjualan", penjualan}, {"total_produk", produk},
          {"total_hutang", hutang},   {"total_piutang", piutang},     {"total_pengeluaran", pengeluaran}};
}

TEST_P(Dashboard, InfoSumsTheRangeOfShopDaysAndTakesTheDrawerBalanceAtItsEnd) {
  const json zero = Info(0, 0, 0, 0, 0, 0);
  struct Case {
    const char* what;
    std::string query;
    json figures;
  } cases[] = {
      // Sales: sub_total (not the unit price) of the 1 and 3 March sales, the line without a
      // product counted in money but not as a product; the 4 March sale left out. Drawer: the 2
      // March row (the deleted 3 March row and the shop's 4 March row left out). Payables: the
      // last second of 3 March counts, the next one does not.
      {"three days", "comp_id=100&" + std::string(kRange), Info(120000, 335000, 4, 57000, 80000, 37500)},
      {"outlet ignored", "comp_id=100&outlet_id=12&" + std::string(kRange), Info(120000, 335000, 4, 57000, 80000, 37500)},
      // A sale at 20:00 UTC of 29 February is on the shop's 1 March.
      {"first day", "comp_id=100&start_date=2024-03-01&end_date=2024-03-01", Info(150000, 280000, 2, 50000, 0, 25000)},
      // After the last movement the balance stays that of the newest row before the end.
      {"later days", "comp_id=100&start_date=2024-03-05&end_date=2024-03-06", Info(900000, 0, 0, 0, 0, 0)},
      {"before any row", "comp_id=100&start_date=2024-01-01&end_date=2024-01-31", zero},
      {"first day after last", "comp_id=100&start_date=2024-03-03&end_date=2024-03-01", zero},
      // Another company's figures are never answered, however its id arrives.
      {"another company", "comp_id=200&" + std::string(kRange), zero},
      {"company slipped into the outlet", "comp_id=100&outlet_id=1,comp_id:200&" + std::string(kRange), zero},
      {"unknown company", "comp_id=999&" + std::string(kRange), zero},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Data("info", c.query), c.figures) << c.what;
  }
}

TEST_P(Dashboard, RefusalsAnswerTheirTextWithPaginationEmptyAndNoData) {
  struct Case {
    const char* route;
    std::string query;
    std::string message;  // the whole text, or its beginning when ending in ": "
  } cases[] = {
      {"info", "comp_id=100&start_date=2024-03-01", "missing required filter parameters"},
      {"count_status_jasa", "start_date=2024-03-01&end_date=2024-03-03", "missing required filter parameters"},
      {"penjualan_terbanyak", "comp_id=100&end_date=2024-03-03", "missing required filter parameters"},
      {"profit_teknisi", "comp_id=100", "missing required filter parameters"},
      {"service_terbanyak", "", "missing required filter parameters"},
      {"info", "comp_id=abc&" + std::string(kRange), "failed to fetch dashboard info: "},
      {"info", "comp_id=100&start_date=2024-02-30&end_date=2024-03-03", "failed to fetch dashboard info: "},
      {"profit_teknisi", "comp_id=100&start_date=1%2F3%2F2024&end_date=2024-03-03", "failed to fetch profit teknisi: "},
      {"chart_penjualan", "comp_id=abc", "invalid comp_id: abc"},
      {"chart_jasa", "outlet_id=1x", "invalid outlet_id: 1x"},
      {"chart_service", "comp_id=100&end_date=kemarin", "failed to fetch chart service: "},
      {"teknisitask", "comp_id=satu", "failed to fetch teknisi task: "},
  };
  for (const auto& c : cases) {
    ApiResult r = Get(c.route, c.query);
    EXPECT_EQ(r.status, 400) << c.route << "?" << c.query << ": " << r.body;
    if (c.message.ends_with(": ")) {
      EXPECT_EQ(r.message().rfind(c.message, 0), 0u) << r.body;
    } else {
      EXPECT_EQ(r.message(), c.message) << r.body;
    }
    EXPECT_EQ(r.json["pagination"], json::array()) << r.body;
    EXPECT_TRUE(r.data().is_null()) << r.body;
  }
}

TEST_P(Dashboard, RankingsCountTheCompanysRowsOfTheRange) {
  const std::string own = "comp_id=100&" + std::string(kRange);
  // Orders of 1 to 3 March: one waiting, two in progress; every status is listed.
  EXPECT_EQ(Data("count_status_jasa", own),
            (json{{{"total_jasa", 1}, {"status", "Antri"}},
                  {{"total_jasa", 2}, {"status", "Proses"}},
                  {{"total_jasa", 0}, {"status", "Selesai"}}}));
  // Quantities, not lines: the 4 March sale of five LCDs left out.
  EXPECT_EQ(Data("penjualan_terbanyak", own),
            (json{{{"produk_name", "Baterai"}, {"total_qty_terjual", 5}},
                  {{"produk_name", "Casing"}, {"total_qty_terjual", 4}},
                  {{"produk_name", "LCD"}, {"total_qty_terjual", 1}}}));
  // Technicians 7 and 10 share the name Budi; the line without a technician pays no one.
  EXPECT_EQ(Data("profit_teknisi", own), (json{{{"teknisi_name", "Budi"}, {"total_profit", 80000}},
                                               {{"teknisi_name", "Andi"}, {"total_profit", 30000}}}));
  EXPECT_EQ(Data("service_terbanyak", own), (json{{{"service_name", "Servis Mesin"}, {"total_service", 3}},
                                                  {{"service_name", "Ganti LCD"}, {"total_service", 2}}}));

  // Another company, directly or slipped into the outlet: every status at 0, the rest null.
  for (const std::string& other :
       {"comp_id=200&" + std::string(kRange), "comp_id=100&outlet_id=2,comp_id:200&" + std::string(kRange)}) {
    json statuses = Data("count_status_jasa", other);
    ASSERT_EQ(statuses.size(), 3u) << statuses;
    for (const auto& s : statuses) EXPECT_EQ(s["total_jasa"], 0) << other;
    for (const char* route : {"penjualan_terbanyak", "profit_teknisi", "service_terbanyak"}) {
      EXPECT_TRUE(Data(route, other).is_null()) << route << "?" << other;
    }
  }
}

TEST_P(Dashboard, ChartsGiveOneRowPerShopDayWithRows) {
  const std::string own = "comp_id=100&" + std::string(kRange);
  // 1 March (the sale at 20:00 UTC the day before included) and 3 March; 2 March has no sale.
  const json sales = {{{"total_penjualan", 280000}, {"tgl", "2024-03-01T00:00:00Z"}},
                      {{"total_penjualan", 55000}, {"tgl", "2024-03-03T00:00:00Z"}}};
  EXPECT_EQ(Data("chart_penjualan", own), sales);
  EXPECT_EQ(Data("chart_penjualan", "comp_id=100&outlet_id=12&" + std::string(kRange)),
            (json{{{"total_penjualan", 55000}, {"tgl", "2024-03-03T00:00:00Z"}}}));
  // Without a company: the caller's companies only, over every day.
  EXPECT_EQ(Data("chart_penjualan", ""),
            (json{sales[0], sales[1], {{"total_penjualan", 1250000}, {"tgl", "2024-03-04T00:00:00Z"}}}));
  EXPECT_EQ(Data("chart_penjualan", kRange), sales);

  // Service lines' product prices by the order's day; the order without lines adds no row.
  EXPECT_EQ(Data("chart_jasa", own), (json{{{"total_jasa", 250000}, {"tgl", "2024-03-01T00:00:00Z"}},
                                           {{"total_jasa", 16000}, {"tgl", "2024-03-02T00:00:00Z"}}}));
  // Lines by work status 2, 1 and 3; the line in status 4 counts in none.
  EXPECT_EQ(Data("chart_service", own),
            (json{{{"total_done", 1}, {"total_progress", 1}, {"total_cancel", 0}, {"tgl", "2024-03-01T00:00:00Z"}},
                  {{"total_done", 0}, {"total_progress", 1}, {"total_cancel", 1}, {"tgl", "2024-03-02T00:00:00Z"}}}));

  for (const char* route : {"chart_penjualan", "chart_jasa", "chart_service"}) {
    for (const char* other : {"comp_id=200", "comp_id=100&outlet_id=11,comp_id:200", "comp_id=999"}) {
      EXPECT_TRUE(Data(route, other).is_null()) << route << "?" << other;
    }
  }
}

TEST_P(Dashboard, TechnicianTasksGroupTheLinesOfTheCompanysOrders) {
  const json damage = {{{"id", 1}, {"nm", "Layar pecah"}}};
  auto task = [](const char* name, const char* status, const json& kerusakan) {
    return json{{"task_name", name}, {"task_status", status}, {"kerusakan", kerusakan}};
  };
  const json expected = {
      {{"teknisi_id", "7"},
       {"teknisi_name", "Budi"},
       {"total_task", 2},
       {"tasks", {task("Ganti layar", "Beres", damage), task("Mati total", "Batal", nullptr)}}},
      {{"teknisi_id", "8"}, {"teknisi_name", "Andi"}, {"total_task", 1}, {"tasks", {task("Ganti layar", "Dikerjakan", damage)}}},
      // Work status 4 names no row: the status is empty.
      {{"teknisi_id", "10"}, {"teknisi_name", "Budi"}, {"total_task", 1}, {"tasks", {task("Mati total", "", nullptr)}}},
      {{"teknisi_id", "0"}, {"teknisi_name", ""}, {"total_task", 1}, {"tasks", {task("Mati total", "Dikerjakan", nullptr)}}},
      // The order without lines.
      {{"teknisi_id", ""}, {"teknisi_name", ""}, {"total_task", 0}, {"tasks", {task("Cek baterai", "", json::array())}}},
  };
  EXPECT_EQ(Data("teknisitask", "comp_id=100&" + std::string(kRange)), expected);
  // Without a company the caller's companies are read: company 200's undecodable damage list is
  // never reached, and the 4 March order joins in.
  json all = Data("teknisitask", "");
  ASSERT_EQ(all.size(), 6u) << all;
  EXPECT_EQ(all[5]["teknisi_name"], "Citra") << all;
  EXPECT_EQ(Data("teknisitask", "comp_id=100&outlet_id=12&" + std::string(kRange)).size(), 3u);
  for (const char* other : {"comp_id=200", "comp_id=100&outlet_id=11,comp_id:200"}) {
    EXPECT_TRUE(Data("teknisitask", other).is_null()) << other;
  }

  // One undecodable damage list of the caller's orders fails the whole answer.
  app_->db().Db().Exec(
      "INSERT INTO trx_jasa (id, jasa_trx_code, comp_id, outlet_id, keterangan, kerusakan, comp_nama, outlet_nama, "
      "shift_nama, sn, kelengkapan) VALUES (50, 'JSA-X', 100, 12, 'Rusak', '{\"id\":1', '', '', '', '', '')");
  ApiResult broken = Get("teknisitask", "comp_id=100");
  EXPECT_EQ(broken.status, 400) << broken.body;
  EXPECT_EQ(broken.message().rfind("failed to parse kerusakan JSON: ", 0), 0u) << broken.body;
  EXPECT_TRUE(broken.data().is_null()) << broken.body;
}

// The sales' total and chart go by each sale of the company and range, with all of its own lines
// (whatever company or time a line carries), and by the sale's shop day; the line count goes by
// the lines' own company and time. April 2024, company 100 (UTC times):
//   sale A, outlet 11, 1 April 16:59:59 (the shop's 1 April, last second): lines 1000 and 2000, the
//           second stamped company 200 on 5 April;
//   sale B, outlet 12, 1 April 17:00:00 (the shop's 2 April, first second): a line of 400;
//   sale C, 3 April: no line; a line of 16000 of company 100 on 2 April whose code is no sale's;
//   company 200's sale of 8000 on 2 April.
TEST_P(Dashboard, SalesFiguresTakeEachSalesOwnLinesOnTheSalesShopDay) {
  {
    auto tx = app_->db().Db().Begin();
    if (!tx->IsMySql()) tx->Exec("SET LOCAL TIME ZONE 'UTC'");
    for (const auto& [code, comp, outlet, at] : {std::tuple{"JLI-T-A", 100, 11, "2024-04-01 16:59:59"},
                                                 std::tuple{"JLI-T-B", 100, 12, "2024-04-01 17:00:00"},
                                                 std::tuple{"JLI-T-C", 100, 11, "2024-04-03 03:00:00"},
                                                 std::tuple{"JLI-T-D", 200, 21, "2024-04-02 03:00:00"}}) {
      tx->Exec("INSERT INTO trx_jual (trx_code, comp_id, outlet_id, grand_total, created_at) VALUES (?, ?, ?, 0, ?)",
               {code, comp, outlet, at});
    }
    for (const auto& [code, comp, total, at] : {std::tuple{"JLI-T-A", 100, 1000, "2024-04-01 16:59:59"},
                                                std::tuple{"JLI-T-A", 200, 2000, "2024-04-05 03:00:00"},
                                                std::tuple{"JLI-T-B", 100, 400, "2024-04-01 17:00:00"},
                                                std::tuple{"JLI-T-X", 100, 16000, "2024-04-02 03:00:00"},
                                                std::tuple{"JLI-T-D", 200, 8000, "2024-04-02 03:00:00"}}) {
      tx->Exec("INSERT INTO trx_jual_detail (trx_jual_code, comp_id, outlet_id, produk_id, produk_name, "
               "harga_jual_total, qty, sub_total, created_at) VALUES (?, ?, 11, 1, 'Baterai', ?, 1, ?, ?)",
               {code, comp, total, total, at});
    }
    ASSERT_EQ(tx->Commit(), "");
  }
  struct Case {
    const char* days;
    double penjualan;
    double produk;
  } figures[] = {
      {"start_date=2024-04-01&end_date=2024-04-03", 3400, 3},
      {"start_date=2024-04-01&end_date=2024-04-01", 3000, 1},
      {"start_date=2024-04-02&end_date=2024-04-02", 400, 2},
      {"start_date=2024-04-03&end_date=2024-04-05", 0, 0},
  };
  for (const auto& c : figures) {
    json info = Data("info", std::string("comp_id=100&") + c.days);
    EXPECT_EQ(info["total_penjualan"], c.penjualan) << c.days << ": " << info;
    EXPECT_EQ(info["total_produk"], c.produk) << c.days << ": " << info;
  }

  const json day1 = {{"total_penjualan", 3000}, {"tgl", "2024-04-01T00:00:00Z"}};
  const json day2 = {{"total_penjualan", 400}, {"tgl", "2024-04-02T00:00:00Z"}};
  struct Chart {
    const char* query;
    json rows;  // null: no row
  } charts[] = {
      // 3 April has a sale, but no line: no row, as a day without sales.
      {"comp_id=100&start_date=2024-04-01&end_date=2024-04-03", json::array({day1, day2})},
      {"start_date=2024-04-01&end_date=2024-04-30", json::array({day1, day2})},
      {"comp_id=100&start_date=2024-04-03&end_date=2024-04-03", nullptr},
      {"comp_id=100&outlet_id=12&start_date=2024-04-01&end_date=2024-04-03", json::array({day2})},
      {"comp_id=100&outlet_id=11&start_date=2024-04-01&end_date=2024-04-03", json::array({day1})},
      {"comp_id=200&start_date=2024-04-01&end_date=2024-04-03", nullptr},
  };
  for (const auto& c : charts) {
    EXPECT_EQ(Data("chart_penjualan", c.query), c.rows) << c.query;
  }
}

// Every route that reads the days start_date and end_date: the dashboard's nine and the thirty
// report routes (spreadsheet downloads and tables), with the text each puts in front of a refusal
// and whether it needs the company and both days.
struct DayRoute {
  std::string path;
  const char* failure;
  bool required;
  bool download;
};

std::vector<DayRoute> DayRoutes() {
  std::vector<DayRoute> out = {
      {"/api/v1/dashboard/info", "failed to fetch dashboard info: ", true, false},
      {"/api/v1/dashboard/chart_penjualan", "failed to fetch penjualan chart: ", false, false},
      {"/api/v1/dashboard/chart_jasa", "failed to fetch chart jasa: ", false, false},
      {"/api/v1/dashboard/profit_teknisi", "failed to fetch profit teknisi: ", true, false},
      {"/api/v1/dashboard/penjualan_terbanyak", "failed to fetch produk penjualan terbanyak: ", true, false},
      {"/api/v1/dashboard/count_status_jasa", "failed to fetch dashboard sum trx jasa detail by status jasa: ", true,
       false},
      {"/api/v1/dashboard/teknisitask", "failed to fetch teknisi task: ", false, false},
      {"/api/v1/dashboard/service_terbanyak", "failed to fetch service terbanyak: ", true, false},
      {"/api/v1/dashboard/chart_service", "failed to fetch chart service: ", false, false},
  };
  const std::pair<const char*, std::vector<const char*>> reports[] = {
      {"servis", {"omset", "pengeluaran_sparepart", "nett_profit", "hasil_perteknisi"}},
      {"penjualan",
       {"omset", "laba", "kategori_terlaris", "produk_terlaris", "kategori_laba", "produk_laba", "pertgl", "perbulan"}},
      {"pengeluaran", {"rutin", "sewaktu", "total_pengeluaran"}},
  };
  for (const auto& [group, words] : reports) {
    for (const char* word : words) {
      out.push_back({std::string("/api/v1/report/") + group + "/" + word, "failed to fetch data: ", false, true});
      out.push_back(
          {std::string("/api/v1/report/") + group + "/table/" + word, "failed to count total rows: ", false, false});
    }
  }
  return out;
}

constexpr const char* kXlsxType = "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet";

// The calendar's first and last days bound nothing the databases cannot store: they answer figures
// on every route, alone or together, and take in the rows at the very ends of what can be stored
// (a sale and a service order of company 100 at 0001-01-01T00:00:00Z, the first storable instant,
// and at 9999-12-31T16:59:59.999999Z, the last microsecond before 10000-01-01 in the shop's zone),
// which the days just inside them leave out.
TEST_P(Dashboard, TheCalendarsFirstAndLastDaysAnswerFiguresOnEveryDayRoute) {
  {
    auto tx = app_->db().Db().Begin();
    if (!tx->IsMySql()) tx->Exec("SET LOCAL TIME ZONE 'UTC'");
    for (const auto& [code, at, total] : {std::tuple{"JLI-01010001-00000091", "0001-01-01 00:00:00", 1},
                                          std::tuple{"JLI-31129999-00000092", "9999-12-31 16:59:59.999999", 2}}) {
      tx->Exec("INSERT INTO trx_jual (trx_code, comp_id, outlet_id, grand_total, created_at) VALUES (?, 100, 11, ?, ?)",
               {code, total, at});
      tx->Exec("INSERT INTO trx_jual_detail (trx_jual_code, comp_id, outlet_id, produk_id, produk_name, "
               "harga_jual_total, qty, sub_total, created_at) VALUES (?, 100, 11, 1, 'Baterai', ?, 1, ?, ?)",
               {code, total, total, at});
    }
    for (const auto& [id, code, at] : {std::tuple{91, "JSA-01010001-00000091", "0001-01-01 00:00:00"},
                                       std::tuple{92, "JSA-31129999-00000092", "9999-12-31 16:59:59.999999"}}) {
      tx->Exec("INSERT INTO trx_jasa (id, jasa_trx_code, comp_id, outlet_id, status_jasa, grand_total, keterangan, "
               "kerusakan, comp_nama, outlet_nama, shift_nama, sn, kelengkapan, tgl, created_at) "
               "VALUES (?, ?, 100, 11, 1, 10, 'Ujung', '[]', '', '', '', '', '', ?, ?)",
               {id, code, at, at});
    }
    ASSERT_EQ(tx->Commit(), "");
  }
  const std::string ends = "comp_id=100&start_date=0001-01-01&end_date=9999-12-31";
  const std::string inside = "comp_id=100&start_date=0001-01-02&end_date=9999-12-30";
  for (const DayRoute& route : DayRoutes()) {
    std::vector<std::string> queries = {ends, inside};
    if (!route.required) {
      queries.push_back("comp_id=100&start_date=0001-01-01");
      queries.push_back("end_date=9999-12-31");
    }
    for (const std::string& query : queries) {
      const std::string target = route.path + "?" + query;
      auto r = app_->server().Request("GET", target, "", {{"Authorization", "Bearer " + owner_.token}});
      EXPECT_EQ(r.status, 200) << target << ": " << r.body;
      if (route.download) {
        EXPECT_EQ(r.Header("content-type"), kXlsxType) << target;
        EXPECT_EQ(r.body.rfind("PK", 0), 0u) << target;
      } else {
        json answer = json::parse(r.body, nullptr, false);
        EXPECT_EQ(answer["meta"]["message"], "Data berhasil diambil") << target << ": " << r.body;
      }
    }
  }

  // The rows at the ends count at the calendar's ends only.
  json all = Data("info", ends), inner = Data("info", inside);
  EXPECT_EQ(all["total_penjualan"].get<double>() - inner["total_penjualan"].get<double>(), 3) << all << inner;
  EXPECT_EQ(all["total_produk"].get<double>() - inner["total_produk"].get<double>(), 2) << all << inner;
  json statuses = Data("count_status_jasa", ends);
  EXPECT_EQ(statuses[0]["total_jasa"].get<int>() - Data("count_status_jasa", inside)[0]["total_jasa"].get<int>(), 2)
      << statuses;
  json chart = Data("chart_penjualan", ends);
  ASSERT_EQ(chart.size(), Data("chart_penjualan", inside).size() + 2) << chart;
  EXPECT_EQ(chart.front(), (json{{"total_penjualan", 1}, {"tgl", "0001-01-01T00:00:00Z"}}));
  EXPECT_EQ(chart.back(), (json{{"total_penjualan", 2}, {"tgl", "9999-12-31T00:00:00Z"}}));
  EXPECT_EQ(Data("chart_penjualan", "comp_id=100&start_date=0001-01-01"), chart);
  EXPECT_EQ(Data("chart_penjualan", "end_date=9999-12-31"), chart);

  auto rows = [&](const std::string& target) -> size_t {
    auto r = app_->server().Request("GET", target, "", {{"Authorization", "Bearer " + owner_.token}});
    json book = kbtest::ReadWorkbook(r.body);
    EXPECT_TRUE(book.is_object()) << target;
    return book.is_object() ? book["rows"].size() : 0;
  };
  EXPECT_EQ(rows("/api/v1/report/penjualan/omset?" + ends), rows("/api/v1/report/penjualan/omset?" + inside) + 2);
  // The fixture's service orders carry no date of their own (tgl): they stay outside every date
  // condition, the calendar's ends included; only the two orders at the ends are dated.
  EXPECT_EQ(rows("/api/v1/report/servis/omset?" + ends), 3u);
  EXPECT_EQ(rows("/api/v1/report/servis/omset?" + inside), 1u);
  auto total = [&](const std::string& query) {
    ApiResult r = app_->Call("GET", "/api/v1/report/servis/table/omset?" + query, owner_.token);
    return r.json["pagination"]["total_data"];
  };
  EXPECT_EQ(total(ends), 2);
  EXPECT_EQ(total(inside), 0);
}

// A day that is no calendar day of 0001 to 9999 answers one refusal on every route that reads days:
// the route's own text followed by the same "invalid start_date: " or "invalid end_date: " and
// the value, with pagination [] and no data.
TEST_P(Dashboard, DaysOutsideTheCalendarAnswerOneRefusalOnEveryDayRoute) {
  struct Case {
    const char* query;
    const char* refusal;
  } cases[] = {
      {"comp_id=100&start_date=0000-12-31&end_date=2024-03-03", "invalid start_date: 0000-12-31"},
      {"comp_id=100&start_date=2024-03-01&end_date=10000-01-01", "invalid end_date: 10000-01-01"},
      {"comp_id=100&start_date=2024-02-30&end_date=2024-03-03", "invalid start_date: 2024-02-30"},
      {"comp_id=100&start_date=2024-03-01&end_date=2024-3-03", "invalid end_date: 2024-3-03"},
  };
  for (const DayRoute& route : DayRoutes()) {
    for (const auto& c : cases) {
      const std::string target = route.path + "?" + c.query;
      ApiResult r = app_->Call("GET", target, owner_.token);
      EXPECT_EQ(r.status, 400) << target << ": " << r.body;
      EXPECT_EQ(r.message(), std::string(route.failure) + c.refusal) << target;
      EXPECT_EQ(r.json["pagination"], json::array()) << target;
      EXPECT_TRUE(r.data().is_null()) << target;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(BothDatabases, Dashboard, ::testing::Values(Backend::Postgres, Backend::MySql),
                         [](const auto& info) { return kbtest::BackendName(info.param); });

}  // namespace
