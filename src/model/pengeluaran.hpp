#pragma once
// Expenses (table "trx_pengeluaran"): money a shop spends, with its amount, description, company,
// outlet and the user it is booked for, as the client names them, stamped with the time of
// recording. Expenses belong to their comp_id: every operation sees only the scope's companies'
// expenses, and another company's expense reads as missing. They change neither stock nor the cash
// drawer. Hard deletes.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "auth/scope.hpp"
#include "db/database.hpp"
#include "model/list.hpp"
#include "model/server.hpp"
#include "utils/pagination.hpp"
#include "utils/result.hpp"
#include "utils/time.hpp"

namespace kb::model {

inline constexpr const char* TrxPengeluaranTable = "trx_pengeluaran";

struct TrxPengeluaranTables {
  int64_t Id = 0;
  int64_t Comp_Id = 0;
  std::string Comp_Name;  // as the client names it
  std::optional<int64_t> Outlet_Id;
  std::string Outlet_Name;  // as the client names it
  int64_t User_Id = 0;      // the user the expense is booked for, from the body (not the caller)
  std::string User_Name;
  double Total_Harga = 0;
  std::string Description;
  std::optional<utils::Time> Tgl;  // time of recording, set on create and never changed

  static const char* TableName() { return TrxPengeluaranTable; }

  template <class Self, class V>
  static void Fields(Self& s, V&& v) {
    v("id", s.Id);
    v("comp_id", s.Comp_Id);
    v("comp_name", s.Comp_Name);
    v("outlet_id", s.Outlet_Id);
    v("outlet_name", s.Outlet_Name);
    v("user_id", s.User_Id);
    v("user_name", s.User_Name);
    v("total_harga", s.Total_Harga);
    v("description", s.Description);
    v("tgl", s.Tgl);
  }
};

// The body of a create and of an update. An update writes the fields that are neither 0 nor "",
// and outlet_id whenever the body gives a number (0 included). It has no id and no tgl.
struct InputTrxPengeluaran {
  int64_t Comp_Id = 0;
  std::string Comp_Name;
  std::optional<int64_t> Outlet_Id;
  std::string Outlet_Name;
  int64_t User_Id = 0;
  std::string User_Name;
  double Total_Harga = 0;
  std::string Description;

  template <class Self, class V>
  static void Fields(Self& s, V&& v) {
    v("comp_id", s.Comp_Id);
    v("comp_name", s.Comp_Name);
    v("outlet_id", s.Outlet_Id);
    v("outlet_name", s.Outlet_Name);
    v("user_id", s.User_Id);
    v("user_name", s.User_Name);
    v("total_harga", s.Total_Harga);
    v("description", s.Description);
  }
};

// The expenses within the scope. Criteria parts, each taken by the first key it contains: "order"
// and "sort" (applied only together, to the record's columns, asc or desc in any letter case;
// otherwise by id), "search" (user_name begins with the value, in any letter case; sets the page to
// 1), "comp_id" and "outlet_id" (equal; text that is no integer fails). The total counts the same
// rows as the list. kListFailed.
Result<ListPage<TrxPengeluaranTables>> GetPengeluaranList(db::Executor& ex, utils::Pagination& pagination,
                                                          std::string_view criteria, const auth::Scope& scope);

// The expense within the scope; a missing one gives kListFailed as any other failure.
Result<TrxPengeluaranTables> GetPengeluaranById(db::Executor& ex, int64_t id, const auth::Scope& scope);

// On the caller's transaction: inserts every field of the row but the id and gives it with its new
// id. auth::kNotAuthorized for a company outside the scope; kNominalInvalid for a negative amount;
// kNotFound when the outlet or the user named (not 0) is not of the row's company; kReadFailed when
// that check fails; kInsertFailed.
Result<TrxPengeluaranTables> CreatePengeluaranTx(db::Executor& tx, TrxPengeluaranTables row,
                                                 const auth::Scope& scope);

// On the caller's transaction: reads the expense within the scope (kReadFailed; a missing one gives
// kUpdateFailed), refuses a negative amount (kNominalInvalid) and a new comp_id outside the scope
// (auth::kNotAuthorized), checks that the outlet and user the expense names after the write are of
// its company (kNotFound, kReadFailed; only when the input writes comp_id, outlet_id or user_id),
// writes the input (see InputTrxPengeluaran; kUpdateFailed when nothing is written or no row
// matches). Gives the row after the write: as read, with the written fields replaced.
Result<TrxPengeluaranTables> UpdatePengeluaranByIdTx(db::Executor& tx, const InputTrxPengeluaran& input, int64_t id,
                                                     const auth::Scope& scope);

// Reads the expense within the scope (kNotFound, kReadFailed) and deletes it (kListFailed). Gives
// the row as it was.
Result<TrxPengeluaranTables> DeletePengeluaranById(db::Executor& ex, int64_t id, const auth::Scope& scope);

}  // namespace kb::model
