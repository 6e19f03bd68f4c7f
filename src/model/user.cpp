/*
 * Reads and writes the login accounts, their sessions and their company memberships through
 * hand-built SQL and the table helpers. Reads go through fixed column lists: a row's leading
 * columns fill a record in its Fields() order, and the members kept out of Fields() are then read
 * by position. Changes to an existing account load the live row first, write the columns and
 * return the loaded record with the new values laid over it. The functions taking an Executor
 * neither commit nor roll back, so that stays with the caller; only the storing of a reset code
 * opens its own transaction. Failures come back as Result or Status messages.
 */
#include "model/user.hpp"

#include <algorithm>
#include <array>

#include "db/record.hpp"
#include "model/server.hpp"
#include "model/table.hpp"
#include "utils/criteria.hpp"
#include "utils/numbers.hpp"
#include "utils/phone.hpp"

namespace kb::model {

namespace {

// The account columns in the order of UserTables::Fields, then the two secret columns.
constexpr const char* kUserColumns =
    "login.id, login.email, login.email_verified, login.alamat, login.verification_code_email, "
    "login.verification_token_date_pass, login.nama, login.hp, login.photo, login.role_id, login.google_uid, "
    "login.token_c2_s, login.token_s2_s, login.created_at, login.updated_at, login.deleted_at, "
    "login.password, login.verification_code_password";
// Number of columns that Fields() consumes, and so also the zero-based index of the first secret
// column: id is 0, deleted_at is 15, password is 16 and the reset code is 17. Adding a field means
// changing Fields(), the column list and this number together, or the secrets are read from the
// wrong columns.
constexpr size_t kUserAnswerColumns = 16;

// The account view's columns in the order of GetUser::Fields, then the two secret columns.
constexpr const char* kGetUserColumns =
    "login.id, login.email, login.email_verified, login.alamat, login.verification_code_email, "
    "login.verification_token_date_pass, login.nama, login.hp, login.photo, login.role_id, m_role.nm, "
    "login.google_uid, login.token_c2_s, login.token_s2_s, login.created_at, login.updated_at, login.deleted_at, "
    "login.password, login.verification_code_password";
// One more than kUserAnswerColumns because m_role.nm sits between role_id and google_uid, which
// moves password to index 17 and the reset code to 18.
constexpr size_t kGetUserAnswerColumns = 17;

// The staff view's joins and columns (UsersComp::Fields order, the id column first, then the
// membership's account id).
constexpr const char* kStaffFrom =
    "company_user LEFT JOIN m_role_company ON m_role_company.id = company_user.role_id "
    "LEFT JOIN login ON login.id = company_user.user_id "
    "LEFT JOIN company ON company.id = company_user.comp_id "
    "LEFT JOIN outlet ON outlet.id = company_user.outlet_id "
    "LEFT JOIN m_shift ON m_shift.id = company_user.shift_id";
// The id column is left out because the two staff reads put different ones in front: the list
// company_user.user_id, the single read company_user.id. The constant NULL holds the place of
// deleted_at, so that the columns still line up with Fields().
constexpr const char* kStaffColumnsAfterId =
    "login.email, login.email_verified, login.alamat, login.verification_code_email, "
    "login.verification_token_date_pass, login.nama, login.hp, login.photo, company_user.role_id, m_role_company.nm, "
    "company_user.comp_id, company.comp_name, company_user.outlet_id, outlet.outlet_name, company_user.shift_id, "
    "m_shift.nm, login.google_uid, login.token_c2_s, login.token_s2_s, login.created_at, login.updated_at, "
    "NULL AS deleted_at, company_user.user_id";
constexpr size_t kStaffAnswerColumns = 23;

// Column names cannot be bound as query parameters, so a requested sort column is looked up in
// this list before it reaches ORDER BY. The size is written out: removing a name without lowering
// 19 would leave an empty entry at the end.
constexpr std::array<std::string_view, 19> kStaffSortable = {
    "login.id",          "company_user.user_id", "login.email",      "login.email_verified",   "login.alamat",
    "login.nama",        "login.hp",             "login.photo",      "company_user.role_id",   "m_role_company.nm",
    "login.google_uid",  "login.created_at",     "login.updated_at", "company_user.comp_id",   "company.comp_name",
    "company_user.outlet_id", "outlet.outlet_name", "company_user.shift_id", "m_shift.nm"};

// Works only on rows selected with kUserColumns, since both secrets are fetched by position after
// ReadRecord has filled the listed fields.
UserTables ReadUser(const db::Row& row) {
  UserTables u;
  db::ReadRecord(row, u);
  u.Password = std::string(row.Text(kUserAnswerColumns));
  u.Verification_Code_Password = std::string(row.Text(kUserAnswerColumns + 1));
  return u;
}

// The counterpart of ReadUser for rows selected with kGetUserColumns; the two column lists are not
// interchangeable, as the role name shifts everything after role_id by one.
GetUser ReadGetUser(const db::Row& row) {
  GetUser u;
  db::ReadRecord(row, u);
  u.Password = std::string(row.Text(kGetUserAnswerColumns));
  u.Verification_Code_Password = std::string(row.Text(kGetUserAnswerColumns + 1));
  return u;
}

// Parts are matched by their key before the first ':'; every value counts, an empty one included:
// the last search applies (an empty one keeps the accounts with a name), and an id that is no
// integer matches nothing.
constexpr table::CriteriaKey kStaffKeys[] = {
    {"search", KeyEffect::Search, "LOWER(login.nama) LIKE ?", {}, table::Empty::Take},
    {"comp_id", KeyEffect::EqualInteger, "company_user.comp_id = ?", {}, table::Empty::Take},
    {"role_id", KeyEffect::EqualInteger, "company_user.role_id = ?", {}, table::Empty::Take},
    {"outlet_id", KeyEffect::EqualInteger, "company_user.outlet_id = ?", {}, table::Empty::Take},
    {"order", KeyEffect::OrderPair, {}, {}, table::Empty::Take},
};
constexpr table::CriteriaRules kStaffRules{kStaffKeys, KeyMatch::StartsWithKeyColon, true, true, nullptr};

// The last part order:<column>:<asc|desc> (exactly three pieces, the direction in lower case) that
// names a sortable column.
std::optional<std::string> StaffOrder(const std::vector<std::string_view>& parts) {
  // Stays empty until a part passes every check, so the caller can fall back to its default order.
  std::optional<std::string> order;
  for (std::string_view part : parts) {
    // Two colons mean exactly three pieces: "order:login.nama:asc" goes on, while
    // "order:login.nama" has one colon and is skipped.
    if (std::count(part.begin(), part.end(), ':') != 2) continue;
    auto pair = utils::ParseOrderPart(part);
    if (pair.direction != "asc" && pair.direction != "desc") continue;
    // A later part that fails a check does not clear an earlier good one: "order:login.nama:asc"
    // followed by "order:login.hp:DESC" still sorts by login.nama, because the upper-case
    // direction is skipped above.
    if (auto clause = utils::OrderClause(pair.column, pair.direction, kStaffSortable)) order = *clause;
  }
  return order;
}

// Account_Id is read separately because Id means the account in the list but the membership in the
// single read; code that needs the account in both cases must use Account_Id.
UsersComp ReadStaff(const db::Row& row) {
  UsersComp s;
  db::ReadRecord(row, s);
  s.Account_Id = row.Int(kStaffAnswerColumns);
  return s;
}

// The updates and the removal below pass this descriptor with no deleted_at condition of their
// own, whereas the hand-written SELECTs for live accounts spell that condition out.
const table::Table kUsers{UserTable, true};
const table::Table kSessions{"login_auths"};

// NULL for an empty e-mail, so the unique e-mail allows any number of accounts without one.
db::Param EmailParam(std::string_view email) { return email.empty() ? db::Param() : db::Param(email); }


}  // namespace

// One query covers both columns and the CASE ranks the candidates. If a decimal identifier equals
// the e-mail text of account 3 and, once normalised, the phone of account 8, account 8 gets rank 0
// and account 3 rank 1, so LIMIT 1 returns account 8 despite its higher id.
Result<GetUser> GetUserByEmailOrPhone(db::Executor& ex, std::string_view identifier) {
  if (identifier.empty()) return Fail<GetUser>(kNotFound);
  const std::string phone = utils::NormalizePhone(identifier);
  const bool looks_like_phone = utils::ParseSignedDecimal(identifier).has_value();
  std::string sql = std::string("SELECT ") + kGetUserColumns +
                    " FROM login JOIN m_role ON m_role.id = login.role_id"
                    " WHERE login.deleted_at IS NULL AND (login.email = ? OR login.hp = ?)"
                    " ORDER BY CASE WHEN " +
                    (looks_like_phone ? "login.hp" : "login.email") + " = ? THEN 0 ELSE 1 END, login.id ASC LIMIT 1";
  try {
    // The values follow the order of the placeholders: e-mail, phone, then the one for the CASE.
    // The last must be the normalised phone when the CASE compares login.hp, or the preferred
    // match would miss its rank.
    auto set = ex.Query(sql, {identifier, phone, looks_like_phone ? db::Param(phone) : db::Param(identifier)});
    if (set.empty()) return Fail<GetUser>(kNotFound);
    return Ok(ReadGetUser(set.row(0)));
  } catch (const db::Error& e) {
    return Fail<GetUser>(kReadFailed, e);
  }
}

// Unlike the sign-in look-up, this never tries the phone column. The inner join on m_role means an
// account whose role_id has no role row is reported as not found.
Result<GetUser> FindUserByEmail(db::Executor& ex, std::string_view email) {
  if (email.empty()) return Fail<GetUser>(kNotFound);
  try {
    auto set = ex.Query(std::string("SELECT ") + kGetUserColumns +
                            " FROM login JOIN m_role ON m_role.id = login.role_id"
                            " WHERE login.deleted_at IS NULL AND login.email = ? ORDER BY login.id LIMIT 1",
                        {email});
    if (set.empty()) return Fail<GetUser>(kNotFound);
    return Ok(ReadGetUser(set.row(0)));
  } catch (const db::Error& e) {
    return Fail<GetUser>(kReadFailed, e);
  }
}

Status UpdateTokenResetPassword(db::Database& main, std::string_view email, std::string_view token) {
  if (email.empty()) return Fail(kNotFound);
  auto tx = main.Begin();
  try {
    // The code and its time are written in one statement, so a stored code always carries the
    // moment it was issued.
    const db::Columns cols = {{"verification_code_password", db::Secret(token)},
                              {"verification_token_date_pass", utils::NowUtc()}};
    int64_t changed = table::UpdateWhere(*tx, kUsers, cols, "email = ?", {email});
    if (changed == 0) {
      tx->Rollback();
      return Fail(kNotFound);
    }
    // Commit reports failure through its returned text, with an empty text meaning success, so the
    // result has to be checked here as well as in the catch block.
    std::string error = tx->Commit();
    if (!error.empty()) return Fail(error);
    return OkStatus();
  } catch (const db::Error& e) {
    // The error may arrive after the transaction has already ended, so it is rolled back only
    // while still open.
    if (!tx->Done()) tx->Rollback();
    return Fail(e.what());
  }
}

// The counts exist to name the column that is taken; the insert can still meet a duplicate
// afterwards and reports that with the general message. An empty e-mail or phone skips its count.
Result<UserTables> CreateUsersTx(db::Executor& tx, UserTables td) {
  if (!td.Email.empty()) {
    try {
      if (tx.Query("SELECT count(*) FROM login WHERE email = ?", {td.Email}).row(0).Int(0) > 0) {
        return Fail<UserTables>(kEmailTaken);
      }
    } catch (const db::Error& e) {
      return Fail<UserTables>(std::string(kEmailCheckFailed) + e.what());
    }
  }
  if (!td.Hp.empty()) {
    try {
      if (tx.Query("SELECT count(*) FROM login WHERE hp = ?", {td.Hp}).row(0).Int(0) > 0) {
        return Fail<UserTables>(kPhoneTaken);
      }
    } catch (const db::Error& e) {
      return Fail<UserTables>(std::string(kPhoneCheckFailed) + e.what());
    }
  }
  db::Columns cols = {
      {"email", EmailParam(td.Email)},
      {"email_verified", td.Email_Verified},
      {"alamat", td.Alamat},
      {"verification_code_email", td.Verification_Code_Email},
      {"verification_code_password", db::Secret(td.Verification_Code_Password)},
      {"verification_token_date_pass", db::Param(td.Verification_Token_Date_Pass)},
      {"password", db::Secret(td.Password)},
      {"nama", td.Nama},
      {"hp", td.Hp},
      {"photo", td.Photo},
      {"role_id", td.Role_Id},
      {"google_uid", db::Param(td.Google_Uid)},
      {"token_c2_s", td.Token_C2S},
      {"token_s2_s", td.Token_S2S},
  };
  // Unset stamps take the column defaults.
  if (td.Created_At) cols.emplace_back("created_at", *td.Created_At);
  // A stamp left to the column default is not read back, so it stays unset in the returned record;
  // a caller that needs it must load the account again.
  if (td.Updated_At) cols.emplace_back("updated_at", *td.Updated_At);
  try {
    td.Id = table::Insert(tx, kUsers, cols);
    return Ok(std::move(td));
  } catch (const db::Error& e) {
    if (e.kind() == db::ErrorKind::Duplicate) return Fail<UserTables>(kDuplicate, e);
    return Fail<UserTables>(std::string(kCreateUserFailed) + e.what());
  }
}

Result<UserTables> GetUserById(db::Executor& ex, int64_t id) {
  try {
    auto set = ex.Query(std::string("SELECT ") + kUserColumns + " FROM login WHERE login.id = ? AND login.deleted_at IS NULL",
                        {id});
    if (set.empty()) return Fail<UserTables>(kNotFound);
    return Ok(ReadUser(set.row(0)));
  } catch (const db::Error& e) {
    return Fail<UserTables>(kReadFailed, e);
  }
}

// An empty e-mail, password, phone or photo means "keep the stored one", so none of these can be
// cleared here, while an empty nama or alamat overwrites the old text. The role, company, outlet
// and shift in td are ignored. The returned Updated_At is the value read before the write.
Result<UserTables> UpdateUserById(db::Executor& tx, const InputUser& td, int64_t id) {
  auto found = GetUserById(tx, id);
  if (!found.ok()) return found;
  UserTables user = std::move(*found.value);
  db::Columns cols;
  if (!td.Email.empty()) {
    cols.emplace_back("email", td.Email);
    user.Email = td.Email;
  }
  if (!td.Password.empty()) {
    cols.emplace_back("password", db::Secret(td.Password));
    user.Password = td.Password;
  }
  cols.emplace_back("nama", td.Nama);
  user.Nama = td.Nama;
  if (!td.Hp.empty()) {
    // The normalised phone goes into the record first and is bound from there, so the stored and
    // the returned number are the same.
    user.Hp = utils::NormalizePhone(td.Hp);
    cols.emplace_back("hp", user.Hp);
  }
  cols.emplace_back("alamat", td.Alamat);
  user.Alamat = td.Alamat;
  if (!td.Photo.empty()) {
    cols.emplace_back("photo", td.Photo);
    user.Photo = td.Photo;
  }
  try {
    // The account was found just above, so a count of zero is reported as a failed update and not
    // as kNotFound.
    if (table::Update(tx, kUsers, id, cols) == 0) {
      return Fail<UserTables>(kUpdateFailed);
    }
    return Ok(std::move(user));
  } catch (const db::Error& e) {
    return Fail<UserTables>(e.kind() == db::ErrorKind::Duplicate ? kDuplicate : kUpdateFailed, e);
  }
}

Result<UserTables> UpdateUserImage(db::Executor& tx, int64_t id, std::string_view image) {
  auto found = GetUserById(tx, id);
  if (!found.ok()) return found;
  UserTables user = std::move(*found.value);
  try {
    if (table::Update(tx, kUsers, id, {{"photo", image}}) == 0) {
      return Fail<UserTables>(kUpdateFailed);
    }
    // The record takes the new photo only after the write has succeeded.
    user.Photo = std::string(image);
    return Ok(std::move(user));
  } catch (const db::Error& e) {
    return Fail<UserTables>(kUpdateFailed, e);
  }
}

Status DeleteUserById(db::Executor& ex, int64_t id) {
  try {
    // The outcome of the removal is not looked at, which is why an unknown id still gives success.
    // Sessions are not touched here; EndUserSessions does that separately.
    table::RemoveRow(ex, kUsers, id);
    return OkStatus();
  } catch (const db::Error& e) {
    return Fail(kDeleteFailed, e);
  }
}

Status EndUserSessions(db::Executor& ex, int64_t user_id, std::string_view keep_auth_uuid) {
  try {
    // Without an identifier to keep, the condition on auth_uuid is dropped and every session row
    // of the account matches. With sessions a, b and c and b to keep, a and c are removed.
    if (keep_auth_uuid.empty()) {
      table::RemoveWhere(ex, kSessions, "user_id = ?", {user_id});
    } else {
      table::RemoveWhere(ex, kSessions, "user_id = ? AND auth_uuid <> ?", {user_id, db::Secret(keep_auth_uuid)});
    }
    return OkStatus();
  } catch (const db::Error& e) {
    return Fail(e.what());
  }
}

Result<std::vector<UserMembership>> UserMemberships(db::Executor& ex, int64_t user_id) {
  try {
    auto set = ex.Query(
        "SELECT company_user.id, company_user.comp_id, company_user.role_id, company_user.outlet_id, "
        "company_user.shift_id FROM company_user JOIN company ON company.id = company_user.comp_id "
        "WHERE company_user.user_id = ? AND company_user.deleted_at IS NULL AND company.deleted_at IS NULL "
        "ORDER BY company_user.id",
        {user_id});
    std::vector<UserMembership> out;
    for (size_t i = 0; i < set.rows(); ++i) {
      const db::Row row = set.row(i);
      // The values are placed by position, so the SELECT list, these indexes and the member order
      // of UserMembership must change together. Outlet and shift stay optional to keep "not set"
      // apart from an id of 0.
      out.push_back({row.Int(0), row.Int(1), row.Int(2), row.OptInt(3), row.OptInt(4)});
    }
    return Ok(std::move(out));
  } catch (const db::Error& e) {
    return Fail<std::vector<UserMembership>>(kReadFailed, e);
  }
}

// The order always ends with the membership id: if account 3 has memberships 7 and 9, both tie on
// login.id and 9 comes before 7 on every request.
Result<ListPage<UsersComp>> GetUsersListComp(db::Executor& ex, const utils::Pagination& pagination,
                                             std::string_view filter, const auth::Scope& scope) {
  // Built once, on the first call, and shared by later ones, so it may hold only fixed text and
  // rules; the scope and the filter are applied per request through StartList.
  static const table::ListSource kList{kStaffFrom, std::string("company_user.user_id, ") + kStaffColumnsAfterId,
                                       "company_user.deleted_at IS NULL", "company_user.comp_id", kStaffRules};
  auto [q, found] = std::move(*table::StartList(kList, scope, filter).value);
  // The membership id breaks ties, so pages never overlap when an account has several memberships.
  q.order = StaffOrder(found.order_pairs).value_or("login.id DESC") + ", company_user.id DESC";
  return RunList<UsersComp>(ex, q, pagination, ListErrors{kReadFailed, kReadFailed}, ReadStaff);
}

Result<UsersComp> GetUserCompById(db::Executor& ex, int64_t id, const auth::Scope& scope) {
  // The id goes in first because its placeholder comes first in the WHERE clause. The scope's
  // condition stands last there, so values it adds to params line up with its own placeholders.
  std::vector<db::Param> params{id};
  std::string within = scope.Condition("company_user.comp_id", params);
  try {
    auto set = ex.Query(std::string("SELECT company_user.id, ") + kStaffColumnsAfterId + " FROM " + kStaffFrom +
                            " WHERE company_user.id = ? AND company_user.deleted_at IS NULL AND " + within,
                        params);
    // A membership outside the scope gives the same kNotFound as one that does not exist, so the
    // caller cannot tell the two apart.
    if (set.empty()) return Fail<UsersComp>(kNotFound);
    return Ok(ReadStaff(set.row(0)));
  } catch (const db::Error& e) {
    return Fail<UsersComp>(kReadFailed, e);
  }
}

}  // namespace kb::model
