#pragma once
// Payables (table trx_hutang) and receivables (table trx_piutang): an amount the shop owes, or is
// owed. Each carries its total (nominal), the amount paid so far (jmlh_terbayar) and the remaining
// amount (sisa). A debt opened by a purchase or a sale carries that document's code (BLI-/JLI-),
// a debt created directly the next code of its own sequence (HUT-/PIU-, model/trx_code.hpp).
// Debts belong to their comp_id. Codes are unique per table.
#include <cstdint>
#include <optional>
#include <string>

#include "auth/scope.hpp"
#include "db/database.hpp"
#include "model/list.hpp"
#include "model/table.hpp"
#include "utils/pagination.hpp"
#include "utils/result.hpp"
#include "utils/time.hpp"

namespace kb::model {

inline constexpr const char* TrxHutangTable = "trx_hutang";
inline constexpr const char* TrxPiutangTable = "trx_piutang";

// What a debt's code holds, anywhere and in this letter case, when a sale or a purchase opened it:
// the paid-off mark of that document looks for them.
inline constexpr const char* kSaleCodeMark = "JLI";
inline constexpr const char* kPurchaseCodeMark = "BLI";

// Every column but the id may be null in these two tables; null numbers read as 0, null texts as "".
struct TrxHutangTables {
  int64_t Id = 0;
  std::string Trx_Code;
  std::optional<utils::Time> Date;
  std::optional<utils::Time> Due_Date;
  int64_t Debitur_Id = 0;  // the other party (the supplier of a purchase)
  std::string Nama_Debitur;
  int64_t Role_Debitur = 0;
  double Nominal = 0;
  double Jmlh_Terbayar = 0;
  double Sisa = 0;
  int64_t Created_By = 0;
  std::optional<utils::Time> Created_At;
  std::optional<utils::Time> Updated_At;  // the last settlement write
  std::optional<utils::Time> Deleted_At;
  int64_t Comp_Id = 0;
  std::optional<int64_t> Outlet_Id;

  static const char* TableName() { return TrxHutangTable; }
  static constexpr bool kFormDatesAreDays = true;  // a form gives date and due_date as year-month-day

  template <class Self, class V>
  static void Fields(Self& s, V&& v) {
    v("id", s.Id);
    v("trx_code", s.Trx_Code);
    v("date", s.Date);
    v("due_date", s.Due_Date);
    v("debitur_id", s.Debitur_Id);
    v("nama_debitur", s.Nama_Debitur);
    v("role_debitur", s.Role_Debitur);
    v("nominal", s.Nominal);
    v("jmlh_terbayar", s.Jmlh_Terbayar);
    v("sisa", s.Sisa);
    v("created_by", s.Created_By);
    v("created_at", s.Created_At);
    v("updated_at", s.Updated_At);
    v("deleted_at", s.Deleted_At);
    v("comp_id", s.Comp_Id);
    v("outlet_id", s.Outlet_Id);
  }
};

struct TrxPiutangTables {
  int64_t Id = 0;
  std::string Trx_Code;
  std::optional<utils::Time> Due_Date;
  int64_t Kreditur_Id = 0;  // the other party (the customer of a sale)
  std::string Nama_Kreditur;
  int64_t Role_Kreditur = 0;
  double Nominal = 0;
  double Jmlh_Terbayar = 0;
  double Sisa = 0;
  std::optional<utils::Time> Created_At;
  std::optional<utils::Time> Updated_At;
  std::optional<utils::Time> Deleted_At;
  int64_t Created_By = 0;
  int64_t Comp_Id = 0;
  std::optional<int64_t> Outlet_Id;

  static const char* TableName() { return TrxPiutangTable; }
  static constexpr bool kFormDatesAreDays = true;

  template <class Self, class V>
  static void Fields(Self& s, V&& v) {
    v("id", s.Id);
    v("trx_code", s.Trx_Code);
    v("due_date", s.Due_Date);
    v("kreditur_id", s.Kreditur_Id);
    v("nama_kreditur", s.Nama_Kreditur);
    v("role_kreditur", s.Role_Kreditur);
    v("nominal", s.Nominal);
    v("jmlh_terbayar", s.Jmlh_Terbayar);
    v("sisa", s.Sisa);
    v("created_at", s.Created_At);
    v("updated_at", s.Updated_At);
    v("deleted_at", s.Deleted_At);
    v("created_by", s.Created_By);
    v("comp_id", s.Comp_Id);
    v("outlet_id", s.Outlet_Id);
  }
};

// The tables for the toolkit of model/table.hpp (company-scoped, hard deletes). Reads by id take
// the scope; a debt outside it is not found.
inline constexpr table::Table kTrxHutangRows{TrxHutangTable, false, "comp_id"};
inline constexpr table::Table kTrxPiutangRows{TrxPiutangTable, false, "comp_id"};

// The debt a document opens: inserts the record unchanged (every column but the id, zero and null
// values included) on the caller's transaction, deferred (db::Executor::Defer: it goes out with the
// next statement or the COMMIT). auth::kNotAuthorized for a company outside the scope,
// kInsertFailed (a code already in use included).
Status CreateTrxHutangTx(db::Executor& tx, const TrxHutangTables& td, const auth::Scope& scope);
Status CreateTrxPiutangTx(db::Executor& tx, const TrxPiutangTables& td, const auth::Scope& scope);


// The update of a payable: every field that is not zero or empty is written. date and due_date are
// texts, year-month-day (midnight in the server's time zone) or RFC 3339.
struct InputTrxHutang {
  std::string Trx_Code;
  std::string Date;
  std::string Due_Date;
  int64_t Debitur_Id = 0;
  std::string Nama_Debitur;
  int64_t Role_Debitur = 0;
  double Nominal = 0;
  double Jmlh_Terbayar = 0;
  double Sisa = 0;
  int64_t Created_By = 0;
  int64_t Comp_Id = 0;
  int64_t Outlet_Id = 0;

  template <class Self, class V>
  static void Fields(Self& s, V&& v) {
    v("trx_code", s.Trx_Code);
    v("date", s.Date);
    v("due_date", s.Due_Date);
    v("debitur_id", s.Debitur_Id);
    v("nama_debitur", s.Nama_Debitur);
    v("role_debitur", s.Role_Debitur);
    v("nominal", s.Nominal);
    v("jmlh_terbayar", s.Jmlh_Terbayar);
    v("sisa", s.Sisa);
    v("created_by", s.Created_By);
    v("comp_id", s.Comp_Id);
    v("outlet_id", s.Outlet_Id);
  }
};

// The update of a receivable: due_date and outlet_id are written whenever the body gives them (an
// outlet_id of 0 included), the other fields when not zero or empty.
struct InputTrxPiutang {
  std::string Trx_Code;
  std::optional<utils::Time> Due_Date;
  int64_t Kreditur_Id = 0;
  std::string Nama_Kreditur;
  int64_t Role_Kreditur = 0;
  double Nominal = 0;
  double Jmlh_Terbayar = 0;
  double Sisa = 0;
  int64_t Created_By = 0;
  int64_t Comp_Id = 0;
  std::optional<int64_t> Outlet_Id;

  static constexpr bool kFormDatesAreDays = true;

  template <class Self, class V>
  static void Fields(Self& s, V&& v) {
    v("trx_code", s.Trx_Code);
    v("due_date", s.Due_Date);
    v("kreditur_id", s.Kreditur_Id);
    v("nama_kreditur", s.Nama_Kreditur);
    v("role_kreditur", s.Role_Kreditur);
    v("nominal", s.Nominal);
    v("jmlh_terbayar", s.Jmlh_Terbayar);
    v("sisa", s.Sisa);
    v("created_by", s.Created_By);
    v("comp_id", s.Comp_Id);
    v("outlet_id", s.Outlet_Id);
  }
};

// The debt routes' operations, the same for both tables. All limited to the scope: a debt of
// another company is kNotFound.
//
// Lists: criteria keys (payables / receivables) search, debitur_id / kreditur_id, role_debitur /
// role_kreditur, nama_debitur (contains, any letter case) / nama_kreditur (the whole name), order,
// sort / direction (the column one of the selected ones), comp_id, outlet_id. A payable search
// matches codes containing the value in any letter case, a receivable search codes containing it
// as typed; either sets the page to 1. kListFailed.
Result<ListPage<TrxHutangTables>> GetTrxHutangList(db::Executor& ex, utils::Pagination& pagination,
                                                   std::string_view criteria, const auth::Scope& scope);
Result<ListPage<TrxPiutangTables>> GetTrxPiutangList(db::Executor& ex, utils::Pagination& pagination,
                                                     std::string_view criteria, const auth::Scope& scope);

// kNotFound, kReadFailed.
Result<TrxHutangTables> GetTrxHutangById(db::Executor& ex, int64_t id, const auth::Scope& scope);
Result<TrxPiutangTables> GetTrxPiutangById(db::Executor& ex, int64_t id, const auth::Scope& scope);

// A debt created directly: kNominalInvalid for a negative amount, auth::kNotAuthorized for a
// company outside the scope, then the next code of the table's own sequence (HUT/PIU) taken on the
// transaction, then the insert (kInsertFailed). The record's id and code are replaced.
Result<TrxHutangTables> CreateDirectTrxHutangTx(db::Executor& tx, TrxHutangTables td, const auth::Scope& scope);
Result<TrxPiutangTables> CreateDirectTrxPiutangTx(db::Executor& tx, TrxPiutangTables td, const auth::Scope& scope);

// kNominalInvalid (negative amount), kDateInvalid (payables: a date text that is no date), a
// comp_id outside the scope auth::kNotAuthorized, kNotFound (no debt, or an outlet or creator that
// is no row of the debt's company), the read's failure (payables kListFailed, receivables
// kReadFailed), kUpdateFailed (a failed statement, a code already in use; payables also when no
// row is written, an empty update included). Payables give the row as read before the write,
// receivables the row with the written fields replaced.
Result<TrxHutangTables> UpdateTrxHutangByIdTx(db::Executor& tx, const InputTrxHutang& input, int64_t id,
                                              const auth::Scope& scope);
Result<TrxPiutangTables> UpdateTrxPiutangByIdTx(db::Executor& tx, const InputTrxPiutang& input, int64_t id,
                                                const auth::Scope& scope);

// Reads the debt and removes it, on the caller's transaction: kNotFound, kListFailed. Its payments
// stay. Gives the row as it was.
Result<TrxHutangTables> DeleteTrxHutangByIdTx(db::Executor& tx, int64_t id, const auth::Scope& scope);
Result<TrxPiutangTables> DeleteTrxPiutangByIdTx(db::Executor& tx, int64_t id, const auth::Scope& scope);

}  // namespace kb::model
