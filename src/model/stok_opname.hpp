#pragma once
// Stock counts (table "stok_opname"): one counting of a product's stock. Recording or correcting a
// count sets the product's quantity to the counted one (the handlers do it with the stock
// operations of model/stok.hpp in the same transaction). Counts are company-scoped, and a count
// names a product of its own company that has a stock row.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "auth/scope.hpp"
#include "db/database.hpp"
#include "model/list.hpp"
#include "responses/json_writer.hpp"
#include "utils/pagination.hpp"
#include "utils/result.hpp"

namespace kb::model {

inline constexpr const char* StokOpnameTable = "stok_opname";

struct StokOpnameTables {
  int64_t Id = 0;
  std::optional<int64_t> Outlet_Id;
  int64_t Comp_Id = 0;
  int64_t Prd_Id = 0;           // the counted product
  int64_t Jumlah_Tercatat = 0;  // quantity the books showed, as the client states it
  int64_t Jumlah_Dihitung = 0;  // quantity counted: it becomes the product's stock quantity
  int64_t Selisih = 0;          // difference, as the client states it
  std::optional<utils::Time> Date;
  std::string Keterangan;
  int64_t Created_By = 0;
  std::optional<utils::Time> Created_At;
  std::optional<utils::Time> Updated_At;  // never written by the server

  static const char* TableName() { return StokOpnameTable; }

  template <class Self, class V>
  static void Fields(Self& s, V&& v) {
    v("id", s.Id);
    v("outlet_id", s.Outlet_Id);
    v("comp_id", s.Comp_Id);
    v("prd_id", s.Prd_Id);
    v("jumlah_tercatat", s.Jumlah_Tercatat);
    v("jumlah_dihitung", s.Jumlah_Dihitung);
    v("selisih", s.Selisih);
    v("date", s.Date);
    v("keterangan", s.Keterangan);
    v("created_by", s.Created_By);
    v("created_at", s.Created_At);
    v("updated_at", s.Updated_At);
  }
};

// A count with the names of its outlet, company, product and creator ("" when the joined row is
// missing).
struct StokOpnameResponse {
  int64_t Id = 0;
  std::optional<int64_t> Outlet_Id;
  std::string Outlet_Name;
  int64_t Comp_Id = 0;
  std::string Comp_Name;
  int64_t Prd_Id = 0;
  std::string Prd_Name;
  int64_t Jumlah_Tercatat = 0;
  int64_t Jumlah_Dihitung = 0;
  int64_t Selisih = 0;
  std::optional<utils::Time> Date;
  std::string Keterangan;
  int64_t Created_By = 0;
  std::string Created_Name;
  std::optional<utils::Time> Created_At;
  std::optional<utils::Time> Updated_At;

  template <class Self, class V>
  static void Fields(Self& s, V&& v) {
    v("id", s.Id);
    v("outlet_id", s.Outlet_Id);
    v("outlet_name", s.Outlet_Name);
    v("comp_id", s.Comp_Id);
    v("comp_name", s.Comp_Name);
    v("prd_id", s.Prd_Id);
    v("prd_name", s.Prd_Name);
    v("jumlah_tercatat", s.Jumlah_Tercatat);
    v("jumlah_dihitung", s.Jumlah_Dihitung);
    v("selisih", s.Selisih);
    v("date", s.Date);
    v("keterangan", s.Keterangan);
    v("created_by", s.Created_By);
    v("created_name", s.Created_Name);
    v("created_at", s.Created_At);
    v("updated_at", s.Updated_At);
  }
};

// The update body. Written: comp_id, prd_id, keterangan and created_by when not zero or empty;
// outlet_id, date and the three quantities whenever they are given (0 included).
struct InputStokOpname {
  int64_t Comp_Id = 0;
  std::optional<int64_t> Outlet_Id;
  int64_t Prd_Id = 0;
  std::optional<int64_t> Jumlah_Tercatat;
  std::optional<int64_t> Jumlah_Dihitung;
  std::optional<int64_t> Selisih;
  std::optional<utils::Time> Date;
  std::string Keterangan;
  int64_t Created_By = 0;

  template <class Self, class V>
  static void Fields(Self& s, V&& v) {
    v("comp_id", s.Comp_Id);
    v("outlet_id", s.Outlet_Id);
    v("prd_id", s.Prd_Id);
    v("jumlah_tercatat", s.Jumlah_Tercatat);
    v("jumlah_dihitung", s.Jumlah_Dihitung);
    v("selisih", s.Selisih);
    v("date", s.Date);
    v("keterangan", s.Keterangan);
    v("created_by", s.Created_By);
  }
};

// On the caller's transaction: refuses a recorded or counted quantity below 0 (kJumlahInvalid),
// checks that the product is one of the count's company with a stock row and that the outlet is
// one of that company (kNotFound otherwise), inserts every column but the id (kListFailed when
// the insert fails) and reads the count back with its names (kReadFailed). A company outside the
// scope is refused with auth::kNotAuthorized.
Result<StokOpnameResponse> CreateStokOpnameTx(db::Executor& tx, const StokOpnameTables& row, const auth::Scope& scope);

// The counts within the scope. Criteria parts (a part belongs to every key it contains):
// "search" (note LIKE "%value%" as given, compared as the database compares; sets the page to 1),
// "order" and "sort" (applied only together, to the listed columns, asc or desc in any letter
// case; otherwise by id), "comp_id" and "outlet_id" (equal; text that is no integer fails). The
// total counts the same rows. kListFailed.
Result<ListPage<StokOpnameResponse>> GetStokOpnameList(db::Executor& ex, utils::Pagination& pagination,
                                                       std::string_view criteria, const auth::Scope& scope);

// The count within the scope. kNotFound, kReadFailed.
Result<StokOpnameResponse> GetStokOpnameById(db::Executor& ex, int64_t id, const auth::Scope& scope);

// On the caller's transaction: refuses a given recorded or counted quantity below 0
// (kJumlahInvalid) before anything is read; reads the count with its names (kNotFound,
// kReadFailed); when the input names a product or a company, checks that the count's product (as
// it will be) is one of its company (as it will be) with a stock row (kNotFound), and so must be a
// written outlet and creator (the stored outlet too when comp_id moves; kNotFound); writes the
// input (see InputStokOpname; kUpdateFailed when there is nothing to write or no row changes).
// Gives the count as read with the written fields replaced and the names as they were.
Result<StokOpnameResponse> UpdateStokOpnameByIdTx(db::Executor& tx, const InputStokOpname& input, int64_t id,
                                                  const auth::Scope& scope);

// Reads the count (kNotFound, kReadFailed) and deletes it (kListFailed); the stock stays.
Result<StokOpnameTables> DeleteStokOpnameById(db::Executor& ex, int64_t id, const auth::Scope& scope);

}  // namespace kb::model
