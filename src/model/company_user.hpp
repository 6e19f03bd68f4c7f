#pragma once
// Memberships (table "company_user"): one account in one company with a company role and,
// optionally, an outlet and a shift. Soft deletes; nothing is unique. The four flat reads read the
// membership with the names of its company, outlet, shift and role; like the historical reads they
// apply no deletion filter and take the row of the lowest comp_id.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "auth/scope.hpp"
#include "db/database.hpp"
#include "model/locked.hpp"
#include "responses/json_writer.hpp"
#include "utils/result.hpp"

namespace kb::model {

inline constexpr const char* CompanyAssignTable = "company_user";

struct CompanyAssignTables {
  int64_t Id = 0;
  int64_t Comp_Id = 0;
  uint64_t User_Id = 0;
  std::optional<int64_t> Outlet_Id;
  std::optional<int64_t> Shift_Id;
  int64_t Role_Id = 0;
  std::optional<utils::Time> Created_At;  // nothing: the column default
  std::optional<utils::Time> Updated_At;
  std::optional<utils::Time> Deleted_At;

  static const char* TableName() { return CompanyAssignTable; }

  template <class Self, class V>
  static void Fields(Self& s, V&& v) {
    v("id", s.Id);
    v("comp_id", s.Comp_Id);
    v("user_id", s.User_Id);
    v("outlet_id", s.Outlet_Id);
    v("shift_id", s.Shift_Id);
    v("role_id", s.Role_Id);
    v("created_at", s.Created_At);
    v("updated_at", s.Updated_At);
    v("deleted_at", s.Deleted_At);
  }
};

// Input of a membership update (built by the staff update). A zero field is not written;
// Outlet_Id is written whenever present; 0 clears the outlet (NULL).
struct CompanyAssignInput {
  int64_t Comp_Id = 0;
  int64_t User_Id = 0;
  std::optional<int64_t> Outlet_Id;
  int64_t Shift_Id = 0;
  int64_t Role_Id = 0;

  template <class Self, class V>
  static void Fields(Self& s, V&& v) {
    v("comp_id", s.Comp_Id);
    v("user_id", s.User_Id);
    v("outlet_id", s.Outlet_Id);
    v("shift_id", s.Shift_Id);
    v("role_id", s.Role_Id);
  }
};

// The flat read of a membership; missing names read "" and missing ids 0.
struct ResponseCompanyUser {
  int64_t Comp_Id = 0;
  std::string Comp_Name;
  int64_t Outlet_Id = 0;
  std::string Outlet_Name;
  int64_t Shift_Id = 0;
  std::string Shift_Name;
  int64_t Role_Id = 0;
  std::string Role_Name;

  template <class Self, class V>
  static void Fields(Self& s, V&& v) {
    v("comp_id", s.Comp_Id);
    v("comp_name", s.Comp_Name);
    v("outlet_id", s.Outlet_Id);
    v("outlet_name", s.Outlet_Name);
    v("shift_id", s.Shift_Id);
    v("shift_name", s.Shift_Name);
    v("role_id", s.Role_Id);
    v("role_name", s.Role_Name);
  }
};

// Reads fail with kRecordNotFound ("record not found", model/auth.hpp) when no row matches, and
// with kReadFailed on a database failure.

// The membership of the user in the company of the lowest id, as a list of one (sign-in).
Result<std::vector<ResponseCompanyUser>> GetCompanyAssignWithRelationsForLogin(db::Executor& ex, uint64_t userId);
// A membership of the company (registration, with the new company).
Result<ResponseCompanyUser> GetCompanyAssignWithRelations(db::Executor& ex, int64_t compId);
// The membership with this id (staff creation).
Result<ResponseCompanyUser> GetCompanyAssignWithRelationsById(db::Executor& ex, int64_t id);
// A membership of the user in the company (staff update).
Result<ResponseCompanyUser> GetCompanyAssignWithRelationsByUserIdAndCompId(db::Executor& ex, uint64_t userId,
                                                                          int64_t compId);

// Inserts the membership as given; gives it with its new id. kInsertFailed; auth::kNotAuthorized
// for a company outside the scope.
Result<CompanyAssignTables> CreateCompanyAssignTx(db::Executor& ex, CompanyAssignTables td, const auth::Scope& scope);

// Writes the non-zero fields of td into every live membership of the locked membership's account
// in its company (RowLocks::Membership), on the transaction that locked it, then gives the first
// live membership (lowest id) that still has that account and company: kRecordNotFound when the
// update moved them away (the caller rolls back). kUpdateFailed, kReadFailed.
Result<CompanyAssignTables> UpdateCompanyAssignTx(const Locked<CompanyAssignTables>& membership,
                                                  const CompanyAssignInput& td);

// Soft-deletes every live membership of the account, in every company. None is no error.
// kDeleteFailed.
Status DeleteCompanyAssign(db::Executor& ex, uint64_t userId);

}  // namespace kb::model
