#include "auth/caller.hpp"

#include <algorithm>
#include <memory>

#include "auth/token.hpp"
#include "model/list.hpp"
#include "model/server.hpp"

namespace kb::auth {

bool Caller::IsMember(int64_t comp_id) const {
  return std::any_of(memberships.begin(), memberships.end(), [&](const Membership& m) { return m.comp_id == comp_id; });
}

bool Caller::IsOwner(int64_t comp_id) const {
  return std::any_of(memberships.begin(), memberships.end(),
                     [&](const Membership& m) { return m.comp_id == comp_id && m.role_id == kOwnerRole; });
}

std::vector<int64_t> Caller::CompanyIds() const {
  std::vector<int64_t> ids;
  for (const auto& m : memberships) {
    if (std::find(ids.begin(), ids.end(), m.comp_id) == ids.end()) ids.push_back(m.comp_id);
  }
  return ids;
}

Result<const Caller*> CurrentCaller(http::Context& c) {
  if (const Caller* cached = c.Cached<Caller>()) return Ok(cached);
  auto user = GetUserIdByJWT(c);
  if (!user.ok()) return Fail<const Caller*>(kNotAuthorized);
  db::Database& db = model::Model.Main();
  try {
    auto account = db.Query("SELECT role_id FROM login WHERE id = ? AND deleted_at IS NULL", {*user.value});
    if (account.empty()) return Fail<const Caller*>(kNotAuthorized);
    auto caller = std::make_shared<Caller>();
    caller->user_id = *user.value;
    caller->general_role = account.row(0).Int(0);
    auto rows = db.Query(
        "SELECT cu.comp_id, cu.role_id FROM company_user cu JOIN company co ON co.id = cu.comp_id "
        "WHERE cu.user_id = ? AND cu.deleted_at IS NULL AND co.deleted_at IS NULL ORDER BY cu.id",
        {*user.value});
    for (size_t i = 0; i < rows.rows(); ++i) caller->memberships.push_back({rows.row(i).Int(0), rows.row(i).Int(1)});
    return Ok(static_cast<const Caller*>(c.Cache(std::move(caller))));
  } catch (const db::Error&) {
    return Fail<const Caller*>(kNotAuthorized);
  }
}

std::string CompanyScope(const Caller& caller, std::string_view column, std::vector<db::Param>& params) {
  auto ids = caller.CompanyIds();
  if (ids.empty()) return "1 = 0";
  std::string sql(column);
  sql += " IN (";
  for (size_t i = 0; i < ids.size(); ++i) {
    sql += i == 0 ? "?" : ", ?";
    params.emplace_back(ids[i]);
  }
  sql += ")";
  return sql;
}

void ScopeList(model::ListQuery& q, const Caller& caller, std::string_view column) {
  q.conditions.push_back(CompanyScope(caller, column, q.params));
}

}  // namespace kb::auth
