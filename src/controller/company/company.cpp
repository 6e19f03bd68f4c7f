// Company creation, update, delete and logo. Update, delete and logo need the caller to own the
// company (company role 1); creation makes the caller the new company's owner.
#include "auth/caller.hpp"
#include "controller/company/handlers.hpp"
#include "controller/handler_steps.hpp"
#include "model/company.hpp"
#include "model/company_saldo.hpp"
#include "model/company_user.hpp"
#include "model/settings.hpp"
#include "services/upload/upload.hpp"

namespace kb::controller::company {

namespace {

constexpr const char* kOpeningDrawerText = "Saldo Default Sistem";
constexpr const char* kFileNotFound = "File not found";

// These routes act on id 0 when the path id is not a number.
int64_t PathIdOrZero(http::Context& c) { return ParseId(c.Param("id")).value_or(0); }

// The caller when it owns the company, else nothing.
const auth::Caller* OwnerOf(http::Context& c, int64_t id) {
  auto caller = auth::CurrentCaller(c);
  return caller.ok() && (*caller.value)->IsOwner(id) ? *caller.value : nullptr;
}

// Answers the company as it now reads with its balance.
void AnswerCompany(http::Context& c, int64_t id, const auth::Scope& scope, const char* message) {
  auto company = model::GetCompanyWithSaldoById(model::Model.Main(), id, scope);
  if (!company.ok()) {
    responses::ErrorMessage(c, company.error);
    return;
  }
  responses::SuccesResponses(c, 200, "Success", message, false, nullptr, *company.value);
}

}  // namespace

void CreateCompany(http::Context& c) {
  model::InputCompany in;
  if (!BindOrAnswer(c, in, "InputCompany")) return;
  auto caller = auth::CurrentCaller(c);
  if (!caller.ok()) {
    responses::ErrorMessage(c, auth::kNotAuthorized);
    return;
  }
  const int64_t user_id = (*caller.value)->user_id;
  const utils::Time now = utils::NowUtc();
  model::CompanyTables record;
  record.Comp_Name = in.Comp_Name;
  record.Comp_Alamat = in.Comp_Alamat;
  record.Comp_Email = in.Comp_Email;
  record.Comp_Phone = in.Comp_Phone;
  record.Created_At = now;
  record.Updated_At = now;

  // The logo is stored before the transaction and removed again unless the rows are committed.
  auto logo = services::upload::StagedUpload::Stage(c, "comp_image", services::upload::kFolderToko);
  int64_t comp_id = 0;
  InTransaction(
      c,
      [&](db::Tx& tx) -> Status {
        auto created = model::CreateCompanyTx(tx, record);
        if (!created.ok()) return Fail(created.error);
        comp_id = created.value->Id;

        if (!logo.Address().ok()) return Fail(logo.Address().error);
        if (logo.Given()) {
          auto image = model::UpdateCompanyImage(tx, comp_id, *logo.Address().value, auth::Scope::Company(comp_id));
          if (!image.ok()) return Fail(image.error);
        }

        model::CompanyAssignTables member;
        member.Comp_Id = comp_id;
        member.User_Id = static_cast<uint64_t>(user_id);
        member.Role_Id = auth::kOwnerRole;
        member.Created_At = now;
        auto assigned = model::CreateCompanyAssignTx(tx, member, auth::Scope::Company(comp_id));
        if (!assigned.ok()) return Fail(assigned.error);

        model::KasLaciTables opening;
        opening.Comp_Id = comp_id;
        opening.User_Id = user_id;
        opening.Keterangan = kOpeningDrawerText;
        opening.Created_At = now;
        auto drawer = model::CreateCompanySaldoTx(tx, opening, auth::Scope::Company(comp_id));
        if (!drawer.ok()) return Fail(drawer.error);

        return model::CreateDefaultSettingsTx(tx, comp_id, std::nullopt, auth::Scope::Company(comp_id));
      },
      [&] {
        logo.Keep();
        AnswerCompany(c, comp_id, auth::Scope::Company(comp_id), "Data berhasil ditambahkan");
      });
}

void UpdateCompanyById(http::Context& c) {
  const int64_t id = PathIdOrZero(c);
  model::InputUpdateCompany in;
  if (!BindOrAnswer(c, in, "InputUpdateCompany")) return;
  // Another company reads as one that does not exist.
  const auth::Caller* owner = OwnerOf(c, id);
  if (owner == nullptr) {
    responses::ErrorMessage(c, model::kUpdateFailed);
    return;
  }
  InTransaction(
      c,
      [&](db::Tx& tx) -> Status {
        auto updated = model::UpdateCompanyByIdTx(tx, in, id, auth::Scope::Of(*owner));
        return updated.ok() ? OkStatus() : Fail(updated.error);
      },
      [&] { AnswerCompany(c, id, auth::Scope::Of(*owner), "Data berhasil diupdate"); });
}

void DeleteCompanyById(http::Context& c) {
  const int64_t id = PathIdOrZero(c);
  // A delete the caller may not make is refused, never reported as done.
  const auth::Caller* owner = OwnerOf(c, id);
  if (owner == nullptr) {
    responses::ErrorMessage(c, model::kDeleteFailed);
    return;
  }
  auto deleted = model::DeleteCompanyById(model::Model.Main(), id, auth::Scope::Of(*owner));
  if (!deleted.ok()) {
    responses::ErrorMessage(c, deleted.error);
    return;
  }
  responses::SuccesResponses(c, 200, "Success", "Data berhasil dihapus", false, nullptr, nullptr);
}

void UpdateTokoImageById(http::Context& c) {
  const int64_t id = PathIdOrZero(c);
  // Checked before the upload, so nothing is stored for a company the caller does not own.
  const auth::Caller* owner = OwnerOf(c, id);
  if (owner == nullptr) {
    responses::ErrorMessage(c, model::kNotFound);
    return;
  }
  // The file is removed again when its address cannot be written.
  auto logo = services::upload::StagedUpload::Stage(c, "comp_image", services::upload::kFolderToko);
  if (!logo.Address().ok()) {
    responses::ErrorMessage(c, logo.Address().error);
    return;
  }
  const std::string& address = *logo.Address().value;
  if (address.empty()) {
    responses::ErrorMessage(c, kFileNotFound);
    return;
  }
  const auth::Scope scope = auth::Scope::Of(*owner);
  auto image = model::UpdateCompanyImage(model::Model.Main(), id, address, scope);
  if (!image.ok()) {
    responses::ErrorMessage(c, image.error);
    return;
  }
  logo.Keep();
  AnswerCompany(c, id, scope, "Data berhasil diupdate");
}

}  // namespace kb::controller::company
