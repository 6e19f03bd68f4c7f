#pragma once
// Accounts (table "login"): one row per person who can sign in. Soft deletes; every read and update
// skips deleted accounts, while the duplicate counts of the creation include them (a deleted
// account's e-mail and phone stay taken). An empty e-mail is stored as NULL and read back as "".
//
// No record here writes the password hash or the password-reset code into an answer: those two
// are members outside Fields(), which lists the answer form.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "auth/scope.hpp"
#include "db/database.hpp"
#include "model/list.hpp"
#include "responses/json_writer.hpp"
#include "utils/pagination.hpp"
#include "utils/result.hpp"

namespace kb::model {

inline constexpr const char* UserTable = "login";

// General roles given to accounts: 2 for registration and staff creation.
inline constexpr int64_t kRegisteredGeneralRole = 2;

// Messages of the account operations.
inline constexpr const char* kEmailTaken = "email sudah terdaftar";
inline constexpr const char* kPhoneTaken = "nomor HP sudah terdaftar";
inline constexpr const char* kEmailCheckFailed = "gagal mengecek email: ";     // + database text
inline constexpr const char* kPhoneCheckFailed = "gagal mengecek nomor HP: ";  // + database text
inline constexpr const char* kCreateUserFailed = "gagal membuat pengguna: ";   // + database text

// One account row. Fields() is the answer form ("login" objects).
struct UserTables {
  int64_t Id = 0;
  std::string Email;  // "" when the column is NULL
  int64_t Email_Verified = 0;
  std::string Alamat;
  std::string Verification_Code_Email;
  std::optional<utils::Time> Verification_Token_Date_Pass;
  std::string Nama;
  std::string Hp;
  std::string Photo;
  int64_t Role_Id = 0;
  std::optional<std::string> Google_Uid;  // null for accounts without a Google identity
  std::string Token_C2S;
  std::string Token_S2S;
  std::optional<utils::Time> Created_At;  // nothing on insert: the column default
  std::optional<utils::Time> Updated_At;
  std::optional<utils::Time> Deleted_At;

  // Never answered.
  std::string Password;                    // bcrypt hash
  std::string Verification_Code_Password;  // password-reset code

  static const char* TableName() { return UserTable; }

  template <class Self, class V>
  static void Fields(Self& s, V&& v) {
    v("id", s.Id);
    v("email", s.Email);
    v("email_verified", s.Email_Verified);
    v("alamat", s.Alamat);
    v("verification_code_email", s.Verification_Code_Email);
    v("verification_token_date_pass", s.Verification_Token_Date_Pass);
    v("nama", s.Nama);
    v("hp", s.Hp);
    v("photo", s.Photo);
    v("role_id", s.Role_Id);
    v("google_uid", s.Google_Uid);
    v("token_c2_s", s.Token_C2S);
    v("token_s2_s", s.Token_S2S);
    v("created_at", s.Created_At);
    v("updated_at", s.Updated_At);
    v("deleted_at", s.Deleted_At);
  }
};

// The account view of the look-ups by e-mail or phone, with its general role's name; the "user"
// of the sign-in answer.
struct GetUser {
  int64_t Id = 0;
  std::string Email;
  int64_t Email_Verified = 0;
  std::string Alamat;
  std::string Verification_Code_Email;
  std::optional<utils::Time> Verification_Token_Date_Pass;
  std::string Nama;
  std::string Hp;
  std::string Photo;
  int64_t Role_Id = 0;
  std::string Role_Name;
  std::string Google_Uid;  // "" when the column is NULL
  std::string Token_C2S;
  std::string Token_S2S;
  std::optional<utils::Time> Created_At;
  std::optional<utils::Time> Updated_At;
  std::optional<utils::Time> Deleted_At;  // always null: deleted accounts are never found

  // Never answered; Password carries the stored hash for the password check.
  std::string Password;
  std::string Verification_Code_Password;

  template <class Self, class V>
  static void Fields(Self& s, V&& v) {
    v("id", s.Id);
    v("email", s.Email);
    v("email_verified", s.Email_Verified);
    v("alamat", s.Alamat);
    v("verification_code_email", s.Verification_Code_Email);
    v("verification_token_date_pass", s.Verification_Token_Date_Pass);
    v("nama", s.Nama);
    v("hp", s.Hp);
    v("photo", s.Photo);
    v("role_id", s.Role_Id);
    v("role_name", s.Role_Name);
    v("google_uid", s.Google_Uid);
    v("token_c2_s", s.Token_C2S);
    v("token_s2_s", s.Token_S2S);
    v("created_at", s.Created_At);
    v("updated_at", s.Updated_At);
    v("deleted_at", s.Deleted_At);
  }
};

// The staff view: one membership seen with its account, company, outlet, shift and company role.
// A name or id whose joined row is missing reads "" or 0.
struct UsersComp {
  int64_t Id = 0;  // list: the account id; single read: the membership id
  std::string Email;
  int64_t Email_Verified = 0;
  std::string Alamat;
  std::string Verification_Code_Email;
  std::optional<utils::Time> Verification_Token_Date_Pass;
  std::string Nama;
  std::string Hp;
  std::string Photo;
  int64_t Role_Id = 0;  // company role of the membership
  std::string Role_Name;
  int64_t Comp_Id = 0;
  std::string Comp_Name;
  int64_t Outlet_Id = 0;
  std::string Outlet_Name;
  int64_t Shift_Id = 0;
  std::string Shift_Name;
  std::optional<std::string> Google_Uid;
  std::string Token_C2S;
  std::string Token_S2S;
  std::optional<utils::Time> Created_At;  // the account's stamps
  std::optional<utils::Time> Updated_At;
  std::optional<utils::Time> Deleted_At;  // always null

  int64_t Account_Id = 0;  // the membership's account, in both reads; not answered

  template <class Self, class V>
  static void Fields(Self& s, V&& v) {
    v("id", s.Id);
    v("email", s.Email);
    v("email_verified", s.Email_Verified);
    v("alamat", s.Alamat);
    v("verification_code_email", s.Verification_Code_Email);
    v("verification_token_date_pass", s.Verification_Token_Date_Pass);
    v("nama", s.Nama);
    v("hp", s.Hp);
    v("photo", s.Photo);
    v("role_id", s.Role_Id);
    v("role_name", s.Role_Name);
    v("comp_id", s.Comp_Id);
    v("comp_name", s.Comp_Name);
    v("outlet_id", s.Outlet_Id);
    v("outlet_name", s.Outlet_Name);
    v("shift_id", s.Shift_Id);
    v("shift_name", s.Shift_Name);
    v("google_uid", s.Google_Uid);
    v("token_c2_s", s.Token_C2S);
    v("token_s2_s", s.Token_S2S);
    v("created_at", s.Created_At);
    v("updated_at", s.Updated_At);
    v("deleted_at", s.Deleted_At);
  }
};

// The sign-in body (JSON or form).
struct LoginInput {
  std::string No_Hp;  // e-mail address or phone number
  std::string Password;

  template <class Self, class V>
  static void Fields(Self& s, V&& v) {
    v("no_hp", s.No_Hp);
    v("password", s.Password);
  }
};

// The registration body (multipart form). Only email, password, nama and no_hp are used.
struct RegisterInputUser {
  std::string Email;
  std::string Password;
  std::string Nama;
  std::string Hp;
  std::string Alamat;
  std::string Photo;
  int64_t Role_Id = 0;
  int64_t Comp_Id = 0;
  std::optional<int64_t> Outlet_Id;
  int64_t Shift_Id = 0;

  template <class Self, class V>
  static void Fields(Self& s, V&& v) {
    v("email", s.Email);
    v("password", s.Password);
    v("nama", s.Nama);
    v("no_hp", s.Hp);
    v("alamat", s.Alamat);
    v("photo", s.Photo);
    v("role_id", s.Role_Id);
    v("comp_id", s.Comp_Id);
    v("outlet_id", s.Outlet_Id);
    v("shift_id", s.Shift_Id);
  }
};

// The body of staff creation and update (JSON or form; creation as multipart with the file part
// "photo"). Role_Id is a company role.
struct InputUser {
  std::string Email;
  std::string Password;  // as typed; the update hands UpdateUserById the hash instead
  std::string Nama;
  std::string Hp;
  std::string Alamat;
  std::string Photo;
  int64_t Role_Id = 0;
  int64_t Comp_Id = 0;
  std::optional<int64_t> Outlet_Id;
  int64_t Shift_Id = 0;

  template <class Self, class V>
  static void Fields(Self& s, V&& v) {
    v("email", s.Email);
    v("password", s.Password);
    v("nama", s.Nama);
    v("hp", s.Hp);
    v("alamat", s.Alamat);
    v("photo", s.Photo);
    v("role_id", s.Role_Id);
    v("comp_id", s.Comp_Id);
    v("outlet_id", s.Outlet_Id);
    v("shift_id", s.Shift_Id);
  }
};

// The data of a sign-in answer (password and Google sign-in). "user" and "company_user" are
// already-encoded JSON (json::Encode of the account and of the membership list); an empty text
// writes null.
struct DataResponseUser {
  std::string AccessToken;
  std::string TokenType = "Bearer";
  int64_t ExpiresIn = 0;  // Unix time in seconds at which the token expires
  json::RawJson User;
  json::RawJson CompanyUser;

  template <class Self, class V>
  static void Fields(Self& s, V&& v) {
    v("access_token", s.AccessToken);
    v("token_type", s.TokenType);
    v("expires_in", s.ExpiresIn);
    v("user", s.User);
    v("company_user", s.CompanyUser);
  }
};

// The data of the refresh answer.
struct DataResponseRefresh {
  std::string AccessToken;
  std::string TokenType = "Bearer";
  int64_t ExpiresIn = 0;

  template <class Self, class V>
  static void Fields(Self& s, V&& v) {
    v("access_token", s.AccessToken);
    v("token_type", s.TokenType);
    v("expires_in", s.ExpiresIn);
  }
};

// The sign-in look-up. The e-mail is compared with the identifier as given and the phone with
// NormalizePhone(identifier); when both columns match different accounts, the column the
// identifier looks like wins (the phone for a decimal number, the e-mail otherwise), then the
// lowest id. Live accounts with a general role row only. An empty identifier matches nothing.
// kNotFound or kReadFailed.
Result<GetUser> GetUserByEmailOrPhone(db::Executor& ex, std::string_view identifier);

// The live account with this e-mail (and a general role row). kNotFound or kReadFailed.
Result<GetUser> FindUserByEmail(db::Executor& ex, std::string_view email);

// Stores the password-reset code and the current UTC time on the live account(s) with this e-mail,
// in a transaction of its own. kNotFound when no account matched, else the database's text.
Status UpdateTokenResetPassword(db::Database& main, std::string_view email, std::string_view token);

// Inside the caller's transaction: refuses an e-mail or phone that any account has (deleted ones
// included; the phone is compared as given, callers normalise it first), then inserts; the new id
// is set on the returned record. An empty e-mail is stored as NULL. Messages: kEmailCheckFailed,
// kEmailTaken, kPhoneCheckFailed, kPhoneTaken, kCreateUserFailed (each "...: <database text>");
// kDuplicate when a unique key refuses the row (a concurrent request took the e-mail, phone or
// Google id after the counts).
Result<UserTables> CreateUsersTx(db::Executor& tx, UserTables td);

// One live account. kNotFound or kReadFailed.
Result<UserTables> GetUserById(db::Executor& ex, int64_t id);

// Inside the caller's transaction: writes "email", "password" (td.Password must already be the
// hash), "hp" (after NormalizePhone) and "photo" when not empty, "nama" and "alamat" always, on
// the live account id. kNotFound, kReadFailed, kUpdateFailed; kDuplicate when another account
// has the e-mail, or another live account the phone. Gives the account as written.
Result<UserTables> UpdateUserById(db::Executor& tx, const InputUser& td, int64_t id);

// Writes the photo column of the live account id (also when image is empty). kNotFound,
// kReadFailed, kUpdateFailed.
Result<UserTables> UpdateUserImage(db::Executor& tx, int64_t id, std::string_view image);

// Soft-deletes the live account id; an id of no live account is no error. kDeleteFailed.
Status DeleteUserById(db::Executor& ex, int64_t id);

// Ends the account's login sessions, all but the one named by keep_auth_uuid (none kept when it is
// empty). The database's text on failure.
Status EndUserSessions(db::Executor& ex, int64_t user_id, std::string_view keep_auth_uuid = {});

// One live membership of an account, as the rights checks need it.
struct UserMembership {
  int64_t Id = 0;
  int64_t Comp_Id = 0;
  int64_t Role_Id = 0;  // company role
  std::optional<int64_t> Outlet_Id;
  std::optional<int64_t> Shift_Id;
};

// The account's live memberships of live companies, lowest membership id first. kReadFailed.
Result<std::vector<UserMembership>> UserMemberships(db::Executor& ex, int64_t user_id);

// The staff list: live memberships of the companies within the scope with their accounts. filter is the
// criteria text "search:<name>,comp_id:<id>,role_id:<id>,outlet_id:<id>,order:<column>:<asc|desc>"
// (parts matched by exact key; a non-numeric id matches nothing). Default order: newest account
// first. kReadFailed.
Result<ListPage<UsersComp>> GetUsersListComp(db::Executor& ex, const utils::Pagination& pagination,
                                             std::string_view filter, const auth::Scope& scope);

// One live membership of a company within the scope by its id, as the staff view ("id" is the
// membership's id). kNotFound or kReadFailed.
Result<UsersComp> GetUserCompById(db::Executor& ex, int64_t id, const auth::Scope& scope);

}  // namespace kb::model
