#pragma once
// Staff accounts and the rights rules over them. Staff are seen through their memberships: an
// account in none of the scope's companies reads as missing. Creating, changing and deleting staff
// needs the owner role (company role 1) in the company concerned; an account may always change
// itself, but not raise its own membership. Changing another account's sign-in e-mail, phone or
// password, or deleting it, reaches every company it belongs to, so the actor must own each.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "auth/scope.hpp"
#include "db/database.hpp"
#include "model/company_user.hpp"
#include "model/user.hpp"
#include "utils/result.hpp"

namespace kb::flows {

// What the rights rules need to know of the caller: who it is and which companies it owns. The
// companies it may see come as the scope.
struct Actor {
  int64_t user_id = 0;
  std::vector<int64_t> owned;  // companies where the actor has the owner role

  bool Owns(int64_t comp_id) const;
};

// Whether the actor may add staff to the company.
bool MayCreateStaff(const Actor& actor, int64_t comp_id);

struct NewStaff {
  model::UserTables account;               // hashed password, normalised phone, stamps
  model::CompanyAssignTables membership;  // company, role, outlet and shift (0 as none), stamp
  // The photo stored before the transaction: its address ("" for none), or the upload's failure,
  // answered once the account is written.
  Result<std::string> photo = Ok(std::string());
};

struct StaffWritten {
  model::UserTables login;
  int64_t membership_id = 0;
};

// Creates the account and its membership in membership.Comp_Id (whose outlet must be a live outlet
// of that company, and which the scope must reach), then writes the photo address.
Result<StaffWritten> CreateStaff(db::Executor& tx, const auth::Scope& scope, const NewStaff& in);

struct AccountChange {
  int64_t account_id = 0;
  int64_t comp_id = 0;     // the membership being changed
  model::InputUser input;  // Password holds the new hash, or "" for no change
  std::string keep_session;  // the actor's own session, kept when it changes its own password
};

// Applies the rights rules to the account's memberships, then updates the account and its
// membership in comp_id; a password change ends the account's other sessions.
Result<StaffWritten> UpdateAccount(db::Tx& tx, const auth::Scope& scope, const Actor& actor,
                                   const AccountChange& change);

// Deletes the account with its memberships and sessions. An account outside the scope succeeds
// and changes nothing, as one that does not exist.
Status DeleteAccount(db::Executor& tx, const auth::Scope& scope, const Actor& actor, int64_t account_id);

}  // namespace kb::flows
