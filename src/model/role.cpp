/*
 * Lists, creates, updates and deletes the rows of both role tables through one set of templates.
 * The RoleKind picks the table and its delete guard from List, and the helpers of model/table.hpp
 * build and run the statements from them. Reads are unscoped, since roles belong to the
 * installation and to no company. The instantiations at the end make the templates available to
 * other source files.
 */
#include "model/role.hpp"

#include "model/table.hpp"

namespace kb::model {
namespace {

struct RoleList {
  table::Table table;
  table::Guard guard;  // fixed rows and the rows that use a role; refusals give kDeleteFailed
};

// Accounts keep their role after a soft delete, so deleted accounts count as users of it too.
constexpr const char* kAccounts[] = {"SELECT 1 FROM login WHERE role_id = ? LIMIT 1"};
// Soft-deleted memberships keep their role, and the membership foreign key counts them as well.
constexpr const char* kMemberships[] = {"SELECT 1 FROM company_user WHERE role_id = ? LIMIT 1"};

template <RoleKind Kind>
const RoleList& List() {
  // The number in each guard covers the fixed roles: ids 1 to 3 here, id 1 for company roles.
  static const RoleList general{{RoleTable}, {3, kAccounts}};
  static const RoleList company{{RoleCompanyTable}, {1, kMemberships}};
  return Kind == RoleKind::General ? general : company;
}

// The column is lowered here, so a match in any case needs the bound pattern in lower case as
// well.
constexpr table::CriteriaKey kKeys[] = {{"search", KeyEffect::Search, "LOWER(nm) LIKE ?"}};

}  // namespace

template <RoleKind Kind>
Result<ListPage<RoleRow<Kind>>> GetRoles(db::Executor& ex, utils::Pagination& pagination, std::string_view criteria) {
  static const table::ListSource kList{List<Kind>().table.name, db::SelectList<RoleRow<Kind>>(), nullptr, nullptr,
                                       {kKeys}};
  auto [q, found] = std::move(*table::StartList(kList, auth::Scope::Unscoped(), criteria).value);
  // A search shortens the list, so page 4 of the full list may not exist in it. The caller's own
  // pagination object is changed.
  if (found.searched) pagination.Page = 1;
  q.order = "id DESC";
  return RunList<RoleRow<Kind>>(ex, q, pagination, kNotFound);
}

template <RoleKind Kind>
Result<RoleRow<Kind>> CreateRoleTx(db::Executor& tx, const RoleRow<Kind>& role) {
  // An id set in `role` is not copied, so the row goes to the insert with Id 0.
  RoleRow<Kind> row;
  row.Nm = role.Nm;
  row.Ket = role.Ket;
  return table::Create(tx, List<Kind>().table, std::move(row));
}

template <RoleKind Kind>
Result<RoleRow<Kind>> UpdateRoleByIdTx(db::Executor& tx, const InputRole& input, int64_t id) {
  const table::Table& t = List<Kind>().table;
  // The row is read first, so an unknown id ends here before any write, and WriteRead gets the
  // stored row to work from.
  auto role = table::ReadById<RoleRow<Kind>>(tx, t, id, auth::Scope::Unscoped());
  if (!role.ok()) return role;
  return table::WriteRead(tx, t, id, std::move(*role.value), table::ChangedFields(input));
}

template <RoleKind Kind>
Status DeleteRole(db::Executor& ex, int64_t id) {
  return table::RemoveUnlessUsed(ex, List<Kind>().table, id, List<Kind>().guard);
}

// The template bodies are in this source file, so a further RoleKind needs its own four lines here
// to link, and its own branch in List, which gives anything but General the company table.
template Result<ListPage<RoleTables>> GetRoles<RoleKind::General>(db::Executor&, utils::Pagination&, std::string_view);
template Result<RoleTables> CreateRoleTx<RoleKind::General>(db::Executor&, const RoleTables&);
template Result<RoleTables> UpdateRoleByIdTx<RoleKind::General>(db::Executor&, const InputRole&, int64_t);
template Status DeleteRole<RoleKind::General>(db::Executor&, int64_t);

template Result<ListPage<RoleCompanyTables>> GetRoles<RoleKind::Company>(db::Executor&, utils::Pagination&,
                                                                         std::string_view);
template Result<RoleCompanyTables> CreateRoleTx<RoleKind::Company>(db::Executor&, const RoleCompanyTables&);
template Result<RoleCompanyTables> UpdateRoleByIdTx<RoleKind::Company>(db::Executor&, const InputRole&, int64_t);
template Status DeleteRole<RoleKind::Company>(db::Executor&, int64_t);

}  // namespace kb::model
