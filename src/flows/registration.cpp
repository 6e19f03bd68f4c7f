/*
 * Builds a new owner's rows in the order their ids become known: the user and the company first,
 * then the outlet, which needs the company's id, then the membership and the cash drawer, which
 * need all three. Each step returns at once on failure with that step's error, so later writes are
 * never tried. The account is written without its photo, which is set near the end.
 */
#include "flows/registration.hpp"

#include "model/company.hpp"
#include "model/company_saldo.hpp"
#include "model/company_user.hpp"
#include "model/outlet.hpp"
#include "model/settings.hpp"

namespace kb::flows {

namespace {

inline constexpr int64_t kOwnerCompanyRole = 1;
inline constexpr int64_t kDefaultShift = 1;

}  // namespace

Result<Registered> Register(db::Executor& tx, const Registration& in) {
  model::UserTables account;
  account.Email = in.email;
  account.Password = in.password_hash;
  account.Nama = in.name;
  account.Hp = in.phone;
  account.Role_Id = model::kRegisteredGeneralRole;
  account.Created_At = in.now;
  auto user = model::CreateUsersTx(tx, std::move(account));
  if (!user.ok()) return Fail<Registered>(user.error);
  const int64_t user_id = user.value->Id;

  model::CompanyTables company;
  // For the name "Budi" this sends "Budi Company"; the outlet's name below is built on the stored
  // one, giving "Budi Company Outlet" if it is stored as sent.
  company.Comp_Name = in.name + " Company";
  company.Created_At = in.now;
  company.Updated_At = in.now;
  auto created_company = model::CreateCompanyTx(tx, std::move(company), model::ContactRule::Waived);
  if (!created_company.ok()) return Fail<Registered>(created_company.error);
  Registered out;
  out.comp_id = created_company.value->Id;

  // Must stay ahead of the read of in.photo.value below, which relies on the upload having
  // succeeded.
  if (!in.photo.ok()) return Fail<Registered>(in.photo.error);
  // Every further row belongs to the company just created.
  const auth::Scope new_company = auth::Scope::Company(out.comp_id);

  model::OutletTables outlet;
  outlet.Comp_Id = out.comp_id;
  outlet.Outlet_Name = created_company.value->Comp_Name + " Outlet";
  outlet.Created_At = in.now;
  outlet.Updated_At = in.now;
  auto created_outlet = model::CreateOutletTx(tx, outlet, new_company);
  if (!created_outlet.ok()) return Fail<Registered>(created_outlet.error);
  const int64_t outlet_id = created_outlet.value->Id;

  model::CompanyAssignTables membership;
  membership.Comp_Id = out.comp_id;
  membership.User_Id = static_cast<uint64_t>(user_id);
  membership.Outlet_Id = outlet_id;
  membership.Shift_Id = kDefaultShift;
  membership.Role_Id = kOwnerCompanyRole;
  membership.Created_At = in.now;
  auto created_membership = model::CreateCompanyAssignTx(tx, std::move(membership), new_company);
  if (!created_membership.ok()) return Fail<Registered>(created_membership.error);

  // No amount is set here, so the row keeps the defaults of KasLaciTables.
  model::KasLaciTables drawer;
  drawer.Comp_Id = out.comp_id;
  drawer.Outlet_Id = outlet_id;
  drawer.User_Id = user_id;
  drawer.Keterangan = "Saldo Default Sistem";
  drawer.Tgl = in.now;
  drawer.Created_At = in.now;
  auto created_drawer = model::CreateCompanySaldoTx(tx, std::move(drawer), new_company);
  if (!created_drawer.ok()) return Fail<Registered>(created_drawer.error);

  // Runs for an empty address too, since the row it gives back is what fills out.login.
  auto with_photo = model::UpdateUserImage(tx, user_id, *in.photo.value);
  if (!with_photo.ok()) return Fail<Registered>(with_photo.error);
  out.login = std::move(*with_photo.value);

  Status settings = model::CreateDefaultSettingsTx(tx, out.comp_id, outlet_id, new_company);
  if (!settings.ok()) return Fail<Registered>(settings.error);
  return Ok(std::move(out));
}

}  // namespace kb::flows
