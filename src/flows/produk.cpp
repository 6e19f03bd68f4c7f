#include "flows/produk.hpp"

#include "model/row_locks.hpp"

namespace kb::flows {

Result<CreatedProduk> CreateProduk(db::Executor& tx, const auth::Scope& scope, const NewProduk& in) {
  // The stock's figures are refused before the product row is written.
  Status figures = model::CheckStokFigures(in.stok.Jml, in.stok.Hpp);
  if (!figures.ok()) return Fail<CreatedProduk>(figures.error);
  CreatedProduk out;
  auto created = model::CreateProdukTx(tx, in.produk, scope);
  if (!created.ok()) return Fail<CreatedProduk>(created.error);
  out.produk = std::move(*created.value);
  if (!in.image.ok()) return Fail<CreatedProduk>(in.image.error);

  // The stock row and the picture belong to the product just created, of its company.
  const auth::Scope created_here = auth::Scope::Company(out.produk.Comp_Id);
  model::StokTables stok = in.stok;
  stok.Produk_Id = out.produk.Id;
  auto stock = model::CreateStokTx(tx, stok, created_here);
  if (!stock.ok()) return Fail<CreatedProduk>(stock.error);
  out.stok = std::move(*stock.value);

  const std::string& image = *in.image.value;
  if (!image.empty()) {
    auto pictured = model::UpdateProdukImage(tx, out.produk.Id, image, created_here);
    if (!pictured.ok()) return Fail<CreatedProduk>(pictured.error);
    out.produk.Image = image;
  }
  return Ok(std::move(out));
}

Result<model::ProdukTables> UpdateProduk(db::Tx& tx, const auth::Scope& scope, int64_t id,
                                         const model::InputProduk& produk, const model::InputStok& stock) {
  Status figures = model::CheckStokFigures(stock.Jml, stock.Hpp);
  if (!figures.ok()) return Fail<model::ProdukTables>(figures.error);
  auto updated = model::UpdateProdukByIdTx(tx, produk, id, scope);
  if (!updated.ok()) return updated;
  // The stock row of the product, of its company as the update left it.
  auto stocked = model::UpdateStokByProdukIdTx(tx, stock, id, auth::Scope::Company(updated.value->Comp_Id));
  if (!stocked.ok()) return Fail<model::ProdukTables>(stocked.error);
  return updated;
}

Status DeleteProduk(db::Tx& tx, const auth::Scope& scope, int64_t id) {
  // The product's lock keeps new stock counts (whose key checks wait for it) out until the end.
  auto product = model::RowLocks::Product(tx, id, scope);
  if (!product.ok()) return Fail(product.error);
  auto removed = model::DeleteProdukTx(*product.value);
  return removed.ok() ? OkStatus() : Fail(removed.error);
}

}  // namespace kb::flows
