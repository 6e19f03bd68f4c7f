// Registration: binds the body, hashes the password and stores the optional photo, then runs the
// registration flow (flows/registration.hpp) in one transaction.

#include "auth/password.hpp"
#include "controller/account_answer.hpp"
#include "controller/auths/handlers.hpp"
#include "controller/handler_steps.hpp"
#include "flows/registration.hpp"
#include "model/company_user.hpp"
#include "model/user.hpp"
#include "responses/responses.hpp"
#include "services/upload/upload.hpp"
#include "utils/phone.hpp"

namespace kb::controller::auths {

void Register(http::Context& c) {
  model::RegisterInputUser in;
  if (!BindOrAnswer(c, in, "RegisterInputUser")) return;
  flows::Registration registration;
  registration.email = in.Email;
  registration.name = in.Nama;
  registration.phone = utils::NormalizePhone(in.Hp);
  registration.now = utils::NowUtc();
  if (in.Password.empty()) return responses::ErrorMessage(c, kPasswordRequired);
  auto hash = auth::HashPassword(in.Password);
  if (!hash.ok()) return responses::ErrorMessage(c, hash.error);
  registration.password_hash = std::move(*hash.value);

  // The photo is stored before the transaction and removed again unless the rows are (or may
  // be, the commit's outcome unknown) committed.
  auto photo = services::upload::StagedUpload::Stage(c, "photo", services::upload::kFolderUser);
  registration.photo = photo.Address();

  // The answer is read by the transaction before its commit: nothing is read after it.
  AccountAnswer answer;
  TxOutcome outcome = InTransaction(
      c,
      [&](db::Tx& tx) -> Status {
        auto registered = flows::Register(tx, registration);
        if (!registered.ok()) return Fail(registered.error);
        answer.login = std::move(registered.value->login);
        auto view = model::GetCompanyAssignWithRelations(tx, registered.value->comp_id);
        if (!view.ok()) return Fail(view.error);
        answer.company_user = std::move(*view.value);
        return OkStatus();
      },
      [&] { responses::SuccesResponses(c, 200, "Success", "Data berhasil ditambahkan", false, nullptr, answer); },
      TxOptions{kTransactionFailed});
  if (outcome != TxOutcome::Failed) photo.Keep();
}

}  // namespace kb::controller::auths
