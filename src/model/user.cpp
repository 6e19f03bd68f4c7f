#include "model/user.hpp"

#include <array>

#include "db/record.hpp"
#include "model/server.hpp"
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
constexpr size_t kUserAnswerColumns = 16;

// The account view's columns in the order of GetUser::Fields, then the two secret columns.
constexpr const char* kGetUserColumns =
    "login.id, login.email, login.email_verified, login.alamat, login.verification_code_email, "
    "login.verification_token_date_pass, login.nama, login.hp, login.photo, login.role_id, m_role.nm, "
    "login.google_uid, login.token_c2_s, login.token_s2_s, login.created_at, login.updated_at, login.deleted_at, "
    "login.password, login.verification_code_password";
constexpr size_t kGetUserAnswerColumns = 17;

// The staff view's joins and columns (UsersComp::Fields order, the id column first, then the
// membership's account id).
constexpr const char* kStaffFrom =
    "company_user LEFT JOIN m_role_company ON m_role_company.id = company_user.role_id "
    "LEFT JOIN login ON login.id = company_user.user_id "
    "LEFT JOIN company ON company.id = company_user.comp_id "
    "LEFT JOIN outlet ON outlet.id = company_user.outlet_id "
    "LEFT JOIN m_shift ON m_shift.id = company_user.shift_id";
constexpr const char* kStaffColumnsAfterId =
    "login.email, login.email_verified, login.alamat, login.verification_code_email, "
    "login.verification_token_date_pass, login.nama, login.hp, login.photo, company_user.role_id, m_role_company.nm, "
    "company_user.comp_id, company.comp_name, company_user.outlet_id, outlet.outlet_name, company_user.shift_id, "
    "m_shift.nm, login.google_uid, login.token_c2_s, login.token_s2_s, login.created_at, login.updated_at, "
    "NULL AS deleted_at, company_user.user_id";
constexpr size_t kStaffAnswerColumns = 23;

constexpr std::array<std::string_view, 19> kStaffSortable = {
    "login.id",          "company_user.user_id", "login.email",      "login.email_verified",   "login.alamat",
    "login.nama",        "login.hp",             "login.photo",      "company_user.role_id",   "m_role_company.nm",
    "login.google_uid",  "login.created_at",     "login.updated_at", "company_user.comp_id",   "company.comp_name",
    "company_user.outlet_id", "outlet.outlet_name", "company_user.shift_id", "m_shift.nm"};

UserTables ReadUser(const db::Row& row) {
  UserTables u;
  db::ReadRecord(row, u);
  u.Password = std::string(row.Text(kUserAnswerColumns));
  u.Verification_Code_Password = std::string(row.Text(kUserAnswerColumns + 1));
  return u;
}

GetUser ReadGetUser(const db::Row& row) {
  GetUser u;
  db::ReadRecord(row, u);
  u.Password = std::string(row.Text(kGetUserAnswerColumns));
  u.Verification_Code_Password = std::string(row.Text(kGetUserAnswerColumns + 1));
  return u;
}

UsersComp ReadStaff(const db::Row& row) {
  UsersComp s;
  db::ReadRecord(row, s);
  s.Account_Id = row.Int(kStaffAnswerColumns);
  return s;
}

std::vector<UsersComp> ReadStaffRows(const db::ResultSet& set) {
  std::vector<UsersComp> out;
  out.reserve(set.rows());
  for (size_t i = 0; i < set.rows(); ++i) out.push_back(ReadStaff(set.row(i)));
  return out;
}

// NULL for an empty e-mail, so the unique e-mail allows any number of accounts without one.
db::Param EmailParam(std::string_view email) { return email.empty() ? db::Param() : db::Param(email); }

std::vector<std::string_view> SplitAll(std::string_view text, char sep) {
  std::vector<std::string_view> out;
  size_t start = 0;
  for (;;) {
    size_t pos = text.find(sep, start);
    out.push_back(text.substr(start, pos == std::string_view::npos ? std::string_view::npos : pos - start));
    if (pos == std::string_view::npos) break;
    start = pos + 1;
  }
  return out;
}

// "column = value" for an id criterion; a value that is no integer matches nothing.
void WhereId(ListQuery& q, const char* column, std::string_view value) {
  auto id = utils::ParseSignedDecimal(value);
  if (!id) {
    q.Where("1 = 0");
    return;
  }
  q.Where(std::string(column) + " = ?", *id);
}

}  // namespace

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
    auto set = ex.Query(sql, {identifier, phone, looks_like_phone ? db::Param(phone) : db::Param(identifier)});
    if (set.empty()) return Fail<GetUser>(kNotFound);
    return Ok(ReadGetUser(set.row(0)));
  } catch (const db::Error&) {
    return Fail<GetUser>(kReadFailed);
  }
}

Result<GetUser> FindUserByEmail(db::Executor& ex, std::string_view email) {
  if (email.empty()) return Fail<GetUser>(kNotFound);
  try {
    auto set = ex.Query(std::string("SELECT ") + kGetUserColumns +
                            " FROM login JOIN m_role ON m_role.id = login.role_id"
                            " WHERE login.deleted_at IS NULL AND login.email = ? ORDER BY login.id LIMIT 1",
                        {email});
    if (set.empty()) return Fail<GetUser>(kNotFound);
    return Ok(ReadGetUser(set.row(0)));
  } catch (const db::Error&) {
    return Fail<GetUser>(kReadFailed);
  }
}

Status UpdateTokenResetPassword(db::Database& main, std::string_view email, std::string_view token) {
  if (email.empty()) return Fail(kNotFound);
  auto tx = main.Begin();
  try {
    int64_t changed = tx->Exec(
        "UPDATE login SET verification_code_password = ?, verification_token_date_pass = ? "
        "WHERE email = ? AND deleted_at IS NULL",
        {db::Secret(token), json::NowUtc(), email});
    if (changed == 0) {
      tx->Rollback();
      return Fail(kNotFound);
    }
    std::string error = tx->Commit();
    if (!error.empty()) return Fail(error);
    return OkStatus();
  } catch (const db::Error& e) {
    if (!tx->Done()) tx->Rollback();
    return Fail(e.what());
  }
}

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
  if (td.Updated_At) cols.emplace_back("updated_at", *td.Updated_At);
  try {
    td.Id = db::InsertRow(tx, UserTable, cols);
    return Ok(std::move(td));
  } catch (const db::Error& e) {
    if (e.kind() == db::ErrorKind::Duplicate) return Fail<UserTables>(kDuplicate);
    return Fail<UserTables>(std::string(kCreateUserFailed) + e.what());
  }
}

Result<UserTables> GetUserById(db::Executor& ex, int64_t id) {
  try {
    auto set = ex.Query(std::string("SELECT ") + kUserColumns + " FROM login WHERE login.id = ? AND login.deleted_at IS NULL",
                        {id});
    if (set.empty()) return Fail<UserTables>(kNotFound);
    return Ok(ReadUser(set.row(0)));
  } catch (const db::Error&) {
    return Fail<UserTables>(kReadFailed);
  }
}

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
    if (db::UpdateRow(tx, UserTable, cols, "id = ? AND deleted_at IS NULL", {id}) == 0) {
      return Fail<UserTables>(kUpdateFailed);
    }
    return Ok(std::move(user));
  } catch (const db::Error& e) {
    return Fail<UserTables>(e.kind() == db::ErrorKind::Duplicate ? kDuplicate : kUpdateFailed);
  }
}

Result<UserTables> UpdateUserImage(db::Executor& tx, int64_t id, std::string_view image) {
  auto found = GetUserById(tx, id);
  if (!found.ok()) return found;
  UserTables user = std::move(*found.value);
  try {
    if (tx.Exec("UPDATE login SET photo = ? WHERE id = ? AND deleted_at IS NULL", {image, id}) == 0) {
      return Fail<UserTables>(kUpdateFailed);
    }
    user.Photo = std::string(image);
    return Ok(std::move(user));
  } catch (const db::Error&) {
    return Fail<UserTables>(kUpdateFailed);
  }
}

Status DeleteUserById(db::Executor& ex, int64_t id) {
  try {
    db::SoftDelete(ex, UserTable, id);
    return OkStatus();
  } catch (const db::Error&) {
    return Fail(kDeleteFailed);
  }
}

Status EndUserSessions(db::Executor& ex, int64_t user_id, std::string_view keep_auth_uuid) {
  try {
    if (keep_auth_uuid.empty()) {
      ex.Exec("DELETE FROM login_auths WHERE user_id = ?", {user_id});
    } else {
      ex.Exec("DELETE FROM login_auths WHERE user_id = ? AND auth_uuid <> ?", {user_id, db::Secret(keep_auth_uuid)});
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
      out.push_back({row.Int(0), row.Int(1), row.Int(2), row.OptInt(3), row.OptInt(4)});
    }
    return Ok(std::move(out));
  } catch (const db::Error&) {
    return Fail<std::vector<UserMembership>>(kReadFailed);
  }
}

Result<ListPage<UsersComp>> GetUsersListComp(db::Executor& ex, const utils::Pagination& pagination,
                                             std::string_view filter, const auth::Caller& caller) {
  ListQuery q;
  q.from = kStaffFrom;
  q.columns = std::string("company_user.user_id, ") + kStaffColumnsAfterId;
  q.Where("company_user.deleted_at IS NULL");
  auth::ScopeList(q, caller, "company_user.comp_id");

  std::optional<std::string> search;
  std::optional<std::string> order;
  for (std::string_view part : utils::SplitCriteria(filter)) {
    auto fields = SplitAll(part, ':');
    if (fields.size() < 2) continue;
    const std::string_view key = fields[0];
    const std::string_view value = fields[1];
    if (key == "search") {
      search = utils::LikeContains(value);
    } else if (key == "comp_id") {
      WhereId(q, "company_user.comp_id", value);
    } else if (key == "role_id") {
      WhereId(q, "company_user.role_id", value);
    } else if (key == "outlet_id") {
      WhereId(q, "company_user.outlet_id", value);
    } else if (key == "order" && fields.size() == 3 && (fields[2] == "asc" || fields[2] == "desc")) {
      if (auto clause = utils::OrderClause(fields[1], fields[2], kStaffSortable)) order = *clause;
    }
  }
  if (search) q.Where("LOWER(login.nama) LIKE ?", *search);
  // The membership id breaks ties, so pages never overlap when an account has several memberships.
  q.order = order.value_or("login.id DESC") + ", company_user.id DESC";

  try {
    ListPage<UsersComp> page;
    page.total = ex.Query(CountSql(q), q.params).row(0).Int(0);
    utils::PageWindow window = utils::WindowFor(pagination);
    if (!window.past_end) {
      std::vector<db::Param> params = q.params;
      if (!window.all_rows) {
        params.emplace_back(window.limit);
        params.emplace_back(window.offset);
      }
      page.rows = ReadStaffRows(ex.Query(PageSql(q, window), params));
    }
    page.count = static_cast<int64_t>(page.rows.size());
    return Ok(std::move(page));
  } catch (const db::Error&) {
    return Fail<ListPage<UsersComp>>(kReadFailed);
  }
}

Result<UsersComp> GetUserCompById(db::Executor& ex, int64_t id, const auth::Caller& caller) {
  std::vector<db::Param> params{id};
  std::string scope = auth::CompanyScope(caller, "company_user.comp_id", params);
  try {
    auto set = ex.Query(std::string("SELECT company_user.id, ") + kStaffColumnsAfterId + " FROM " + kStaffFrom +
                            " WHERE company_user.id = ? AND company_user.deleted_at IS NULL AND " + scope,
                        params);
    if (set.empty()) return Fail<UsersComp>(kNotFound);
    return Ok(ReadStaff(set.row(0)));
  } catch (const db::Error&) {
    return Fail<UsersComp>(kReadFailed);
  }
}

}  // namespace kb::model
