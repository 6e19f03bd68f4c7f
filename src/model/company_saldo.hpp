#pragma once
// The cash drawer of each company (table "kas_laci"): one row per movement of the balance, never
// changed afterwards. A company's balance is its newest live row: the greatest created_at, then
// the greatest id. Every movement is written under the company's row lock, taken with the newest
// row's by RowLocks::Drawer (model/row_locks.hpp), so concurrent movements of one company never
// start from the same newest row.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "auth/scope.hpp"
#include "db/database.hpp"
#include "model/list.hpp"
#include "model/locked.hpp"
#include "responses/json_writer.hpp"
#include "utils/pagination.hpp"
#include "utils/result.hpp"

namespace kb::model {

inline constexpr const char* KasLaciTable = "kas_laci";

struct KasLaciTables {
  int64_t Id = 0;
  std::string Trx_Code;  // code of the purchase that moved the drawer; empty otherwise
  int64_t Comp_Id = 0;
  std::optional<int64_t> Outlet_Id;
  int64_t User_Id = 0;
  double Saldo_Awal = 0;
  double Saldo_Akhir = 0;
  double Total_Penerimaan = 0;
  double Total_Pengeluaran = 0;
  double Total_Saldo = 0;  // always equal to Saldo_Akhir
  std::string Keterangan;
  std::optional<int64_t> Shift_Id;
  std::optional<utils::Time> Tgl;         // nothing: the column default
  std::optional<utils::Time> Created_At;  // nothing: stamped by CreateCompanySaldoTx
  std::optional<utils::Time> Updated_At;
  std::optional<utils::Time> Deleted_At;

  static const char* TableName() { return KasLaciTable; }

  template <class Self, class V>
  static void Fields(Self& s, V&& v) {
    v("id", s.Id);
    v("trx_code", s.Trx_Code);
    v("comp_id", s.Comp_Id);
    v("outlet_id", s.Outlet_Id);
    v("user_id", s.User_Id);
    v("saldo_awal", s.Saldo_Awal);
    v("saldo_akhir", s.Saldo_Akhir);
    v("total_penerimaan", s.Total_Penerimaan);
    v("total_pengeluaran", s.Total_Pengeluaran);
    v("total_saldo", s.Total_Saldo);
    v("keterangan", s.Keterangan);
    v("shift_id", s.Shift_Id);
    v("tgl", s.Tgl);
    v("created_at", s.Created_At);
    v("updated_at", s.Updated_At);
    v("deleted_at", s.Deleted_At);
  }
};

// A company with its balance (the newest drawer row). Values of the drawer row read 0 or "" when
// the company has none (outlet_id reads null); outlet_name and shift_name are those of the
// membership the line comes from.
struct ResponseCompanySaldo {
  int64_t Comp_Id = 0;
  std::string Comp_Name;
  std::optional<int64_t> Outlet_Id;
  std::string Outlet_Name;
  std::string Comp_Alamat;
  std::string Comp_Email;
  std::string Comp_Image;
  std::string Comp_Phone;
  double Saldo_Awal = 0;
  double Saldo_Akhir = 0;
  double Total_Penerimaan = 0;
  double Total_Pengeluaran = 0;
  double Total_Saldo = 0;
  std::string Keterangan;
  int64_t Shift_Id = 0;
  std::string Shift_Name;

  template <class Self, class V>
  static void Fields(Self& s, V&& v) {
    v("comp_id", s.Comp_Id);
    v("comp_name", s.Comp_Name);
    v("outlet_id", s.Outlet_Id);
    v("outlet_name", s.Outlet_Name);
    v("comp_alamat", s.Comp_Alamat);
    v("comp_email", s.Comp_Email);
    v("comp_image", s.Comp_Image);
    v("comp_phone", s.Comp_Phone);
    v("saldo_awal", s.Saldo_Awal);
    v("saldo_akhir", s.Saldo_Akhir);
    v("total_penerimaan", s.Total_Penerimaan);
    v("total_pengeluaran", s.Total_Pengeluaran);
    v("total_saldo", s.Total_Saldo);
    v("keterangan", s.Keterangan);
    v("shift_id", s.Shift_Id);
    v("shift_name", s.Shift_Name);
  }
};

// Body of the cash top-up.
struct InputUpdateCompanyWithSaldo {
  double Saldo = 0;
  std::string Keterangan;

  template <class Self, class V>
  static void Fields(Self& s, V&& v) {
    v("saldo", s.Saldo);
    v("keterangan", s.Keterangan);
  }
};

// Appends one row as given (no check of the figures). An empty Created_At is stamped with
// utils::NowUtc(), and never earlier than the company's newest row, so the row becomes the newest.
// Movements call it after GetSaldoTerakhirByCompIdTx on the same transaction (which holds the
// company's lock). kInsertFailed on a database failure; auth::kNotAuthorized for a company
// outside the scope.
Result<KasLaciTables> CreateCompanySaldoTx(db::Executor& ex, KasLaciTables td, const auth::Scope& scope);

// Appends the movement that follows the locked newest row (RowLocks::Drawer) to that row's company
// drawer, on the transaction that locked it: row's comp_id is the locked row's, its created_at
// DrawerStampAfter(newest) when empty. The insert is deferred (db::Executor::Defer: it goes out
// with the transaction's next statement or its COMMIT); `failure` is its text when it fails.
Status AppendDrawerRowTx(const Locked<KasLaciTables>& newest, KasLaciTables row, const char* failure = kInsertFailed);

// The newest live drawer row as RowLocks::Drawer locks it (the company row, then that row), for
// a caller that reads its figures. kNotFound for a company without rows or outside the scope,
// kReadFailed otherwise.
Result<KasLaciTables> GetSaldoTerakhirByCompIdTx(db::Tx& tx, int64_t compId, const auth::Scope& scope);

// The created_at of a movement that follows `newest`: the current time in UTC, or newest's own
// stamp when the clock reads earlier, so the new row always sorts as the newest.
utils::Time DrawerStampAfter(const KasLaciTables& newest);

// A live company with its balance, from its first live membership; a company without a live
// membership, or one outside the scope, is not found. kNotFound or kReadFailed.
Result<ResponseCompanySaldo> GetCompanyWithSaldoById(db::Executor& ex, int64_t id, const auth::Scope& scope);

// One line per live membership of a live company, limited to the scope. Criteria
// parts: order_by, order_direction, search (company or outlet name; sets the page to 1), comp_id,
// user_id. kListFailed.
Result<ListPage<ResponseCompanySaldo>> GetCompanyWithSaldoList(db::Executor& ex, utils::Pagination& pagination,
                                                               std::string_view filter, const auth::Scope& scope);

// The company of the locked newest drawer row (RowLocks::Drawer) as the cash top-up answers it
// (flows/drawer.hpp), read on the lock's transaction: that row's figures with the company's texts
// and the names of the row's outlet and shift. kNotFound for a company no longer live, kReadFailed.
Result<ResponseCompanySaldo> CompanyOfNewestTx(const Locked<KasLaciTables>& newest);

}  // namespace kb::model
