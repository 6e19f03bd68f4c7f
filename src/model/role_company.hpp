#pragma once
// Company roles (table "m_role_company"): the role of a member inside a company
// (company_user.role_id), shared by the whole installation. Hard deletes. Role 1 (a company's
// creator and owner) is fixed and never deleted, nor is a role that a membership still has.
#include <cstdint>
#include <string>
#include <string_view>

#include "db/database.hpp"
#include "model/list.hpp"
#include "utils/pagination.hpp"
#include "utils/result.hpp"

namespace kb::model {

inline constexpr const char* RoleCompanyTable = "m_role_company";

struct RoleCompanyTables {
  int64_t Id = 0;
  std::string Nm;
  std::string Ket;

  static const char* TableName() { return RoleCompanyTable; }

  template <class Self, class V>
  static void Fields(Self& s, V&& v) {
    v("id", s.Id);
    v("nm", s.Nm);
    v("ket", s.Ket);
  }
};

// Body of a company-role update: the non-empty fields are written.
struct InputRoleCompany {
  std::string Nm;
  std::string Ket;

  template <class Self, class V>
  static void Fields(Self& s, V&& v) {
    v("nm", s.Nm);
    v("ket", s.Ket);
  }
};

// Highest id first; "search" narrows by name and sets the page to 1. Failure: kNotFound.
Result<ListPage<RoleCompanyTables>> GetRolesCompany(db::Executor& ex, utils::Pagination& pagination,
                                                    std::string_view criteria);
// Failure: kInsertFailed.
Result<RoleCompanyTables> CreateRoleCompanyTx(db::Executor& tx, const RoleCompanyTables& role);
// kNotFound, kReadFailed, kUpdateFailed.
Result<RoleCompanyTables> UpdateRoleCompanyByIdTx(db::Executor& tx, const InputRoleCompany& input, int64_t id);
// kNotFound, kReadFailed; kDeleteFailed also for role 1 and roles that memberships still have.
Status DeleteRoleCompany(db::Executor& ex, int64_t id);

}  // namespace kb::model
