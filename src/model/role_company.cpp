/*
 * Binds the company-role table and its delete guard to the generic role operations of
 * model/named_role.hpp. Each function passes kCompany and its own arguments to its counterpart in
 * role_list and returns that result unchanged.
 */
#include "model/role_company.hpp"

#include "model/named_role.hpp"

namespace kb::model {
namespace {
// Soft-deleted memberships keep their role, and the membership foreign key counts them as well.
constexpr const char* kUsers[] = {"SELECT 1 FROM company_user WHERE role_id = ? LIMIT 1"};
// The guard holds the fixed role 1 and the query that finds a membership still having the role.
const role_list::RoleTable kCompany{{RoleCompanyTable}, {1, kUsers}};
}  // namespace

Result<ListPage<RoleCompanyTables>> GetRolesCompany(db::Executor& ex, utils::Pagination& pagination,
                                                    std::string_view criteria) {
  return role_list::List<RoleCompanyTables>(ex, kCompany, pagination, criteria);
}

Result<RoleCompanyTables> CreateRoleCompanyTx(db::Executor& tx, const RoleCompanyTables& role) {
  return role_list::Create(tx, kCompany, role);
}

Result<RoleCompanyTables> UpdateRoleCompanyByIdTx(db::Executor& tx, const InputRoleCompany& input, int64_t id) {
  return role_list::Update<RoleCompanyTables>(tx, kCompany, input, id);
}

Status DeleteRoleCompany(db::Executor& ex, int64_t id) { return role_list::Delete(ex, kCompany, id); }

}  // namespace kb::model
