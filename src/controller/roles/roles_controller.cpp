// General and company roles: installation-wide lists read by every signed-in account and written
// by general role 1 only. The two lists are twins; Routes holds what differs.
#include "controller/crud.hpp"
#include "controller/roles/handlers.hpp"
#include "model/role.hpp"

namespace kb::controller::roles {
namespace {

// Create, Update and Delete all pass this value, so a deletion is answered with the kFetched text
// as well.
constexpr crud::Success kAnswer{crud::kFetched, true};

// R is the stored row and In the body of an update. The handlers below are written once against
// this table, and the constant passed in picks both types, so a general handler cannot be given a
// company function by mistake.
template <class R, class In>
struct Routes {
  std::string_view word;  // page-link word
  std::string_view record_name;
  std::string_view input_name;
  Result<model::ListPage<R>> (*list)(db::Executor&, utils::Pagination&, std::string_view);
  // Creation takes a whole R, while update takes In plus the id from the path; Create and Update
  // bind their bodies to match.
  Result<R> (*create)(db::Executor&, const R&);
  Result<R> (*update)(db::Executor&, const In&, int64_t);
  Status (*remove)(db::Executor&, int64_t);
};

using model::RoleKind;

// The initialisers are positional: they must keep the order of the Routes members, since two
// swapped strings would still compile.
const Routes<model::RoleTables, model::InputRole> kGeneral{
    "roles/general", "RoleTables", "InputRole", &model::GetRoles<RoleKind::General>,
    &model::CreateRoleTx<RoleKind::General>, &model::UpdateRoleByIdTx<RoleKind::General>,
    &model::DeleteRole<RoleKind::General>};

const Routes<model::RoleCompanyTables, model::InputRoleCompany> kCompany{
    "roles/company", "RoleCompanyTables", "InputRoleCompany", &model::GetRoles<RoleKind::Company>,
    &model::CreateRoleTx<RoleKind::Company>, &model::UpdateRoleByIdTx<RoleKind::Company>,
    &model::DeleteRole<RoleKind::Company>};

template <class R, class In>
void GetAll(http::Context& c, const Routes<R, In>& routes) {
  crud::ListRows(c, kRolesListQuery, {routes.word}, [&](db::Executor& ex, utils::Pagination& p, const std::string& criteria) {
    return routes.list(ex, p, criteria);
  });
}

template <class R, class In>
void Create(http::Context& c, const Routes<R, In>& routes) {
  // The creation body is bound as the row type itself. Binding comes before the role check, so a
  // request that fails both gets the binding answer.
  R body;
  if (!BindOrAnswer(c, body, routes.record_name)) return;
  if (!crud::AdminOrAnswer(c)) return;
  // Only Nm and Ket move into a fresh row; whatever else the body filled in R is left behind.
  R role;
  role.Nm = body.Nm;
  role.Ket = body.Ket;
  crud::WriteRow(c, [&](db::Tx& tx) { return routes.create(tx, role); }, kAnswer);
}

template <class R, class In>
void Update(http::Context& c, const Routes<R, In>& routes) {
  In input;
  auto id = crud::IdAndBody(c, crud::Order::IdFirst, input, routes.input_name);
  // The short circuit matters: the role check, which may answer the request itself, runs only if
  // the id and body were accepted, and *id is read only after this line.
  if (!id || !crud::AdminOrAnswer(c)) return;
  crud::WriteRow(c, [&](db::Tx& tx) { return routes.update(tx, input, *id); }, kAnswer);
}

template <class R, class In>
void Delete(http::Context& c, const Routes<R, In>& routes) {
  auto id = PathId(c);
  if (!id || !crud::AdminOrAnswer(c)) return;
  // No body is read, and the removal runs directly on Model.Main() instead of a transaction
  // supplied by WriteRow.
  crud::AnswerDone(c, routes.remove(model::Model.Main(), *id), kAnswer);
}

}  // namespace

void GetAllRolesGeneral(http::Context& c) { GetAll(c, kGeneral); }
void CreateRolesGeneral(http::Context& c) { Create(c, kGeneral); }
void UpdateRolesGeneral(http::Context& c) { Update(c, kGeneral); }
void DeleteRolesGeneral(http::Context& c) { Delete(c, kGeneral); }
void GetAllRolesCompany(http::Context& c) { GetAll(c, kCompany); }
void CreateRolesCompany(http::Context& c) { Create(c, kCompany); }
void UpdateRolesCompany(http::Context& c) { Update(c, kCompany); }
void DeleteRolesCompany(http::Context& c) { Delete(c, kCompany); }

}  // namespace kb::controller::roles
