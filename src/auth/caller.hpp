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
#include <string>
#include <vector>

#include "auth/scope.hpp"
#include "db/database.hpp"
#include "http/context.hpp"
#include "utils/result.hpp"

namespace kb::auth {


struct Membership {
  int64_t comp_id = 0;
  int64_t role_id = 0;
};

struct Caller {
  int64_t user_id = 0;
  int64_t general_role = 0;
  std::vector<Membership> memberships;  // live memberships of live companies

  bool IsMember(int64_t comp_id) const;
  bool IsOwner(int64_t comp_id) const;
  bool IsAdmin() const { return general_role == kAdminGeneralRole; }
  std::vector<int64_t> CompanyIds() const;
};

// The caller of this request (token, then account and memberships from the database, once per
// request). Fails with kNotAuthorized when the token names no usable account. A database failure
// is no refusal: it throws db::Error (an unreachable database answers 503 through the recovery
// middleware), and a process without a database throws db::NoDatabase.
Result<const Caller*> CurrentCaller(http::Context& c);

// The session check in one statement: whether the token's login-session row exists, and with it the
// caller of its account, kept on the request for the handler. Throws db::Error on a database failure.
struct AuthDetails;
Result<bool> LoadSessionAndCaller(http::Context& c, const AuthDetails& details);

}  // namespace kb::auth
