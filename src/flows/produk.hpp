#pragma once
// The product writes that touch several tables: a product with its stock row and picture, the
// update of a product with its stock, and the removal of a product with its stock row. Each runs
// on the caller's transaction and fails with the first step's text; the caller rolls back.
#include <cstdint>
#include <string>

#include "auth/scope.hpp"
#include "db/database.hpp"
#include "model/produk.hpp"
#include "model/stok.hpp"
#include "utils/result.hpp"

namespace kb::flows {

struct NewProduk {
  model::ProdukTables produk;  // every column but the id and the picture, checked by the caller
  model::StokTables stok;      // jml and hpp
  // The picture stored before the transaction: its address ("" for none), or the upload's failure,
  // answered once the product is written.
  Result<std::string> image = Ok(std::string());
};

struct CreatedProduk {
  model::ProdukTables produk;
  model::StokTables stok;
};

// Inserts the product (its references must be rows of its company), its stock row, and its
// picture address when there is one. The product's company must be inside the scope.
Result<CreatedProduk> CreateProduk(db::Executor& tx, const auth::Scope& scope, const NewProduk& in);

// Updates the product inside the scope (model::UpdateProdukByIdTx), then its stock row under the
// row's lock (model::UpdateStokByProdukIdTx). Gives the product as updated.
Result<model::ProdukTables> UpdateProduk(db::Tx& tx, const auth::Scope& scope, int64_t id,
                                         const model::InputProduk& produk, const model::InputStok& stock);

// Deletes the product inside the scope with its stock row (model::DeleteProdukTx).
Status DeleteProduk(db::Tx& tx, const auth::Scope& scope, int64_t id);

}  // namespace kb::flows
