#pragma once
// Turnover reports: one row per sale or per service order of the caller's companies, with its
// company or outlet name, its line count and its grand total, for the spreadsheet downloads (all
// rows) and for the paged JSON table of service orders.
#include <string>
#include <string_view>
#include <vector>

#include "auth/scope.hpp"
#include "db/database.hpp"
#include "model/list.hpp"
#include "utils/pagination.hpp"
#include "utils/result.hpp"

namespace kb::model {

inline constexpr const char* kReportFetchFailed = "failed to fetch data: ";
inline constexpr const char* kReportCountFailed = "failed to count total rows: ";

// One turnover row. comp_nama is the outlet's name when the criteria name an outlet, the company's
// name when they name only a company, and empty otherwise. total_laba is always 0.
struct ReportOmsetRow {
  std::string Nama_Perusahaan;
  double Jumlah_Transaksi = 0;  // the document's lines (a sale without lines counts 1)
  double Total_Omset = 0;       // the document's grand total, once
  double Total_Laba = 0;
  double Rata_Rata_Omset = 0;

  template <class Self, class V>
  static void Fields(Self& s, V&& v) {
    v("comp_nama", s.Nama_Perusahaan);
    v("jumlah_transaksi", s.Jumlah_Transaksi);
    v("total_omset", s.Total_Omset);
    v("total_laba", s.Total_Laba);
    v("rata_rata_omset", s.Rata_Rata_Omset);
  }
};

enum class Turnover { Sales, Service };

// Every row of the criteria (comp_id, outlet_id, start_date, end_date, order_by, order_direction:
// a part is taken by every key its text contains), handed to `each` in order as the database
// sends them (db::Executor::QueryEach: a chunk of rows held at a time); `each` returning false
// stops the read. Days are the shop's days, 0001-01-01 to 9999-12-31 (model/shop_days.hpp); the end
// day is included whole. A company outside the scope gives no rows. A company or outlet that is no
// integer fails with kReportFetchFailed and "comp_id tidak valid" / "outlet_id tidak valid", a day
// that is no day with kReportFetchFailed and "invalid start_date: " / "invalid end_date: " and the
// value, all before any row; a failed read with kReportFetchFailed and the database's text, possibly
// after rows were handed over.
Status EachTurnoverRow(db::Executor& ex, Turnover kind, std::string_view criteria, const auth::Scope& scope,
                       utils::FunctionRef<bool(const ReportOmsetRow&)> each);

// One page of service-order rows (a part is taken by the key it starts with, exactly; outlet_id
// "null" counts as absent), with the number of matching orders. Refusals as GetTurnoverRows, with
// kReportCountFailed in front.
Result<ListPage<ReportOmsetRow>> GetServiceTurnoverPage(db::Executor& ex, const utils::Pagination& pagination,
                                                        std::string_view criteria, const auth::Scope& scope);

}  // namespace kb::model
