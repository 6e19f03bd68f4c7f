// Outlets of the caller's companies.
#include "controller/crud.hpp"
#include "controller/outlet/handlers.hpp"
#include "model/outlet.hpp"

namespace kb::controller::outlet {
namespace {
constexpr crud::Success kAnswer{crud::kFetched, false};
}  // namespace

void GetAllOutlet(http::Context& c) {
  crud::ScopedListRows(c, kGetAllOutletQuery, {"outlet"}, &model::GetOutletList);
}

void GetOutletById(http::Context& c) {
  crud::ScopedById<crud::Answer::Row>(c, &model::GetOutletById, kAnswer);
}

void CreateOutlet(http::Context& c) {
  model::OutletTables body;
  if (!BindOrAnswer(c, body, "OutletTables")) return;
  const auth::Caller* caller = crud::CallerOrAnswer(c);
  // The body's company must pass for this caller before a transaction opens.
  if (caller == nullptr || !crud::CompanyOrAnswer(c, *caller, body.Comp_Id)) return;
  // A fresh record takes just four fields from the body; whatever else was bound is dropped, and
  // the creation time comes from the server.
  model::OutletTables outlet;
  outlet.Comp_Id = body.Comp_Id;
  outlet.Outlet_Name = body.Outlet_Name;
  outlet.Outlet_Alamat = body.Outlet_Alamat;
  outlet.Outlet_Phone = body.Outlet_Phone;
  outlet.Created_At = utils::NowUtc();
  crud::WriteRow(c, [&](db::Tx& tx) { return model::CreateOutletTx(tx, outlet, auth::Scope::Of(*caller)); }, kAnswer);
}

void UpdateOutletById(http::Context& c) {
  model::InputOutlet input;
  auto id = crud::IdAndBody(c, crud::Order::BodyFirst, input, "InputOutlet");
  if (!id) return;
  const auth::Caller* caller = crud::CallerOrAnswer(c);
  if (caller == nullptr) return;
  // The company is checked only when the body gives one: 7 must pass CompanyOrAnswer, while 0 goes
  // straight on. The update receives the caller's scope in both cases.
  if (input.Comp_Id != 0 && !crud::CompanyOrAnswer(c, *caller, input.Comp_Id)) return;
  crud::WriteRow(c, [&](db::Tx& tx) { return model::UpdateOutletByIdTx(tx, input, *id, auth::Scope::Of(*caller)); }, kAnswer);
}

void DeleteOutletById(http::Context& c) {
  // Shares ScopedById with the single read, but answers that it is done instead of a row.
  crud::ScopedById<crud::Answer::Done>(c, &model::DeleteOutletById, kAnswer);
}

}  // namespace kb::controller::outlet
