#pragma once
// Login-session rows (table login_auths): one row per open session, named by a token's
// (user_id, auth_uuid) pair. Deleting the row ends the session before its token expires.
#include <cstdint>
#include <string>

#include "auth/token.hpp"
#include "db/database.hpp"
#include "utils/result.hpp"

namespace kb::model {

struct Auth {
  int64_t Id = 0;
  uint64_t UserID = 0;
  std::string AuthUUID;
  int64_t ExpiresIn = 0;

  template <class Self, class V>
  static void Fields(Self& s, V&& v) {
    v("id", s.Id);
    v("user_id", s.UserID);
    v("auth_uuid", s.AuthUUID);
    v("expires_in", s.ExpiresIn);
  }
};

inline constexpr const char* kRecordNotFound = "record not found";

// Ends every earlier session of the account and opens a new one, in one transaction under a lock
// on the account row, so one account has one session even when two sign-ins race.
Result<Auth> CreateAuth(db::Database& main, uint64_t userId);
// Opens one more session of the account (refresh); the caller then ends the old one.
Result<Auth> CreateRefreshAuth(db::Executor& ex, uint64_t userId);
// The session row of the token (kRecordNotFound when there is none). A database that cannot be
// reached throws its db::Error: an outage says nothing about the session, and must not end it for
// the client.
Result<Auth> FetchAuth(db::Executor& ex, const auth::AuthDetails& authD);
Status DeleteAuth(db::Executor& ex, const auth::AuthDetails& authD);

}  // namespace kb::model
