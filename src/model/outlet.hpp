#pragma once
// Outlets (table "outlet"): the branches of a company. Soft deletes; every read skips deleted
// outlets. The operations that a handler reaches by id or list take the caller, and see only the
// caller's companies' outlets: another company's outlet reads as missing.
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

inline constexpr const char* OutletTable = "outlet";

struct OutletTables {
  int64_t Id = 0;
  int64_t Comp_Id = 0;
  std::string Outlet_Name;
  std::string Outlet_Alamat;
  std::string Outlet_Phone;
  std::optional<utils::Time> Created_At;  // nothing on insert: the column default
  std::optional<utils::Time> Updated_At;  // written only by the column default
  std::optional<utils::Time> Deleted_At;  // nothing while live

  static const char* TableName() { return OutletTable; }

  template <class Self, class V>
  static void Fields(Self& s, V&& v) {
    v("id", s.Id);
    v("comp_id", s.Comp_Id);
    v("outlet_name", s.Outlet_Name);
    v("outlet_alamat", s.Outlet_Alamat);
    v("outlet_phone", s.Outlet_Phone);
    v("created_at", s.Created_At);
    v("updated_at", s.Updated_At);
    v("deleted_at", s.Deleted_At);
  }
};

// Body of an outlet update: the fields that are neither 0 nor "" are written.
struct InputOutlet {
  int64_t Comp_Id = 0;
  std::string Outlet_Name;
  std::string Outlet_Alamat;
  std::string Outlet_Phone;

  template <class Self, class V>
  static void Fields(Self& s, V&& v) {
    v("comp_id", s.Comp_Id);
    v("outlet_name", s.Outlet_Name);
    v("outlet_alamat", s.Outlet_Alamat);
    v("outlet_phone", s.Outlet_Phone);
  }
};

// Live outlets of the caller's companies, newest id first. Criteria keys (a part containing the
// key): "search" (name contains, any case), "comp_id" (equals; a value that names no integer
// fails). The total counts the same rows. Failure: kListFailed.
Result<ListPage<OutletTables>> GetOutletList(db::Executor& ex, utils::Pagination& pagination,
                                             std::string_view criteria, const auth::Scope& scope);

// The live outlet of one of the caller's companies. kNotFound, kReadFailed.
Result<OutletTables> GetOutletById(db::Executor& ex, int64_t id, const auth::Scope& scope);

// Inserts comp_id, the name, address and phone, and created_at when it is set (otherwise the
// column default); the id, updated_at and deleted_at of the record are ignored. Gives the stored
// row as read back. Runs on the caller's transaction (outlet creation, registration); it checks no
// rights beyond the scope: a company outside it is refused with auth::kNotAuthorized.
// Failure: kInsertFailed.
Result<OutletTables> CreateOutletTx(db::Executor& tx, const OutletTables& outlet, const auth::Scope& scope);

// Writes the non-zero fields of the input into the caller's live outlet and gives the outlet as
// read with those fields replaced. kNotFound, kReadFailed, kUpdateFailed. The caller checks that a
// new comp_id is one of its companies.
Result<OutletTables> UpdateOutletByIdTx(db::Executor& tx, const InputOutlet& input, int64_t id,
                                        const auth::Scope& scope);

// Stamps the caller's live outlet as deleted; rows that refer to it stay as they are. Gives the
// outlet as it was. kNotFound, kReadFailed, kDeleteFailed.
Result<OutletTables> DeleteOutletById(db::Executor& ex, int64_t id, const auth::Scope& scope);

}  // namespace kb::model
