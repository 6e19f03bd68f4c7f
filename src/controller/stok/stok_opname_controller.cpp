// The stock count routes. Recording or correcting a count also sets the counted product's stock
// (flows/stok_opname.hpp). Counts are company-scoped.
#include "auth/caller.hpp"
#include "controller/crud.hpp"
#include "controller/produk/body.hpp"
#include "controller/stok/handlers.hpp"
#include "controller/handler_steps.hpp"
#include "flows/stok_opname.hpp"
#include "model/server.hpp"
#include "model/stok_opname.hpp"

namespace kb::controller::stok {

void GetAllStokOpname(http::Context& c) {
  crud::ScopedListRows(c, kGetAllStokOpnameQuery, {"stok_opname"}, &model::GetStokOpnameList);
}

void GetStokOpnameById(http::Context& c) {
  crud::ScopedById<crud::Answer::Row>(c, &model::GetStokOpnameById, {crud::kFetched, true});
}

void CreateStokOpname(http::Context& c) {
  model::StokOpnameTables in;
  auto bound = produk::ReadBody(c, in, "StokOpnameTables");
  // Creation returns the reader's own error text, whereas the update replaces it with
  // kInvalidFormat.
  if (!bound.ok()) return responses::ErrorMessage(c, bound.error);
  // The value may be dereferenced only after the ok check above. The parsed body is needed beside
  // the bound struct because KeepIfGiven takes both the body's key and the field.
  const http::Body& body = **bound.value;
  produk::KeepIfGiven(body, "outlet_id", in.Outlet_Id);
  produk::KeepIfGiven(body, "date", in.Date);
  const auth::Caller* caller = crud::CallerOrAnswer(c);
  // Creation checks the company whatever its value, even 0; the update lets 0 through.
  if (caller == nullptr || !crud::CompanyOrAnswer(c, *caller, in.Comp_Id)) return;

  // A fresh row takes over only the listed fields, so anything else bound from the body is
  // dropped.
  model::StokOpnameTables row;
  row.Outlet_Id = in.Outlet_Id;
  row.Comp_Id = in.Comp_Id;
  row.Prd_Id = in.Prd_Id;
  row.Jumlah_Tercatat = in.Jumlah_Tercatat;
  row.Jumlah_Dihitung = in.Jumlah_Dihitung;
  row.Selisih = in.Selisih;
  row.Date = in.Date;
  row.Keterangan = in.Keterangan;
  // Author and time come from the signed-in caller and the server clock, never from the body.
  row.Created_By = caller->user_id;
  row.Created_At = utils::NowUtc();
  // The count and the product's stock are both handled in the flow, which gets a single
  // transaction for the two.
  crud::WriteRow(
      c,
      [&](db::Tx& tx) { return flows::RecordStokOpname(tx, auth::Scope::Of(*caller), row); },
      {crud::kFetched, true});
}

void UpdateStokOpnameById(http::Context& c) {
  auto id = PathId(c);
  if (!id) return;
  model::InputStokOpname in;
  auto bound = produk::ReadBody(c, in, "InputStokOpname");
  if (!bound.ok()) return responses::ErrorMessage(c, kInvalidFormat);
  const http::Body& body = **bound.value;
  // The keys listed here differ from creation's: the two quantities and selisih are included as
  // well. A key must match the field beside it, as nothing in the call ties them together.
  produk::KeepIfGiven(body, "outlet_id", in.Outlet_Id);
  produk::KeepIfGiven(body, "jumlah_tercatat", in.Jumlah_Tercatat);
  produk::KeepIfGiven(body, "jumlah_dihitung", in.Jumlah_Dihitung);
  produk::KeepIfGiven(body, "selisih", in.Selisih);
  produk::KeepIfGiven(body, "date", in.Date);
  const auth::Caller* caller = crud::CallerOrAnswer(c);
  if (caller == nullptr) return;
  // A Comp_Id of 0 skips this check. The count being corrected is still looked up with the
  // caller's Scope, passed to the flow below.
  if (in.Comp_Id != 0 && !crud::CompanyOrAnswer(c, *caller, in.Comp_Id)) return;
  crud::WriteRow(
      c,
      [&](db::Tx& tx) { return flows::CorrectStokOpname(tx, auth::Scope::Of(*caller), *id, in); },
      {crud::kFetched, true});
}

void DeleteStokOpnameById(http::Context& c) {
  crud::ScopedById<crud::Answer::Done>(c, &model::DeleteStokOpnameById, {crud::kDeleted, true});
}

}  // namespace kb::controller::stok
