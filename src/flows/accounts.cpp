/*
 * Creates, changes and deletes staff accounts together with their company memberships. The scope
 * tells which companies' members the caller can reach, and the actor's owned companies tell where
 * it may administer them. The operations write step by step through the transaction they are given
 * and return at the first failure. They neither commit nor roll back, so the caller must roll back
 * on a failure to undo the writes that came before it.
 */
#include "flows/accounts.hpp"

#include <algorithm>

#include "model/auth.hpp"
#include "model/references.hpp"
#include "model/row_locks.hpp"

namespace kb::flows {

namespace {

// True for an empty list, but both callers have returned by then: DeleteAccount through
// SharesCompany, UpdateAccount because it requires a membership in the company at hand.
bool OwnsAll(const Actor& actor, const std::vector<model::UserMembership>& memberships) {
  return std::all_of(memberships.begin(), memberships.end(),
                     [&](const model::UserMembership& m) { return actor.Owns(m.Comp_Id); });
}

// One company in common is enough; an account without memberships shares none.
bool SharesCompany(const auth::Scope& scope, const std::vector<model::UserMembership>& memberships) {
  return std::any_of(memberships.begin(), memberships.end(),
                     [&](const model::UserMembership& m) { return scope.Allows(m.Comp_Id); });
}

}  // namespace

bool Actor::Owns(int64_t comp_id) const { return std::find(owned.begin(), owned.end(), comp_id) != owned.end(); }

bool MayCreateStaff(const Actor& actor, int64_t comp_id) { return actor.Owns(comp_id); }

// Takes no actor, so the caller has to settle beforehand whether the actor may create staff in
// this company (MayCreateStaff).
Result<StaffWritten> CreateStaff(db::Executor& tx, const auth::Scope& scope, const NewStaff& in) {
  // The membership's outlet must be a live outlet of its company.
  Status outlet = model::ReferencesInCompany(tx, in.membership.Comp_Id, {{&model::kOutletRows, in.membership.Outlet_Id}});
  if (!outlet.ok()) return Fail<StaffWritten>(outlet.error);
  auto user = model::CreateUsersTx(tx, in.account);
  if (!user.ok()) return Fail<StaffWritten>(user.error);
  const int64_t user_id = user.value->Id;
  // Tested after the account is written, so an account error is reported ahead of a photo error.
  // The photo's value may be dereferenced below only because of this test.
  if (!in.photo.ok()) return Fail<StaffWritten>(in.photo.error);

  model::CompanyAssignTables membership = in.membership;
  // The id exists only now, and it replaces whatever User_Id the input carried.
  membership.User_Id = static_cast<uint64_t>(user_id);
  auto created = model::CreateCompanyAssignTx(tx, std::move(membership), scope);
  if (!created.ok()) return Fail<StaffWritten>(created.error);

  StaffWritten out;
  out.membership_id = created.value->Id;
  auto with_photo = model::UpdateUserImage(tx, user_id, *in.photo.value);
  if (!with_photo.ok()) return Fail<StaffWritten>(with_photo.error);
  out.login = std::move(*with_photo.value);
  return Ok(std::move(out));
}

// Allowed to the account itself and to owners of change.comp_id, with narrower rules for
// credentials, moves and membership fields. The permission checks come before the lock, and the
// lock before the first write.
Result<StaffWritten> UpdateAccount(db::Tx& tx, const auth::Scope& scope, const Actor& actor,
                                   const AccountChange& change) {
  const model::InputUser& in = change.input;
  const bool self = actor.user_id == change.account_id;
  const bool owner = actor.Owns(change.comp_id);
  const bool password_changed = !in.Password.empty();

  auto memberships = model::UserMemberships(tx, change.account_id);
  if (!memberships.ok()) return Fail<StaffWritten>(memberships.error);
  // An actor with no company in common is told the account is not found, rather than that it may
  // not change it.
  if (!self && !SharesCompany(scope, *memberships.value)) return Fail<StaffWritten>(model::kNotFound);
  auto here = std::find_if(memberships.value->begin(), memberships.value->end(),
                           [&](const model::UserMembership& m) { return m.Comp_Id == change.comp_id; });
  if (here == memberships.value->end()) return Fail<StaffWritten>(model::kRecordNotFound);
  if (!self && !owner) return Fail<StaffWritten>(auth::kNotAuthorized);

  const bool credentials = !in.Email.empty() || password_changed || !in.Hp.empty();
  // Email, password and Hp belong to the account, not to one membership. An owner of company 1
  // alone therefore cannot set the password of an account that is also a member of company 2.
  if (!self && credentials && !OwnsAll(actor, *memberships.value)) return Fail<StaffWritten>(auth::kNotAuthorized);
  const bool moved = in.Comp_Id != 0 && in.Comp_Id != change.comp_id;
  // A move needs ownership on the receiving side too, even when the actor edits itself.
  if (moved && !actor.Owns(in.Comp_Id)) return Fail<StaffWritten>(auth::kNotAuthorized);
  // Only an actor editing itself gets here without being an owner. Zero or an absent value means
  // no change, and repeating the stored value passes; a stored shift that is null counts as 0.
  if (!owner) {
    // A member that is no owner may edit its own account but not its membership.
    const bool raises = (in.Role_Id != 0 && in.Role_Id != here->Role_Id) || moved ||
                        (in.Shift_Id != 0 && in.Shift_Id != here->Shift_Id.value_or(0)) ||
                        (in.Outlet_Id && in.Outlet_Id != here->Outlet_Id);
    if (raises) return Fail<StaffWritten>(auth::kNotAuthorized);
  }
  // The membership's outlet must be a live outlet of its company as it will be: the outlet given,
  // or the stored one when the membership moves to another company.
  const std::optional<int64_t> outlet = in.Outlet_Id ? in.Outlet_Id : (moved ? here->Outlet_Id : std::nullopt);
  // A move from company 1 to 2 that names no outlet checks the stored outlet against company 2, so
  // an outlet of company 1 stops the move. With no outlet given and no move, there is none to
  // check.
  Status outlet_ok =
      model::ReferencesInCompany(tx, moved ? in.Comp_Id : change.comp_id, {{&model::kOutletRows, outlet}});
  if (!outlet_ok.ok()) return Fail<StaffWritten>(outlet_ok.error);

  // The membership's row, locked before anything is written, so that two changes of one membership
  // never interleave.
  std::optional<model::Locked<model::CompanyAssignTables>> locked;
  try {
    // Looked up by the present company, since a move is not written yet.
    locked = model::RowLocks::Membership(tx, change.account_id, change.comp_id);
  } catch (const db::Error& e) {
    return Fail<StaffWritten>(model::kReadFailed, e);
  }
  // The membership found earlier may be gone by the time the lock is asked for.
  if (!locked) return Fail<StaffWritten>(model::kRecordNotFound);

  StaffWritten out;
  auto user = model::UpdateUserById(tx, in, change.account_id);
  if (!user.ok()) return Fail<StaffWritten>(user.error);
  out.login = std::move(*user.value);

  model::CompanyAssignInput membership;
  membership.Comp_Id = in.Comp_Id;
  membership.Outlet_Id = in.Outlet_Id;
  membership.Shift_Id = in.Shift_Id;
  membership.Role_Id = in.Role_Id;
  // Works on the locked row, not on the copy in `here`, which was read before the lock.
  auto updated = model::UpdateCompanyAssignTx(*locked, membership);
  if (!updated.ok()) return Fail<StaffWritten>(updated.error);
  out.membership_id = updated.value->Id;

  // Sessions end only after both writes have succeeded, and stay untouched when the password is
  // not part of the change.
  if (password_changed) {
    Status ended = model::EndUserSessions(tx, change.account_id, change.keep_session);
    if (!ended.ok()) return Fail<StaffWritten>(ended.error);
  }
  return Ok(std::move(out));
}

Status DeleteAccount(db::Executor& tx, const auth::Scope& scope, const Actor& actor, int64_t account_id) {
  auto memberships = model::UserMemberships(tx, account_id);
  if (!memberships.ok()) return Fail(memberships.error);
  // Out of scope, or without memberships, the call succeeds and writes nothing.
  if (!SharesCompany(scope, *memberships.value)) return OkStatus();
  // The account goes for all its companies at once, so owning some of them is not enough. Unlike
  // in UpdateAccount, being the account itself gives no exception.
  if (!OwnsAll(actor, *memberships.value)) return Fail(auth::kNotAuthorized);
  Status st = model::DeleteUserById(tx, account_id);
  if (!st.ok()) return st;
  st = model::DeleteCompanyAssign(tx, static_cast<uint64_t>(account_id));
  if (!st.ok()) return st;
  return model::EndUserSessions(tx, account_id);
}

}  // namespace kb::flows
