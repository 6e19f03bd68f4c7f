// The stock count routes. Recording or correcting a count sets the counted product's stock
// quantity to the counted one (0 included) in the same transaction. Counts are company-scoped, and
// the counted product must be one of the count's company.
#include "auth/caller.hpp"
#include "controller/crud.hpp"
#include "controller/produk/body.hpp"
#include "controller/stok/handlers.hpp"
#include "controller/handler_steps.hpp"
#include "model/server.hpp"
#include "model/stok.hpp"
#include "model/stok_opname.hpp"

namespace kb::controller::stok {

namespace {

// Sets the product's quantity to the counted one, under the stock row's lock.
Status SetCountedStock(db::Tx& tx, int64_t prd_id, int64_t comp_id, int64_t counted) {
  model::InputStok stock;
  stock.Jml = counted;
  auto set = model::UpdateStokByIdProdukTx(tx, stock, prd_id, auth::Scope::Company(comp_id));
  return set.ok() ? OkStatus() : Fail(set.error);
}

}  // namespace

void GetAllStokOpname(http::Context& c) {
  crud::ScopedListRows(c, {"search", "comp_id", "outlet_id"}, {"stok_opname"}, &model::GetStokOpnameList);
}

void GetStokOpnameById(http::Context& c) {
  crud::ScopedById<crud::Answer::Row>(c, &model::GetStokOpnameById, {crud::kFetched, true});
}

void CreateStokOpname(http::Context& c) {
  model::StokOpnameTables in;
  auto bound = produk::ReadBody(c, in, "StokOpnameTables");
  if (!bound.ok()) return responses::ErrorMessage(c, bound.error);
  const http::Body& body = **bound.value;
  produk::KeepIfGiven(body, "outlet_id", in.Outlet_Id);
  produk::KeepIfGiven(body, "date", in.Date);
  const auth::Caller* caller = crud::CallerOrAnswer(c);
  if (caller == nullptr || !crud::CompanyOrAnswer(c, *caller, in.Comp_Id)) return;

  model::StokOpnameTables row;
  row.Outlet_Id = in.Outlet_Id;
  row.Comp_Id = in.Comp_Id;
  row.Prd_Id = in.Prd_Id;
  row.Jumlah_Tercatat = in.Jumlah_Tercatat;
  row.Jumlah_Dihitung = in.Jumlah_Dihitung;
  row.Selisih = in.Selisih;
  row.Date = in.Date;
  row.Keterangan = in.Keterangan;
  row.Created_By = caller->user_id;
  row.Created_At = utils::NowUtc();
  crud::WriteRow(
      c,
      [&](db::Tx& tx) -> Result<model::StokOpnameResponse> {
        auto created = model::CreateStokOpnameTx(tx, row, auth::Scope::Of(*caller));
        if (!created.ok()) return created;
        Status set = SetCountedStock(tx, row.Prd_Id, row.Comp_Id, row.Jumlah_Dihitung);
        if (!set.ok()) return Fail<model::StokOpnameResponse>(set.error);
        return created;
      },
      {crud::kFetched, true});
}

void UpdateStokOpnameById(http::Context& c) {
  auto id = PathId(c);
  if (!id) return;
  model::InputStokOpname in;
  auto bound = produk::ReadBody(c, in, "InputStokOpname");
  if (!bound.ok()) return responses::ErrorMessage(c, kInvalidFormat);
  const http::Body& body = **bound.value;
  produk::KeepIfGiven(body, "outlet_id", in.Outlet_Id);
  produk::KeepIfGiven(body, "jumlah_tercatat", in.Jumlah_Tercatat);
  produk::KeepIfGiven(body, "jumlah_dihitung", in.Jumlah_Dihitung);
  produk::KeepIfGiven(body, "selisih", in.Selisih);
  produk::KeepIfGiven(body, "date", in.Date);
  const auth::Caller* caller = crud::CallerOrAnswer(c);
  if (caller == nullptr) return;
  if (in.Comp_Id != 0 && !crud::CompanyOrAnswer(c, *caller, in.Comp_Id)) return;
  crud::WriteRow(
      c,
      [&](db::Tx& tx) -> Result<model::StokOpnameResponse> {
        auto updated = model::UpdateStokOpnameByIdTx(tx, in, *id, auth::Scope::Of(*caller));
        if (!updated.ok() || !in.Jumlah_Dihitung) return updated;
        Status set = SetCountedStock(tx, updated.value->Prd_Id, updated.value->Comp_Id, *in.Jumlah_Dihitung);
        if (!set.ok()) return Fail<model::StokOpnameResponse>(set.error);
        return updated;
      },
      {crud::kFetched, true});
}

void DeleteStokOpnameById(http::Context& c) {
  crud::ScopedById<crud::Answer::Done>(c, &model::DeleteStokOpnameById, {crud::kDeleted, true});
}

}  // namespace kb::controller::stok
