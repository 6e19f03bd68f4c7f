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
#include "model/table.hpp"
#include "utils/result.hpp"
#include "utils/time.hpp"

namespace kb::model {

inline constexpr const char* TrxHutangTable = "trx_hutang";
inline constexpr const char* TrxPiutangTable = "trx_piutang";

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

// Insert the record unchanged (every column but the id, zero and null values included) on the
// caller's transaction and give it with its new id. auth::kNotAuthorized for a company outside the
// scope, kInsertFailed (a code already in use included).
Result<TrxHutangTables> CreateTrxHutangTx(db::Executor& tx, TrxHutangTables td, const auth::Scope& scope);
Result<TrxPiutangTables> CreateTrxPiutangTx(db::Executor& tx, TrxPiutangTables td, const auth::Scope& scope);

}  // namespace kb::model
