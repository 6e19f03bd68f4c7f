#pragma once
// General roles (table "m_role"): the role of an account (login.role_id), shared by the whole
// installation. Hard deletes. Roles 1 to 3 are fixed (1 admin, 2 registered and staff accounts,
// 3 Google sign-up) and are never deleted, nor is a role that an account still has.
#include <cstdint>
#include <string>
#include <string_view>

#include "db/database.hpp"
#include "model/list.hpp"
#include "utils/pagination.hpp"
#include "utils/result.hpp"

namespace kb::model {

inline constexpr const char* RoleTable = "m_role";

struct RoleTables {
  int64_t Id = 0;
  std::string Nm;
  std::string Ket;

  static const char* TableName() { return RoleTable; }

  template <class Self, class V>
  static void Fields(Self& s, V&& v) {
    v("id", s.Id);
    v("nm", s.Nm);
    v("ket", s.Ket);
  }
};

// Body of a general-role update: the non-empty fields are written.
struct InputRole {
  std::string Nm;
  std::string Ket;

  template <class Self, class V>
  static void Fields(Self& s, V&& v) {
    v("nm", s.Nm);
    v("ket", s.Ket);
  }
};

// Highest id first; "search" narrows by name and sets the page to 1. Failure: kNotFound.
Result<ListPage<RoleTables>> GetRolesGeneral(db::Executor& ex, utils::Pagination& pagination,
                                             std::string_view criteria);
// Failure: kInsertFailed.
Result<RoleTables> CreateRoleGeneralTx(db::Executor& tx, const RoleTables& role);
// kNotFound, kReadFailed, kUpdateFailed.
Result<RoleTables> UpdateRoleGeneralByIdTx(db::Executor& tx, const InputRole& input, int64_t id);
// kNotFound, kReadFailed; kDeleteFailed also for roles 1 to 3 and roles that accounts still have.
Status DeleteRoleGeneral(db::Executor& ex, int64_t id);

}  // namespace kb::model
