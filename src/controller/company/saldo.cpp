// Companies with their cash-drawer balance: the list, one company, and the cash top-up. Only the
// caller's companies are seen; a top-up needs a membership of the company.
#include "auth/caller.hpp"
#include "controller/company/handlers.hpp"
#include "controller/list_answer.hpp"
#include "controller/handler_steps.hpp"
#include "flows/drawer.hpp"
#include "model/company_saldo.hpp"
#include "utils/criteria.hpp"
#include "utils/pagination.hpp"

namespace kb::controller::company {

namespace {

std::string BuildSearchCriteriaList(const http::Context& c) {
  return utils::BuildSearchCriteria(c, kGetAllCompaniesWithSaldoQuery);
}

}  // namespace

void GetAllCompaniesWithSaldo(http::Context& c) {
  utils::Pagination pagination = utils::GeneratePaginationFromRequest(c);
  std::string criteria = BuildSearchCriteriaList(c);
  auto caller = auth::CurrentCaller(c);
  if (!caller.ok()) {
    responses::ErrorMessage(c, model::kListFailed);
    return;
  }
  auto page = model::GetCompanyWithSaldoList(model::Model.Main(), pagination, criteria, auth::Scope::Of(**caller.value));
  AnswerList(c, page, pagination, "toko", ListFailureForm::Null);
}

void GetCompanyWithSaldoById(http::Context& c) {
  auto id = PathId(c);
  if (!id) return;
  auto caller = auth::CurrentCaller(c);
  if (!caller.ok() || !(*caller.value)->IsMember(*id)) {
    responses::ErrorMessage(c, model::kNotFound);
    return;
  }
  auto company = model::GetCompanyWithSaldoById(model::Model.Main(), *id, auth::Scope::Of(**caller.value));
  if (!company.ok()) {
    responses::ErrorMessage(c, company.error);
    return;
  }
  responses::SuccesResponses(c, 200, "Success", "Data berhasil diambil", false, nullptr, *company.value);
}

void UpdateCompanyWithSaldoById(http::Context& c) {
  // This route acts on id 0 when the path id is not a number.
  const int64_t id = ParseId(c.Param("id")).value_or(0);
  model::InputUpdateCompanyWithSaldo in;
  if (!BindOrAnswer(c, in, "InputUpdateCompanyWithSaldo")) return;
  auto caller = auth::CurrentCaller(c);
  if (!caller.ok()) {
    responses::ErrorMessage(c, auth::kNotAuthorized);
    return;
  }
  // The top-up's first refusal (flows/drawer.hpp): a company not among the caller's live ones.
  if (!(*caller.value)->IsMember(id)) {
    responses::ErrorMessage(c, flows::kDrawerRefusals[flows::DrawerStep::kNoCompany].Text());
    return;
  }
  const auth::Scope scope = auth::Scope::Of(**caller.value);
  auto current = model::GetCompanyWithSaldoById(model::Model.Main(), id, scope);
  if (!current.ok()) {
    responses::ErrorMessage(c, flows::kDrawerRefusals.AnswerText(current.error, {flows::DrawerStep::kNoCompany}));
    return;
  }
  // The figures are completed from the newest row under the company's lock, not from the read above.
  model::KasLaciTables movement;
  movement.Comp_Id = id;
  movement.User_Id = (*caller.value)->user_id;
  movement.Total_Penerimaan = in.Saldo;
  movement.Total_Pengeluaran = 0;
  movement.Keterangan = in.Keterangan;
  movement.Tgl = utils::NowUtc();
  // The answer is the company as the transaction reads it after the top-up, under the company's
  // lock: the new row is its newest.
  model::ResponseCompanySaldo answer;
  InTransaction(
      c,
      [&](db::Tx& tx) -> Status {
        auto done = flows::TopUpDrawer(tx, movement, id, scope);
        if (!done.ok()) return Fail(done.error);
        auto company = model::GetCompanyWithSaldoById(tx, id, scope);
        if (!company.ok()) return Fail(company.error);
        answer = std::move(*company.value);
        return OkStatus();
      },
      [&] { responses::SuccesResponses(c, 200, "Success", "Data berhasil diupdate", false, nullptr, answer); });
}

}  // namespace kb::controller::company
