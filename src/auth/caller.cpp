#include "auth/caller.hpp"

#include <algorithm>
#include <stdexcept>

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

// Key of a session: the account id and the session id, which holds no separator of its own.
std::string SessionKey(int64_t user_id, std::string_view auth_uuid) {
  std::string key = std::to_string(user_id);
  key.push_back(' ');
  key.append(auth_uuid);
  return key;
}

// Sessions live in this process at once are far fewer; past the limit an arbitrary entry goes,
// which costs its session one round trip on its next request.
CallerPredictions& Predictions() {
  static CallerPredictions predictions(8192);
  return predictions;
}

}  // namespace

std::optional<Caller> CallerPredictions::Find(int64_t user_id, std::string_view auth_uuid) const {
  std::lock_guard lock(mutex_);
  auto it = callers_.find(SessionKey(user_id, auth_uuid));
  if (it == callers_.end()) return std::nullopt;
  return it->second;
}

void CallerPredictions::Remember(int64_t user_id, std::string_view auth_uuid, const Caller& caller) {
  std::string key = SessionKey(user_id, auth_uuid);
  std::lock_guard lock(mutex_);
  auto it = callers_.find(key);
  if (it != callers_.end()) {
    it->second = caller;
    return;
  }
  if (limit_ == 0) return;
  if (callers_.size() >= limit_) callers_.erase(callers_.begin());
  callers_.emplace(std::move(key), caller);
}

void CallerPredictions::Forget(int64_t user_id, std::string_view auth_uuid) {
  std::string key = SessionKey(user_id, auth_uuid);
  std::lock_guard lock(mutex_);
  callers_.erase(key);
}

size_t CallerPredictions::Size() const {
  std::lock_guard lock(mutex_);
  return callers_.size();
}

Result<bool> LoadSessionAndCaller(http::Context& c, const AuthDetails& details, FirstRead read,
                                  KeptReadScope* kept) {
  auto user = static_cast<int64_t>(details.UserId);
  static const std::string kSessionCheck =
      std::string("SELECT l.id, l.role_id, cu.comp_id, cu.role_id, co.id FROM login_auths la"
                  " LEFT JOIN login l ON l.id = la.user_id AND l.deleted_at IS NULL") +
      kMembershipJoins + " WHERE la.user_id = ? AND la.auth_uuid = ? ORDER BY cu.id";
  auto session = db::SpeculativeRead::Of(kSessionCheck, {user, db::Secret(details.AuthUuid)});
  if (!session) throw std::logic_error("the session check is not a plain read");
  db::Database& main = model::Model.Main();

  std::optional<Caller> predicted;
  std::optional<db::SpeculativeRead> first;
  if (read != nullptr && kept != nullptr) predicted = Predictions().Find(user, details.AuthUuid);
  if (predicted) first = read(c, Scope::Of(*predicted));

  db::ResultSet rows;
  std::optional<db::ResultSet> first_rows;
  if (first) {
    auto both = main.QueryWithRead(*session, *first);
    rows = std::move(both.first);
    first_rows = std::move(both.second);
  } else {
    rows = main.Query(session->sql(), session->params());
  }

  // The session's own rows decide; the read's rows are used only for the caller they were read for.
  if (rows.empty()) {
    Predictions().Forget(user, details.AuthUuid);
    return Ok(false);
  }
  auto caller = CallerFromRows(user, rows);
  if (!caller) {
    Predictions().Forget(user, details.AuthUuid);
    return Ok(true);
  }
  // Unchanged since the last request of the session (the usual case): nothing to write.
  if (!predicted || !(*caller == *predicted)) Predictions().Remember(user, details.AuthUuid, *caller);
  if (first && first_rows && *caller == *predicted) kept->Keep(std::move(*first), std::move(*first_rows));
  c.Cache().caller = std::move(caller);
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
