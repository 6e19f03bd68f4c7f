// Staff of companies: list and read membership entries with their accounts, create an account with
// its membership, update an account with its membership in one company, delete an account.
//
// Rights: staff are seen through their memberships, so an account that is in none of the caller's
// companies reads as missing. Creating, updating and deleting staff needs the owner role (company
// role 1) in the company concerned; an account may always update itself, but not raise its own
// membership. Changing another account's sign-in e-mail, phone or password, or deleting it, reaches
// every company it belongs to, so the caller must own each of them.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "auth/caller.hpp"
#include "auth/password.hpp"
#include "auth/token.hpp"
#include "controller/list_answer.hpp"
#include "controller/users/handlers.hpp"
#include "controller/write_tx.hpp"
#include "model/auth.hpp"
#include "model/company_user.hpp"
#include "model/references.hpp"
#include "model/user.hpp"
#include "responses/responses.hpp"
#include "services/upload/upload.hpp"
#include "utils/criteria.hpp"
#include "utils/pagination.hpp"
#include "utils/phone.hpp"

namespace kb::controller::users {

namespace {

inline constexpr const char* kPasswordRequired = "password harus diisi";

struct StaffAnswer {
  model::UserTables login;
  model::ResponseCompanyUser company_user;

  template <class Self, class V>
  static void Fields(Self& s, V&& v) {
    v("login", s.login);
    v("company_user", s.company_user);
  }
};

// Codes and tokens of other accounts are not shown to the caller.
template <class Account>
void HideOthersCodes(Account& a, int64_t account_id, const auth::Caller& caller) {
  if (account_id == caller.user_id) return;
  a.Verification_Code_Email.clear();
  a.Token_C2S.clear();
  a.Token_S2S.clear();
}

bool OwnsAll(const auth::Caller& caller, const std::vector<model::UserMembership>& memberships) {
  return std::all_of(memberships.begin(), memberships.end(),
                     [&](const model::UserMembership& m) { return caller.IsOwner(m.Comp_Id); });
}

bool SharesCompany(const auth::Caller& caller, const std::vector<model::UserMembership>& memberships) {
  return std::any_of(memberships.begin(), memberships.end(),
                     [&](const model::UserMembership& m) { return caller.IsMember(m.Comp_Id); });
}

// An outlet or shift id of 0 means none.
std::optional<int64_t> NonZero(std::optional<int64_t> id) {
  if (id && *id == 0) return std::nullopt;
  return id;
}

}  // namespace

void GetAllUsers(http::Context& c) {
  auto caller = auth::CurrentCaller(c);
  if (!caller.ok()) {
    return responses::ErrorResponses(c, 400, "Error", caller.error, false, json::EmptyList{}, nullptr);
  }
  utils::Pagination pagination = utils::GeneratePaginationFromRequest(c);
  std::string criteria = utils::BuildSearchCriteria(c, {"search", "comp_id", "role_id", "outlet_id"});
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
  in.Hp = utils::NormalizePhone(in.Hp);
  const json::Time now = json::NowUtc();

  auto loaded = auth::CurrentCaller(c);
  if (!loaded.ok()) return responses::ErrorMessage(c, loaded.error);
  const auth::Caller& caller = **loaded.value;
  if (!caller.IsOwner(in.Comp_Id)) return responses::ErrorMessage(c, auth::kNotAuthorized);
  const std::optional<int64_t> outlet_id = NonZero(in.Outlet_Id);
  if (in.Password.empty()) return responses::ErrorMessage(c, kPasswordRequired);
  auto hash = auth::HashPassword(in.Password);
  if (!hash.ok()) return responses::ErrorMessage(c, hash.error);

  model::UserTables account;
  account.Email = in.Email;
  account.Alamat = in.Alamat;
  account.Nama = in.Nama;
  account.Hp = in.Hp;
  account.Password = *hash.value;
  account.Role_Id = model::kRegisteredGeneralRole;
  account.Created_At = now;

  model::CompanyAssignTables membership;
  membership.Comp_Id = in.Comp_Id;
  membership.Role_Id = in.Role_Id;
  membership.Outlet_Id = outlet_id;
  membership.Shift_Id = NonZero(in.Shift_Id);
  membership.Created_At = now;

  StaffAnswer answer;
  int64_t membership_id = 0;
  InTransaction(
      c,
      [&](db::Tx& tx) -> Status {
        // The membership's outlet must be a live outlet of its company.
        Status outlet = model::ReferencesInCompany(tx, in.Comp_Id, {{&model::kOutletRows, outlet_id}});
        if (!outlet.ok()) return outlet;
        auto user = model::CreateUsersTx(tx, std::move(account));
        if (!user.ok()) return Fail(user.error);
        const int64_t user_id = user.value->Id;

        auto photo = services::upload::FormFilePart(c, "photo");
        if (!photo.ok()) return Fail(photo.error);
        std::string photo_path;
        if (*photo.value) {
          auto stored = services::upload::SwitchUpload(c, **photo.value, services::upload::kFolderUser);
          if (!stored.ok()) return Fail(stored.error);
          photo_path = std::move(*stored.value);
        }

        membership.User_Id = static_cast<uint64_t>(user_id);
        auto created = model::CreateCompanyAssignTx(tx, std::move(membership));
        if (!created.ok()) return Fail(created.error);
        membership_id = created.value->Id;

        auto with_photo = model::UpdateUserImage(tx, user_id, photo_path);
        if (!with_photo.ok()) return Fail(with_photo.error);
        answer.login = std::move(*with_photo.value);
        return OkStatus();
      },
      [&] {
        auto view = model::GetCompanyAssignWithRelationsById(model::Model.Main(), membership_id);
        if (!view.ok()) return responses::ErrorMessage(c, view.error);
        answer.company_user = std::move(*view.value);
        HideOthersCodes(answer.login, answer.login.Id, caller);
        responses::SuccesResponses(c, 200, "Success", "Data berhasil ditambahkan", false, nullptr, answer);
      },
      TxOptions{kTransactionFailed});
}

void UpdateUser(http::Context& c) {
  model::InputUser in;
  if (!BindOrAnswer(c, in, "InputUser")) return;
  auto id = ParseId(c.Param("id"));
  auto comp_id = ParseId(c.Param("comp_id"));
  if (!id || !comp_id) return responses::ErrorMessage(c, kInvalidId);

  auto loaded = auth::CurrentCaller(c);
  if (!loaded.ok()) return responses::ErrorMessage(c, loaded.error);
  const auth::Caller& caller = **loaded.value;
  const bool self = caller.user_id == *id;
  const bool owner = caller.IsOwner(*comp_id);

  if (!in.Password.empty()) {
    auto hash = auth::HashPassword(in.Password);
    if (!hash.ok()) return responses::ErrorMessage(c, hash.error);
    in.Password = std::move(*hash.value);
  }
  const bool password_changed = !in.Password.empty();
  // The caller's own session survives a change of its own password.
  std::string keep_session;
  if (self) {
    auto details = auth::ExtractTokenAuth(c);
    if (details.ok()) keep_session = details.value->AuthUuid;
  }

  StaffAnswer answer;
  int64_t membership_id = 0;
  InTransaction(
      c,
      [&](db::Tx& tx) -> Status {
        auto memberships = model::UserMemberships(tx, *id);
        if (!memberships.ok()) return Fail(memberships.error);
        if (!self && !SharesCompany(caller, *memberships.value)) return Fail(model::kNotFound);
        auto here = std::find_if(memberships.value->begin(), memberships.value->end(),
                                 [&](const model::UserMembership& m) { return m.Comp_Id == *comp_id; });
        if (here == memberships.value->end()) return Fail(model::kRecordNotFound);
        if (!self && !owner) return Fail(auth::kNotAuthorized);

        const bool credentials = !in.Email.empty() || password_changed || !in.Hp.empty();
        if (!self && credentials && !OwnsAll(caller, *memberships.value)) return Fail(auth::kNotAuthorized);
        if (in.Comp_Id != 0 && in.Comp_Id != *comp_id && !caller.IsOwner(in.Comp_Id)) {
          return Fail(auth::kNotAuthorized);
        }
        if (!owner) {
          // A member that is no owner may edit its own account but not its membership.
          const bool raises = (in.Role_Id != 0 && in.Role_Id != here->Role_Id) ||
                              (in.Comp_Id != 0 && in.Comp_Id != *comp_id) ||
                              (in.Shift_Id != 0 && in.Shift_Id != here->Shift_Id.value_or(0)) ||
                              (in.Outlet_Id && in.Outlet_Id != here->Outlet_Id);
          if (raises) return Fail(auth::kNotAuthorized);
        }
        // The membership's outlet must be a live outlet of its company as it will be: the outlet
        // given, or the stored one when the membership moves to another company.
        const bool moved = in.Comp_Id != 0 && in.Comp_Id != *comp_id;
        const std::optional<int64_t> outlet = in.Outlet_Id ? in.Outlet_Id : (moved ? here->Outlet_Id : std::nullopt);
        Status outlet_ok = model::ReferencesInCompany(tx, moved ? in.Comp_Id : *comp_id, {{&model::kOutletRows, outlet}});
        if (!outlet_ok.ok()) return outlet_ok;

        auto user = model::UpdateUserById(tx, in, *id);
        if (!user.ok()) return Fail(user.error);
        answer.login = std::move(*user.value);

        model::CompanyAssignInput change;
        change.Comp_Id = in.Comp_Id;
        change.Outlet_Id = in.Outlet_Id;
        change.Shift_Id = in.Shift_Id;
        change.Role_Id = in.Role_Id;
        auto updated = model::UpdateCompanyAssignTx(tx, change, static_cast<uint64_t>(*id), *comp_id);
        if (!updated.ok()) return Fail(updated.error);
        membership_id = updated.value->Id;

        if (password_changed) return model::EndUserSessions(tx, *id, keep_session);
        return OkStatus();
      },
      [&] {
        auto view = model::GetCompanyAssignWithRelationsById(model::Model.Main(), membership_id);
        if (!view.ok()) return responses::ErrorMessage(c, view.error);
        answer.company_user = std::move(*view.value);
        HideOthersCodes(answer.login, answer.login.Id, caller);
        responses::SuccesResponses(c, 200, "Success", "Data berhasil ditambahkan", false, nullptr, answer);
      },
      TxOptions{kTransactionFailed});
}

void DeleteUser(http::Context& c) {
  auto id = PathId(c);
  if (!id) return;
  auto loaded = auth::CurrentCaller(c);
  if (!loaded.ok()) return responses::ErrorMessage(c, loaded.error);
  const auth::Caller& caller = **loaded.value;

  InTransaction(
      c,
      [&](db::Tx& tx) -> Status {
        auto memberships = model::UserMemberships(tx, *id);
        if (!memberships.ok()) return Fail(memberships.error);
        // An account outside the caller's companies answers like one that does not exist.
        if (!SharesCompany(caller, *memberships.value)) return OkStatus();
        if (!OwnsAll(caller, *memberships.value)) return Fail(auth::kNotAuthorized);
        Status st = model::DeleteUserById(tx, *id);
        if (!st.ok()) return st;
        st = model::DeleteCompanyAssign(tx, static_cast<uint64_t>(*id));
        if (!st.ok()) return st;
        return model::EndUserSessions(tx, *id);
      },
      [&] { responses::SuccesResponses(c, 200, "Success", "Data berhasil dihapus", false, nullptr, nullptr); },
      TxOptions{kTransactionFailed});
}

}  // namespace kb::controller::users
