#include "model/social.hpp"

#include "db/record.hpp"
#include "model/server.hpp"

namespace kb::model {

Result<std::optional<UserTables>> GetUserByOnlyEmailTempPass(db::Executor& ex, std::string_view googleuidnya) {
  using Found = std::optional<UserTables>;
  try {
    // The answered columns only: this sign-in has no use for the password hash or reset code.
    auto set = ex.Query(
        "SELECT id, email, email_verified, alamat, verification_code_email, verification_token_date_pass, nama, "
        "hp, photo, role_id, google_uid, token_c2_s, token_s2_s, created_at, updated_at, deleted_at "
        "FROM login WHERE google_uid = ? AND deleted_at IS NULL ORDER BY id LIMIT 1",
        {googleuidnya});
    if (set.empty()) return Ok(Found{});
    UserTables user;
    db::ReadRecord(set.row(0), user);
    return Ok(Found{std::move(user)});
  } catch (const db::Error& e) {
    if (e.unavailable()) throw;
    return Fail<Found>(e.what());
  }
}

Result<UserTables> InsertUser(db::Executor& ex, UserTables td) {
  // The account checks of every account creation, without a transaction: the unique keys on
  // "email" and "google_uid" refuse what a concurrent sign-in stored after the check.
  auto created = CreateUsersTx(ex, std::move(td));
  if (created.ok()) return created;
  NoteCause(created.error);
  return Fail<UserTables>(kInsertFailed);
}

}  // namespace kb::model
