/*
 * Writes a new company's rows step by step on one transaction. The company row goes first because
 * the id it gives back keys the logo, membership, drawer and settings writes. Each step returns on
 * its error and leaves the earlier rows pending, so a failed result must never be committed.
 */
#include "flows/company.hpp"

#include "auth/caller_record.hpp"
#include "model/company_saldo.hpp"
#include "model/company_user.hpp"
#include "model/settings.hpp"

namespace kb::flows {

namespace {

constexpr const char* kOpeningDrawerText = "Saldo Default Sistem";

}  // namespace

Result<int64_t> CreateCompany(db::Executor& tx, const NewCompany& in) {
  // The input is const, so a copy takes the stamps; in.now replaces whatever stamps in.company
  // carried.
  model::CompanyTables record = in.company;
  record.Created_At = in.now;
  record.Updated_At = in.now;
  auto created = model::CreateCompanyTx(tx, std::move(record));
  if (!created.ok()) return Fail<int64_t>(created.error);
  const int64_t comp_id = created.value->Id;
  // Every further row belongs to the company just created.
  const auth::Scope new_company = auth::Scope::Company(comp_id);

  // Tested only after the insert, so a taken e-mail or phone is answered before a failed upload.
  // An empty address skips the image update.
  if (!in.logo.ok()) return Fail<int64_t>(in.logo.error);
  const std::string& logo = *in.logo.value;
  if (!logo.empty()) {
    auto image = model::UpdateCompanyImage(tx, comp_id, logo, new_company);
    if (!image.ok()) return Fail<int64_t>(image.error);
  }

  model::CompanyAssignTables member;
  member.Comp_Id = comp_id;
  member.User_Id = static_cast<uint64_t>(in.owner_id);
  member.Role_Id = auth::kOwnerRole;
  member.Created_At = in.now;
  auto assigned = model::CreateCompanyAssignTx(tx, member, new_company);
  if (!assigned.ok()) return Fail<int64_t>(assigned.error);

  model::KasLaciTables opening;
  opening.Comp_Id = comp_id;
  opening.User_Id = in.owner_id;
  opening.Keterangan = kOpeningDrawerText;
  opening.Created_At = in.now;
  auto drawer = model::CreateCompanySaldoTx(tx, opening, new_company);
  if (!drawer.ok()) return Fail<int64_t>(drawer.error);

  Status settings = model::CreateDefaultSettingsTx(tx, comp_id, std::nullopt, new_company);
  if (!settings.ok()) return Fail<int64_t>(settings.error);
  return Ok(comp_id);
}

}  // namespace kb::flows
