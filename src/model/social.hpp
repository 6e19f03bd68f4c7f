#pragma once
// Accounts of the Google sign-in (table "login", see model/user.hpp): the look-up by Google id and
// the insert of a first sign-in's account.
#include <optional>
#include <string>
#include <string_view>

#include "db/database.hpp"
#include "model/user.hpp"
#include "utils/result.hpp"

namespace kb::model {

// General role of the accounts that a Google sign-in creates.
inline constexpr int64_t kGoogleGeneralRole = 3;

// The Google sign-in body (JSON or form). Every field is required; an empty value counts as
// missing. The account id and e-mail that count are those of the verified identity token
// (Id_Token); the posted google_uid and email are only checked for presence.
struct SignInWithGoogleInput {
  std::string Google_Uid;
  std::string Name;
  std::string Photo;  // the picture's address, stored unchanged
  std::string Email;
  std::string Id_Token;

  bool Complete() const {
    return !Google_Uid.empty() && !Name.empty() && !Photo.empty() && !Email.empty() && !Id_Token.empty();
  }

  template <class Self, class V>
  static void Fields(Self& s, V&& v) {
    v("google_uid", s.Google_Uid);
    v("name", s.Name);
    v("photo", s.Photo);
    v("email", s.Email);
    v("id_token", s.Id_Token);
  }
};

// The first live account whose google_uid equals googleuidnya (lowest id); none when there is no
// such account. Any other failure gives the database's text; an unreachable database throws its
// db::Error.
Result<std::optional<UserTables>> GetUserByOnlyEmailTempPass(db::Executor& ex, std::string_view googleuidnya);

// Inserts the account as given (stamps included) and gives it with its new id. An e-mail that any
// account has (a deleted one included) is refused; every failure gives kInsertFailed, the cause
// noted.
Result<UserTables> InsertUser(db::Executor& ex, UserTables td);

}  // namespace kb::model
