// The routes of single service-order lines: the list across orders, add, change (which also sets
// the order's status to 3) and delete. Each write sets the order's total from its lines.
#include <string>

#include "auth/caller.hpp"
#include "controller/crud.hpp"
#include "controller/handler_steps.hpp"
#include "controller/jasa/trx_handlers.hpp"
#include "controller/produk/body.hpp"
#include "flows/trx_jasa.hpp"
#include "model/server.hpp"
#include "model/trx_jasa.hpp"

namespace kb::controller::jasa {

namespace {

// The line body; outlet_id counts only when the body gives a number.
bool ReadLineOrAnswer(http::Context& c, model::InputTrxJasaDetail& in) {
  auto body = produk::ReadBody(c, in, "InputTrxJasaDetail");
  if (!body.ok()) {
    responses::ErrorMessage(c, body.error);
    return false;
  }
  produk::KeepIfGiven(**body.value, "outlet_id", in.Outlet_Id);
  return true;
}

}  // namespace

void GetAllTrxJasaDetail(http::Context& c) {
  crud::ScopedListRows(c, kTrxJasaListQuery, {"trx_jasa_detail"},
                       &model::GetTrxJasaDetailList);
}

void CreateTrxJasaDetail(http::Context& c) {
  model::InputTrxJasaDetail in;
  if (!ReadLineOrAnswer(c, in)) return;
  const auth::Caller* caller = crud::CallerOrAnswer(c);
  if (caller == nullptr) return;
  model::TrxJasaDetailTables line;
  static_cast<model::TrxJasaDetailFieldsOf<std::optional<int64_t>>&>(line) = in;
  line.Created_At = utils::NowUtc();
  crud::WriteRow(
      c, [&](db::Tx& tx) { return flows::AddTrxJasaDetail(tx, auth::Scope::Of(*caller), line); }, {});
}

void UpdateTrxJasaDetail(http::Context& c) {
  model::InputTrxJasaDetail in;
  if (!ReadLineOrAnswer(c, in)) return;
  const std::string code(c.Param("code"));
  auto id = PathId(c, "trx_jasa_id");
  if (!id) return;
  const auth::Caller* caller = crud::CallerOrAnswer(c);
  if (caller == nullptr) return;
  crud::WriteRow(
      c, [&](db::Tx& tx) { return flows::ChangeTrxJasaDetail(tx, auth::Scope::Of(*caller), code, *id, in); }, {});
}

void DeleteTrxJasaDetail(http::Context& c) {
  const std::string code(c.Param("code"));
  auto id = PathId(c, "trx_jasa_id");
  if (!id) return;
  const auth::Caller* caller = crud::CallerOrAnswer(c);
  if (caller == nullptr) return;
  InTransaction(
      c, [&](db::Tx& tx) { return flows::DeleteTrxJasaDetail(tx, auth::Scope::Of(*caller), code, *id); },
      [&] { responses::SuccesResponses(c, 200, "Success", crud::kFetched, false, nullptr, nullptr); });
}

}  // namespace kb::controller::jasa
