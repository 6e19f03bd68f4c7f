// Company creation, update, delete and logo. Update, delete and logo need the caller to own the
// company (company role 1); creation (flows/company.hpp) makes the caller the new company's owner.
#include "auth/caller.hpp"
#include "controller/company/handlers.hpp"
#include "controller/handler_steps.hpp"
#include "flows/company.hpp"
#include "model/company.hpp"
#include "model/company_saldo.hpp"
#include "services/upload/upload.hpp"

namespace kb::controller::company {

namespace {

constexpr const char* kFileNotFound = "File not found";

// These routes act on id 0 when the path id is not a number.
int64_t PathIdOrZero(http::Context& c) { return ParseId(c.Param("id")).value_or(0); }

// The caller when it owns the company, else nothing.
const auth::Caller* OwnerOf(http::Context& c, int64_t id) {
  auto caller = auth::CurrentCaller(c);
  return caller.ok() && (*caller.value)->IsOwner(id) ? *caller.value : nullptr;
}

// The company with its balance as the write's transaction reads it, for the answer: nothing is
// read after the commit.
Status ReadCompany(db::Executor& tx, int64_t id, const auth::Scope& scope, model::ResponseCompanySaldo& answer) {
  auto company = model::GetCompanyWithSaldoById(tx, id, scope);
  if (!company.ok()) return Fail(company.error);
  answer = std::move(*company.value);
  return OkStatus();
}

void AnswerCompany(http::Context& c, const model::ResponseCompanySaldo& answer, const char* message) {
  responses::SuccesResponses(c, 200, "Success", message, false, nullptr, answer);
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
  flows::NewCompany company;
  company.company.Comp_Name = in.Comp_Name;
  company.company.Comp_Alamat = in.Comp_Alamat;
  company.company.Comp_Email = in.Comp_Email;
  company.company.Comp_Phone = in.Comp_Phone;
  company.owner_id = (*caller.value)->user_id;
  company.now = utils::NowUtc();

  // The logo is stored before the transaction and removed again unless the rows are (or may
  // be, the commit's outcome unknown) committed.
  auto logo = services::upload::StagedUpload::Stage(c, "comp_image", services::upload::kFolderToko);
  company.logo = logo.Address();
  model::ResponseCompanySaldo answer;
  TxOutcome outcome = InTransaction(
      c,
      [&](db::Tx& tx) -> Status {
        auto created = flows::CreateCompany(tx, company);
        if (!created.ok()) return Fail(created.error);
        return ReadCompany(tx, *created.value, auth::Scope::Company(*created.value), answer);
      },
      [&] { AnswerCompany(c, answer, "Data berhasil ditambahkan"); });
  if (outcome != TxOutcome::Failed) logo.Keep();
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
  const auth::Scope scope = auth::Scope::Of(*owner);
  model::ResponseCompanySaldo answer;
  InTransaction(
      c,
      [&](db::Tx& tx) -> Status {
        auto updated = model::UpdateCompanyByIdTx(tx, in, id, scope);
        if (!updated.ok()) return Fail(updated.error);
        return ReadCompany(tx, id, scope, answer);
      },
      [&] { AnswerCompany(c, answer, "Data berhasil diupdate"); });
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
  model::ResponseCompanySaldo answer;
  TxOutcome outcome = InTransaction(
      c,
      [&](db::Tx& tx) -> Status {
        auto image = model::UpdateCompanyImage(tx, id, address, scope);
        if (!image.ok()) return Fail(image.error);
        return ReadCompany(tx, id, scope, answer);
      },
      [&] { AnswerCompany(c, answer, "Data berhasil diupdate"); });
  if (outcome != TxOutcome::Failed) logo.Keep();
}

}  // namespace kb::controller::company
