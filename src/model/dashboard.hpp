#pragma once
// The dashboard: summary figures, rankings, technician tasks and daily charts of a shop, read from
// the sales, service orders, debts, expenses and the cash drawer. Nothing here writes.
//
// Every operation takes the criteria text the dashboard handlers build ("comp_id:3,start_date:
// 2024-01-01,end_date:2024-01-31") and the caller's scope. Figures are only ever computed for
// companies inside the scope: a company outside it answers like a company without any rows, and
// where a route lets the company be absent, the scope's companies are read. Days are the shop's
// days (db::kShopOffsetSeconds), 0001-01-01 to 9999-12-31, and a range takes its whole last day
// (model/shop_days.hpp). A day text that is no such day fails with the route's "failed to fetch
// ...: " text followed by "invalid start_date: " or "invalid end_date: " and the value.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "auth/scope.hpp"
#include "db/database.hpp"
#include "model/trx_jasa.hpp"
#include "utils/result.hpp"

namespace kb::model {

inline constexpr const char* kMissingFilter = "missing required filter parameters";

// The six summary figures of a company over a range of days.
struct DashboardInfoResp {
  double Total_Kas = 0;          // the drawer balance at the end of the last day
  double Total_Penjualan = 0;    // sum of the sale lines' sub_total
  double Total_Produk = 0;       // number of sale lines that carry a product
  double Total_Hutang = 0;       // remaining balances of the payables opened in the range
  double Total_Piutang = 0;      // remaining balances of the receivables opened in the range
  double Total_Pengeluaran = 0;  // expenses of the range

  template <class Self, class V>
  static void Fields(Self& s, V&& v) {
    v("total_kas", s.Total_Kas);
    v("total_penjualan", s.Total_Penjualan);
    v("total_produk", s.Total_Produk);
    v("total_hutang", s.Total_Hutang);
    v("total_piutang", s.Total_Piutang);
    v("total_pengeluaran", s.Total_Pengeluaran);
  }
};

struct DashboardSumTrxJasa {
  int64_t TotalJasa = 0;
  std::string Status;

  template <class Self, class V>
  static void Fields(Self& s, V&& v) {
    v("total_jasa", s.TotalJasa);
    v("status", s.Status);
  }
};

struct DashboardProdukPenjualan {
  std::string Produk_Name;
  int64_t Total_Qty_Terjual = 0;

  template <class Self, class V>
  static void Fields(Self& s, V&& v) {
    v("produk_name", s.Produk_Name);
    v("total_qty_terjual", s.Total_Qty_Terjual);
  }
};

struct DashboardProfitTeknisi {
  std::string Teknisi_Name;
  double Total_Profit = 0;

  template <class Self, class V>
  static void Fields(Self& s, V&& v) {
    v("teknisi_name", s.Teknisi_Name);
    v("total_profit", s.Total_Profit);
  }
};

struct DashboardServiceTerbanyak {
  std::string Service_Name;
  int64_t Total_Service = 0;

  template <class Self, class V>
  static void Fields(Self& s, V&& v) {
    v("service_name", s.Service_Name);
    v("total_service", s.Total_Service);
  }
};

// One service line of a technician: the order's description, the line's work status and the
// order's damage list (null when the order stores none).
struct DashboardTask {
  std::string Task_name;
  std::string Task_status;
  std::optional<std::vector<KerusakanItem>> Kerusakan;

  template <class Self, class V>
  static void Fields(Self& s, V&& v) {
    v("task_name", s.Task_name);
    v("task_status", s.Task_status);
    v("kerusakan", s.Kerusakan);
  }
};

struct DashboardTeknisiTask {
  std::string Teknisi_id;  // "" for the orders without lines
  std::string Teknisi_name;
  int64_t Total_task = 0;
  std::vector<DashboardTask> Tasks;

  template <class Self, class V>
  static void Fields(Self& s, V&& v) {
    v("teknisi_id", s.Teknisi_id);
    v("teknisi_name", s.Teknisi_name);
    v("total_task", s.Total_task);
    v("tasks", s.Tasks);
  }
};

// Chart rows: one per shop day that has rows, tgl being that day at midnight UTC (RFC 3339).
struct DashboardChartPenjualan {
  double Total_Penjualan = 0;
  std::string Tgl;

  template <class Self, class V>
  static void Fields(Self& s, V&& v) {
    v("total_penjualan", s.Total_Penjualan);
    v("tgl", s.Tgl);
  }
};

struct DashboardChartJasa {
  double Total_Jasa = 0;
  std::string Tgl;

  template <class Self, class V>
  static void Fields(Self& s, V&& v) {
    v("total_jasa", s.Total_Jasa);
    v("tgl", s.Tgl);
  }
};

struct DashboardChartService {
  double Total_Done = 0;      // lines in work status 2
  double Total_Progress = 0;  // work status 1
  double Total_Cancel = 0;    // work status 3
  std::string Tgl;

  template <class Self, class V>
  static void Fields(Self& s, V&& v) {
    v("total_done", s.Total_Done);
    v("total_progress", s.Total_Progress);
    v("total_cancel", s.Total_Cancel);
    v("tgl", s.Tgl);
  }
};

// A list answer: nothing (null) when the statement gives no row.
template <class R>
using DashboardList = std::optional<std::vector<R>>;

// --- Operations with a required company and range ----------------------------------------------
// The criteria's comp_id, start_date and end_date (a part counts for every key its text contains;
// its value is the text between its first and second ":"; a later part overrides) must all be
// there, else kMissingFilter and nothing runs. outlet_id is not read: every outlet counts. A
// company that is no integer or a day that is no day fails with the route's
// "failed to fetch ...: " text, as does a failed statement.

// One row of six figures; a first day after the last gives every figure 0.
Result<DashboardInfoResp> GetDashboardInfo(db::Executor& ex, std::string_view filter, const auth::Scope& scope);
// Every service-order status in id order, with the number of the company's orders created in the
// range that carry it.
Result<DashboardList<DashboardSumTrxJasa>> GetDashboardCountByStatusJasa(db::Executor& ex, std::string_view filter,
                                                                         const auth::Scope& scope);
// The ten product names sold in the greatest quantities by the company's sales of the range.
Result<DashboardList<DashboardProdukPenjualan>> GetProdukPenjualanTerbanyak(db::Executor& ex,
                                                                            std::string_view filter,
                                                                            const auth::Scope& scope);
// The technicians' fees per technician name, over the service lines of the range that carry a
// technician and a catalogue service, greatest first.
Result<DashboardList<DashboardProfitTeknisi>> GetProfitTeknisiFilter(db::Executor& ex, std::string_view filter,
                                                                     const auth::Scope& scope);
// The ten catalogue service names used by the most service lines of the range.
Result<DashboardList<DashboardServiceTerbanyak>> GetServiceTerbanyak(db::Executor& ex, std::string_view filter,
                                                                     const auth::Scope& scope);

// --- Technician tasks ---------------------------------------------------------------------------
// Parts are cut at their first ":" into a key and a value, both trimmed; a later part overrides.
// comp_id, outlet_id (integers) and start_date, end_date (days) narrow the orders read when their
// value is not empty; without comp_id the scope's companies are read. Each service line of an
// order gives its technician one task; the orders without lines fall under one entry without a
// technician. A stored damage list that is no JSON list fails the answer.
Result<DashboardList<DashboardTeknisiTask>> GetTeknisiTask(db::Executor& ex, std::string_view filter,
                                                           const auth::Scope& scope);

// --- Daily charts -------------------------------------------------------------------------------
// Every key is optional; each part met narrows the rows (a part counts for every key its text
// contains). comp_id and outlet_id must be integers ("invalid comp_id: " / "invalid outlet_id: "
// and the value, nothing runs). Without comp_id the scope's companies are read. Days in order.

// Sum of the sale lines' sub_total per day of the sale.
Result<DashboardList<DashboardChartPenjualan>> GetPenjualanChart(db::Executor& ex, std::string_view filter,
                                                                 const auth::Scope& scope);
// Sum of the service lines' harga_jual_total per day of the order.
Result<DashboardList<DashboardChartJasa>> GetChartJasa(db::Executor& ex, std::string_view filter,
                                                       const auth::Scope& scope);
// Service lines per day of the line, counted by work status 1, 2 and 3.
Result<DashboardList<DashboardChartService>> GetChartService(db::Executor& ex, std::string_view filter,
                                                             const auth::Scope& scope);

}  // namespace kb::model
