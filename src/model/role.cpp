#include "model/role.hpp"

#include "model/named_role.hpp"

namespace kb::model {
namespace {
// Accounts keep their role after a soft delete, so deleted accounts count as users of it too.
constexpr const char* kUsers[] = {"SELECT 1 FROM login WHERE role_id = ? LIMIT 1"};
const role_list::RoleTable kGeneral{{RoleTable}, {3, kUsers}};
}  // namespace

Result<ListPage<RoleTables>> GetRolesGeneral(db::Executor& ex, utils::Pagination& pagination,
                                             std::string_view criteria) {
  return role_list::List<RoleTables>(ex, kGeneral, pagination, criteria);
}

Result<RoleTables> CreateRoleGeneralTx(db::Executor& tx, const RoleTables& role) {
  return role_list::Create(tx, kGeneral, role);
}

Result<RoleTables> UpdateRoleGeneralByIdTx(db::Executor& tx, const InputRole& input, int64_t id) {
  return role_list::Update<RoleTables>(tx, kGeneral, input, id);
}

Status DeleteRoleGeneral(db::Executor& ex, int64_t id) { return role_list::Delete(ex, kGeneral, id); }

}  // namespace kb::model
