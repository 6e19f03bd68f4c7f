#include "flows/stok_opname.hpp"

#include "model/stok.hpp"

namespace kb::flows {

namespace {

// Sets the product's quantity to the counted one. The stock write takes the stock row's lock, the
// only row these flows lock. The product must be one of the count's company.
Status SetCountedStock(db::Tx& tx, int64_t prd_id, int64_t comp_id, int64_t counted) {
  model::InputStok stock;
  stock.Jml = counted;
  auto set = model::UpdateStokByProdukIdTx(tx, stock, prd_id, auth::Scope::Company(comp_id));
  return set.ok() ? OkStatus() : Fail(set.error);
}

}  // namespace

Result<model::StokOpnameResponse> RecordStokOpname(db::Tx& tx, const auth::Scope& scope,
                                                   const model::StokOpnameTables& count) {
  auto created = model::CreateStokOpnameTx(tx, count, scope);
  if (!created.ok()) return created;
  Status set = SetCountedStock(tx, count.Prd_Id, count.Comp_Id, count.Jumlah_Dihitung);
  if (!set.ok()) return Fail<model::StokOpnameResponse>(set.error);
  return created;
}

Result<model::StokOpnameResponse> CorrectStokOpname(db::Tx& tx, const auth::Scope& scope, int64_t id,
                                                    const model::InputStokOpname& change) {
  auto updated = model::UpdateStokOpnameByIdTx(tx, change, id, scope);
  if (!updated.ok() || !change.Jumlah_Dihitung) return updated;
  Status set = SetCountedStock(tx, updated.value->Prd_Id, updated.value->Comp_Id, *change.Jumlah_Dihitung);
  if (!set.ok()) return Fail<model::StokOpnameResponse>(set.error);
  return updated;
}

}  // namespace kb::flows
