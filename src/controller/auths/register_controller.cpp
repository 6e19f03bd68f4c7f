// Registration: a new owner's account, company, first outlet, membership, opening cash-drawer row
// and default settings, in one transaction, with an optional photo.

#include "auth/password.hpp"
#include "controller/auths/handlers.hpp"
#include "controller/write_tx.hpp"
#include "model/company.hpp"
#include "model/company_saldo.hpp"
#include "model/company_user.hpp"
#include "model/outlet.hpp"
#include "model/settings.hpp"
#include "model/user.hpp"
#include "responses/responses.hpp"
#include "services/upload/upload.hpp"
#include "utils/phone.hpp"

namespace kb::controller::auths {

namespace {

inline constexpr const char* kPasswordRequired = "password harus diisi";
inline constexpr int64_t kOwnerCompanyRole = 1;
inline constexpr int64_t kDefaultShift = 1;

struct RegisterAnswer {
  model::UserTables login;
  model::ResponseCompanyUser company_user;

  template <class Self, class V>
  static void Fields(Self& s, V&& v) {
    v("login", s.login);
    v("company_user", s.company_user);
  }
};

}  // namespace

void Register(http::Context& c) {
  model::RegisterInputUser in;
  if (!BindOrAnswer(c, in, "RegisterInputUser")) return;
  const std::string phone = utils::NormalizePhone(in.Hp);
  const json::Time now = json::NowUtc();
  if (in.Password.empty()) return responses::ErrorMessage(c, kPasswordRequired);
  auto hash = auth::HashPassword(in.Password);
  if (!hash.ok()) return responses::ErrorMessage(c, hash.error);

  RegisterAnswer answer;
  int64_t comp_id = 0;
  InTransaction(
      c,
      [&](db::Tx& tx) -> Status {
        model::UserTables account;
        account.Email = in.Email;
        account.Password = *hash.value;
        account.Nama = in.Nama;
        account.Hp = phone;
        account.Role_Id = model::kRegisteredGeneralRole;
        account.Created_At = now;
        auto user = model::CreateUsersTx(tx, std::move(account));
        // Two registrations with the same e-mail or phone at the same moment: the unique keys
        // refuse the later one with model::kDuplicate.
        if (!user.ok()) return Fail(user.error);
        const int64_t user_id = user.value->Id;

        model::CompanyTables company;
        company.Comp_Name = in.Nama + " Company";
        company.Created_At = now;
        company.Updated_At = now;
        auto created_company = model::CreateCompanyTx(tx, std::move(company), model::ContactRule::Waived);
        if (!created_company.ok()) return Fail(created_company.error);
        comp_id = created_company.value->Id;

        auto photo = services::upload::FormFilePart(c, "photo");
        if (!photo.ok()) return Fail(photo.error);
        std::string photo_path;
        if (*photo.value) {
          auto stored = services::upload::SwitchUpload(c, **photo.value, services::upload::kFolderUser);
          if (!stored.ok()) return Fail(stored.error);
          photo_path = std::move(*stored.value);
        }

        model::OutletTables outlet;
        outlet.Comp_Id = comp_id;
        outlet.Outlet_Name = created_company.value->Comp_Name + " Outlet";
        outlet.Created_At = now;
        outlet.Updated_At = now;
        auto created_outlet = model::CreateOutletTx(tx, outlet);
        if (!created_outlet.ok()) return Fail(created_outlet.error);
        const int64_t outlet_id = created_outlet.value->Id;

        model::CompanyAssignTables membership;
        membership.Comp_Id = comp_id;
        membership.User_Id = static_cast<uint64_t>(user_id);
        membership.Outlet_Id = outlet_id;
        membership.Shift_Id = kDefaultShift;
        membership.Role_Id = kOwnerCompanyRole;
        membership.Created_At = now;
        auto created_membership = model::CreateCompanyAssignTx(tx, std::move(membership));
        if (!created_membership.ok()) return Fail(created_membership.error);

        model::KasLaciTables drawer;
        drawer.Comp_Id = comp_id;
        drawer.Outlet_Id = outlet_id;
        drawer.User_Id = user_id;
        drawer.Keterangan = "Saldo Default Sistem";
        drawer.Tgl = now;
        drawer.Created_At = now;
        auto created_drawer = model::CreateCompanySaldoTx(tx, std::move(drawer));
        if (!created_drawer.ok()) return Fail(created_drawer.error);

        auto with_photo = model::UpdateUserImage(tx, user_id, photo_path);
        if (!with_photo.ok()) return Fail(with_photo.error);
        answer.login = std::move(*with_photo.value);

        return model::CreateDefaultSettingsTx(tx, comp_id, outlet_id);
      },
      [&] {
        auto view = model::GetCompanyAssignWithRelations(model::Model.Main(), comp_id);
        if (!view.ok()) return responses::ErrorMessage(c, view.error);
        answer.company_user = std::move(*view.value);
        responses::SuccesResponses(c, 200, "Success", "Data berhasil ditambahkan", false, nullptr, answer);
      },
      TxOptions{kTransactionFailed});
}

}  // namespace kb::controller::auths
