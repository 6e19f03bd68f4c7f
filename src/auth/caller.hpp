#pragma once
// Who is asking, and what may they touch. The caller is the account of the request's session; its
// general role and its live memberships are loaded once per request, on first use.
//
// The rules every handler applies:
// - company-scoped rows (every table with a comp_id, and the companies themselves): lists show only
//   the caller's companies; a row of another company reads as missing; a create or update naming
//   another company's comp_id is refused with kNotAuthorized (data operations take the caller's
//   auth::Scope, auth/scope.hpp, made with Scope::Of);
// - owner actions need company role 1 in that company;
// - installation-wide lists are read by everyone signed in and written by general role 1 only.
#include <cstdint>
#include <mutex>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <string>
#include <vector>

#include "auth/caller_record.hpp"
#include "auth/first_read.hpp"
#include "auth/scope.hpp"
#include "db/database.hpp"
#include "http/context.hpp"
#include "utils/result.hpp"

namespace kb::auth {

// The caller of this request (token, then account and memberships from the database, once per
// request). Fails with kNotAuthorized when the token names no usable account. A database failure
// is no refusal: it throws db::Error (an unreachable database answers 503 through the recovery
// middleware), and a process without a database throws db::NoDatabase.
Result<const Caller*> CurrentCaller(http::Context& c);

// The session check in one statement: whether the token's login-session row exists, and with it the
// caller of its account, kept on the request for the handler. Throws db::Error on a database failure.
//
// With a first read, and a caller predicted for the session (the one loaded for it last, by this
// process), the read is built for the predicted caller and sent with the check (auth/first_read.hpp);
// its rows go to `kept` only when the check finds the session live and its caller equal to the
// prediction. Otherwise they are dropped, and the handler runs its read for the real caller.
struct AuthDetails;
Result<bool> LoadSessionAndCaller(http::Context& c, const AuthDetails& details, FirstRead read = nullptr,
                                  KeptReadScope* kept = nullptr);

// The callers predicted for sessions: the last one loaded for each (account id, session id), at
// most `limit` of them. Shared by the request threads.
class CallerPredictions {
 public:
  explicit CallerPredictions(size_t limit) : limit_(limit) {}
  std::optional<Caller> Find(int64_t user_id, std::string_view auth_uuid) const;
  void Remember(int64_t user_id, std::string_view auth_uuid, const Caller& caller);
  void Forget(int64_t user_id, std::string_view auth_uuid);
  size_t Size() const;

 private:
  mutable std::mutex mutex_;
  std::unordered_map<std::string, Caller> callers_;
  size_t limit_;
};

}  // namespace kb::auth
