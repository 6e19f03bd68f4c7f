#pragma once
// The two role lists, shared by the whole installation, with hard deletes:
// - general roles (table "m_role"): the role of an account (login.role_id). Roles 1 to 3 are fixed
//   (1 admin, 2 registered and staff accounts, 3 Google sign-up);
// - company roles (table "m_role_company"): the role of a member inside a company
//   (company_user.role_id). Role 1 (a company's creator and owner) is fixed.
// A fixed role is never deleted, nor is a role that an account or a membership still has. The two
// are one template (RoleRow<Kind>) with one instantiation each.
#include <cstdint>
#include <string>
#include <string_view>

#include "db/database.hpp"
#include "model/list.hpp"
#include "utils/pagination.hpp"
#include "utils/result.hpp"

namespace kb::model {

inline constexpr const char* RoleTable = "m_role";
inline constexpr const char* RoleCompanyTable = "m_role_company";

enum class RoleKind { General, Company };

template <RoleKind Kind>
struct RoleRow {
  int64_t Id = 0;
  std::string Nm;
  std::string Ket;

  static const char* TableName() { return Kind == RoleKind::General ? RoleTable : RoleCompanyTable; }

  template <class Self, class V>
  static void Fields(Self& s, V&& v) {
    v("id", s.Id);
    v("nm", s.Nm);
    v("ket", s.Ket);
  }
};

using RoleTables = RoleRow<RoleKind::General>;
using RoleCompanyTables = RoleRow<RoleKind::Company>;

// Body of a role update: the non-empty fields are written.
struct InputRole {
  std::string Nm;
  std::string Ket;

  template <class Self, class V>
  static void Fields(Self& s, V&& v) {
    v("nm", s.Nm);
    v("ket", s.Ket);
  }
};
using InputRoleCompany = InputRole;

// Highest id first; a "search" part narrows to names containing the value (any case) and sets the
// page to 1. The total counts the same rows. Failure: kNotFound.
template <RoleKind Kind>
Result<ListPage<RoleRow<Kind>>> GetRoles(db::Executor& ex, utils::Pagination& pagination, std::string_view criteria);
// Inserts the name and remark (the id is the database's). Failure: kInsertFailed.
template <RoleKind Kind>
Result<RoleRow<Kind>> CreateRoleTx(db::Executor& tx, const RoleRow<Kind>& role);
// Writes the non-empty name and remark; nothing to write is no failure. kNotFound, kReadFailed,
// kUpdateFailed.
template <RoleKind Kind>
Result<RoleRow<Kind>> UpdateRoleByIdTx(db::Executor& tx, const InputRole& input, int64_t id);
// kNotFound, kReadFailed; kDeleteFailed for a fixed role, a role still in use or a failed statement.
template <RoleKind Kind>
Status DeleteRole(db::Executor& ex, int64_t id);

}  // namespace kb::model
