// The stock routes: create a product's stock row, change it and delete it. The path id of the
// change and the deletion is a product id; only products of the caller's companies are reached.
#include "auth/caller.hpp"
#include "controller/crud.hpp"
#include "controller/produk/body.hpp"
#include "controller/stok/handlers.hpp"
#include "controller/handler_steps.hpp"
#include "model/server.hpp"
#include "model/stok.hpp"

namespace kb::controller::stok {

void CreateStok(http::Context& c) {
  model::StokTables in;
  if (!BindOrAnswer(c, in, "StokTables")) return;
  const auth::Caller* caller = crud::CallerOrAnswer(c);
  if (caller == nullptr) return;
  model::StokTables row;
  row.Jml = in.Jml;
  row.Produk_Id = in.Produk_Id;
  row.Hpp = in.Hpp;
  crud::WriteRow(
      c, [&](db::Tx& tx) { return model::CreateStokTx(tx, row, auth::Scope::Of(*caller)); }, {crud::kFetched, true});
}

void UpdateStokById(http::Context& c) {
  auto id = PathId(c);
  if (!id) return;
  model::InputStok in;
  auto body = produk::ReadBody(c, in, "InputStok");
  if (!body.ok()) return responses::ErrorMessage(c, kInvalidFormat);
  produk::KeepIfGiven(**body.value, "jml", in.Jml);
  const auth::Caller* caller = crud::CallerOrAnswer(c);
  if (caller == nullptr) return;
  crud::WriteRow(
      c, [&](db::Tx& tx) { return model::UpdateStokByProdukIdTx(tx, in, *id, auth::Scope::Of(*caller)); }, {crud::kFetched, true});
}

void DeleteStokById(http::Context& c) {
  crud::ScopedById<crud::Answer::Done>(c, &model::DeleteStokByProdukId, {crud::kFetched, true});
}

}  // namespace kb::controller::stok
