// Staff of companies: list and read membership entries with their accounts, create an account with
// its membership, update an account with its membership in one company, delete an account.
//
// The rights rules and the writes live in flows/accounts.hpp; the handlers bind, hash, store the
// photo, run the flow in one transaction and answer.
#include <optional>
#include <string>
#include <vector>

#include "auth/caller.hpp"
#include "auth/password.hpp"
#include "auth/token.hpp"
#include "controller/account_answer.hpp"
#include "controller/list_answer.hpp"
#include "controller/users/handlers.hpp"
#include "controller/handler_steps.hpp"
#include "flows/accounts.hpp"
#include "model/company_user.hpp"
#include "model/user.hpp"
#include "responses/responses.hpp"
#include "services/upload/upload.hpp"
#include "utils/criteria.hpp"
#include "utils/pagination.hpp"
#include "utils/phone.hpp"

namespace kb::controller::users {

namespace {

// Codes and tokens of other accounts are not shown to the caller.
template <class Account>
void HideOthersCodes(Account& a, int64_t account_id, const auth::Caller& caller) {
  if (account_id == caller.user_id) return;
  a.Verification_Code_Email.clear();
  a.Token_C2S.clear();
  a.Token_S2S.clear();
}

flows::Actor ActorOf(const auth::Caller& caller) {
  flows::Actor actor;
  actor.user_id = caller.user_id;
  for (const auth::Membership& m : caller.memberships) {
    if (m.role_id == auth::kOwnerRole) actor.owned.push_back(m.comp_id);
  }
  return actor;
}

// An outlet or shift id of 0 means none.
std::optional<int64_t> NonZero(std::optional<int64_t> id) {
  if (id && *id == 0) return std::nullopt;
  return id;
}

// The membership of a staff write with its relations, read by the write's transaction before its
// commit: nothing is read after it.
Status ReadMembership(db::Executor& tx, int64_t membership_id, AccountAnswer& answer) {
  auto view = model::GetCompanyAssignWithRelationsById(tx, membership_id);
  if (!view.ok()) return Fail(view.error);
  answer.company_user = std::move(*view.value);
  return OkStatus();
}

// The answer of a staff write: the account with its membership.
void AnswerStaff(http::Context& c, AccountAnswer& answer, const auth::Caller& caller) {
  HideOthersCodes(answer.login, answer.login.Id, caller);
  responses::SuccesResponses(c, 200, "Success", "Data berhasil ditambahkan", false, nullptr, answer);
}

}  // namespace

void GetAllUsers(http::Context& c) {
  auto caller = auth::CurrentCaller(c);
  if (!caller.ok()) {
    return responses::ErrorResponses(c, 400, "Error", caller.error, false, json::EmptyList{}, nullptr);
  }
  utils::Pagination pagination = utils::GeneratePaginationFromRequest(c);
  std::string criteria = utils::BuildSearchCriteria(c, kGetAllUsersQuery);
  auto page = model::GetUsersListComp(model::Model.Main(), pagination, criteria, auth::Scope::Of(**caller.value));
  if (page.ok()) {
    for (auto& row : page.value->rows) HideOthersCodes(row, row.Account_Id, **caller.value);
  }
  AnswerList(c, page, pagination, "users");
}

void GetUserById(http::Context& c) {
  auto id = PathId(c);
  if (!id) return;
  auto caller = auth::CurrentCaller(c);
  if (!caller.ok()) return responses::ErrorMessage(c, caller.error);
  auto entry = model::GetUserCompById(model::Model.Main(), *id, auth::Scope::Of(**caller.value));
  if (!entry.ok()) return responses::ErrorMessage(c, entry.error);
  HideOthersCodes(*entry.value, entry.value->Account_Id, **caller.value);
  responses::SuccesResponses(c, 200, "Success", "Data berhasil diambil", true, nullptr, *entry.value);
}

void CreateUser(http::Context& c) {
  model::InputUser in;
  if (!BindOrAnswer(c, in, "InputUser")) return;
  const utils::Time now = utils::NowUtc();

  auto loaded = auth::CurrentCaller(c);
  if (!loaded.ok()) return responses::ErrorMessage(c, loaded.error);
  const auth::Caller& caller = **loaded.value;
  if (!flows::MayCreateStaff(ActorOf(caller), in.Comp_Id)) return responses::ErrorMessage(c, auth::kNotAuthorized);
  if (in.Password.empty()) return responses::ErrorMessage(c, kPasswordRequired);
  auto hash = auth::HashPassword(in.Password);
  if (!hash.ok()) return responses::ErrorMessage(c, hash.error);

  flows::NewStaff staff;
  model::UserTables& account = staff.account;
  account.Email = in.Email;
  account.Alamat = in.Alamat;
  account.Nama = in.Nama;
  account.Hp = utils::NormalizePhone(in.Hp);
  account.Password = *hash.value;
  account.Role_Id = model::kRegisteredGeneralRole;
  account.Created_At = now;

  model::CompanyAssignTables& membership = staff.membership;
  membership.Comp_Id = in.Comp_Id;
  membership.Role_Id = in.Role_Id;
  membership.Outlet_Id = NonZero(in.Outlet_Id);
  membership.Shift_Id = NonZero(in.Shift_Id);
  membership.Created_At = now;

  // The photo is stored before the transaction and removed again unless the rows are (or may
  // be, the commit's outcome unknown) committed.
  auto photo = services::upload::StagedUpload::Stage(c, "photo", services::upload::kFolderUser);
  staff.photo = photo.Address();

  AccountAnswer answer;
  TxOutcome outcome = InTransaction(
      c,
      [&](db::Tx& tx) -> Status {
        auto created = flows::CreateStaff(tx, auth::Scope::Of(caller), staff);
        if (!created.ok()) return Fail(created.error);
        answer.login = std::move(created.value->login);
        return ReadMembership(tx, created.value->membership_id, answer);
      },
      [&] { AnswerStaff(c, answer, caller); }, TxOptions{kTransactionFailed});
  if (outcome != TxOutcome::Failed) photo.Keep();
}

void UpdateUser(http::Context& c) {
  flows::AccountChange change;
  if (!BindOrAnswer(c, change.input, "InputUser")) return;
  auto id = ParseId(c.Param("id"));
  auto comp_id = ParseId(c.Param("comp_id"));
  if (!id || !comp_id) return responses::ErrorMessage(c, kInvalidId);
  change.account_id = *id;
  change.comp_id = *comp_id;

  auto loaded = auth::CurrentCaller(c);
  if (!loaded.ok()) return responses::ErrorMessage(c, loaded.error);
  const auth::Caller& caller = **loaded.value;

  std::string& password = change.input.Password;
  if (!password.empty()) {
    auto hash = auth::HashPassword(password);
    if (!hash.ok()) return responses::ErrorMessage(c, hash.error);
    password = std::move(*hash.value);
  }
  // The caller's own session survives a change of its own password.
  if (caller.user_id == *id) {
    auto details = auth::ExtractTokenAuth(c);
    if (details.ok()) change.keep_session = details.value->AuthUuid;
  }

  const auth::Scope scope = auth::Scope::Of(caller);
  const flows::Actor actor = ActorOf(caller);
  AccountAnswer answer;
  InTransaction(
      c,
      [&](db::Tx& tx) -> Status {
        auto updated = flows::UpdateAccount(tx, scope, actor, change);
        if (!updated.ok()) return Fail(updated.error);
        answer.login = std::move(updated.value->login);
        return ReadMembership(tx, updated.value->membership_id, answer);
      },
      [&] { AnswerStaff(c, answer, caller); }, TxOptions{kTransactionFailed});
}

void DeleteUser(http::Context& c) {
  auto id = PathId(c);
  if (!id) return;
  auto loaded = auth::CurrentCaller(c);
  if (!loaded.ok()) return responses::ErrorMessage(c, loaded.error);
  const auth::Caller& caller = **loaded.value;

  const auth::Scope scope = auth::Scope::Of(caller);
  const flows::Actor actor = ActorOf(caller);
  InTransaction(
      c, [&](db::Tx& tx) { return flows::DeleteAccount(tx, scope, actor, *id); },
      [&] { responses::SuccesResponses(c, 200, "Success", "Data berhasil dihapus", false, nullptr, nullptr); },
      TxOptions{kTransactionFailed});
}

}  // namespace kb::controller::users
