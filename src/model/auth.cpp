/*
 * Opens, looks up and ends the sessions kept in login_auths. Both ways of opening one build the
 * row with NewSession and write it through InsertSession; CreateAuth first clears the account's
 * rows in a transaction of its own, while CreateRefreshAuth just adds a row on the executor it is
 * given. DeleteAuth looks the session up with FetchAuth before removing it. A caught database
 * error that reports itself unavailable is rethrown; the others come back as a failed result
 * carrying their text.
 */
#include "model/auth.hpp"

#include "auth/random.hpp"
#include "common/settings.hpp"
#include "model/row_locks.hpp"
#include "db/record.hpp"
#include "model/table.hpp"

namespace kb::model {

namespace {

const table::Table kSessions{"login_auths"};

// The session lifetime in seconds; a setting that is no integer counts as 0 here.
int64_t LifetimeSeconds() {
  auto ttl = auth::ParseTimeToLive(common::Jwttimetolive);
  return ttl.ok() ? *ttl.value : 0;
}

Auth NewSession(uint64_t userId) {
  Auth row;
  row.UserID = userId;
  row.AuthUUID = auth::NewUuidV4();
  int64_t now = utils::NowUtc().unix_seconds;
  int64_t ttl = LifetimeSeconds();
  int64_t expires = 0;
  // The sum saturates instead of wrapping: now 1000 with ttl 3600 gives 4600, while a ttl of
  // INT64_MAX overflows and is stored as INT64_MAX, not as a negative time long past.
  row.ExpiresIn = __builtin_add_overflow(now, ttl, &expires) ? (ttl > 0 ? INT64_MAX : INT64_MIN) : expires;
  return row;
}

Result<Auth> InsertSession(db::Executor& ex, Auth row) {
  try {
    row.Id = table::Insert(ex, kSessions,
                           {{"user_id", static_cast<int64_t>(row.UserID)},
                            {"auth_uuid", db::Secret(row.AuthUUID)},
                            {"expires_in", row.ExpiresIn}});
    return Ok(std::move(row));
  } catch (const db::Error& e) {
    if (e.unavailable()) throw;
    return Fail<Auth>(e.what());
  }
}

}  // namespace

Result<Auth> CreateAuth(db::Database& main, uint64_t userId) {
  auto tx = main.Begin();
  try {
    const int64_t id = static_cast<int64_t>(userId);
    // The account's login row serialises its sign-ins: one replaces the sessions at a time.
    model::RowLocks::Login(*tx, id);
    table::RemoveWhere(*tx, kSessions, "user_id = ?", {id});
    auto created = InsertSession(*tx, NewSession(userId));
    // Leaving before Commit keeps the removal above uncommitted too, so a failed insert does not
    // cost the account its earlier session.
    if (!created.ok()) return created;
    std::string error = tx->Commit();
    if (!error.empty()) return Fail<Auth>(error);
    return created;
  } catch (const db::Error& e) {
    if (e.unavailable()) throw;
    return Fail<Auth>(e.what());
  }
}

Result<Auth> CreateRefreshAuth(db::Executor& ex, uint64_t userId) { return InsertSession(ex, NewSession(userId)); }

Result<Auth> FetchAuth(db::Executor& ex, const auth::AuthDetails& authD) {
  try {
    auto set = ex.Query(
        "SELECT id, user_id, auth_uuid, expires_in FROM login_auths WHERE user_id = ? AND auth_uuid = ? LIMIT 1",
        {static_cast<int64_t>(authD.UserId), db::Secret(authD.AuthUuid)});
    if (set.empty()) return Fail<Auth>(kRecordNotFound);
    Auth row;
    db::ReadRecord(set.row(0), row);
    return Ok(std::move(row));
  } catch (const db::Error& e) {
    if (e.unavailable()) throw;  // no answer about the session: the recovery answers 503
    return Fail<Auth>(e.what());
  }
}

Status DeleteAuth(db::Executor& ex, const auth::AuthDetails& authD) {
  auto found = FetchAuth(ex, authD);
  if (!found.ok()) return Fail(found.error);
  try {
    int64_t n = table::RemoveWhere(ex, kSessions, "id = ? AND user_id = ? AND auth_uuid = ?",
                                   {found.value->Id, static_cast<int64_t>(authD.UserId), db::Secret(authD.AuthUuid)});
    // Another request may have removed the row since FetchAuth saw it; a count of 0 reports that.
    if (n == 0) return Fail(kRecordNotFound);
    return OkStatus();
  } catch (const db::Error& e) {
    if (e.unavailable()) throw;
    return Fail(e.what());
  }
}

}  // namespace kb::model
