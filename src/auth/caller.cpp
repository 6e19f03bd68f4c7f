#include "auth/caller.hpp"

#include <algorithm>

#include "auth/token.hpp"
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

namespace {

// The account's role and its live memberships of live companies, from rows of
// (account id, general role, membership company, membership role, live company id).
std::optional<Caller> CallerFromRows(int64_t user_id, const db::ResultSet& rows) {
  if (rows.empty() || rows.row(0).IsNull(0)) return std::nullopt;
  std::optional<Caller> caller(std::in_place);
  caller->user_id = user_id;
  caller->general_role = rows.row(0).Int(1);
  for (size_t i = 0; i < rows.rows(); ++i) {
    db::Row r = rows.row(i);
    if (r.IsNull(2) || r.IsNull(4)) continue;
    caller->memberships.push_back({r.Int(2), r.Int(3)});
  }
  return caller;
}

constexpr const char* kMembershipJoins =
    " LEFT JOIN company_user cu ON cu.user_id = l.id AND cu.deleted_at IS NULL"
    " LEFT JOIN company co ON co.id = cu.comp_id AND co.deleted_at IS NULL";

}  // namespace

Result<bool> LoadSessionAndCaller(http::Context& c, const AuthDetails& details) {
  auto user = static_cast<int64_t>(details.UserId);
  auto rows = model::Model.Main().Query(
      std::string("SELECT l.id, l.role_id, cu.comp_id, cu.role_id, co.id FROM login_auths la"
                  " LEFT JOIN login l ON l.id = la.user_id AND l.deleted_at IS NULL") +
          kMembershipJoins + " WHERE la.user_id = ? AND la.auth_uuid = ? ORDER BY cu.id",
      {user, db::Secret(details.AuthUuid)});
  if (rows.empty()) return Ok(false);
  if (auto caller = CallerFromRows(user, rows)) c.Cache().caller = std::move(caller);
  return Ok(true);
}

Result<const Caller*> CurrentCaller(http::Context& c) {
  auto& cached = c.Cache().caller;
  if (cached) return Ok(static_cast<const Caller*>(&*cached));
  auto user = GetUserIdByJWT(c);
  if (!user.ok()) return Fail<const Caller*>(kNotAuthorized);
  auto rows = model::Model.Main().Query(
      std::string("SELECT l.id, l.role_id, cu.comp_id, cu.role_id, co.id FROM login l") + kMembershipJoins +
          " WHERE l.id = ? AND l.deleted_at IS NULL ORDER BY cu.id",
      {*user.value});
  cached = CallerFromRows(*user.value, rows);
  if (!cached) return Fail<const Caller*>(kNotAuthorized);
  return Ok(static_cast<const Caller*>(&*cached));
}

}  // namespace kb::auth
