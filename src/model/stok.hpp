#pragma once
// Stock rows (table "stok"): the quantity on hand and the average unit cost of a product, exactly
// one row per product (produk_id is unique). A stock row belongs to its product's company.
//
// Every change of a stock row is read and written inside the writer's transaction under the row's
// lock (SELECT ... FOR UPDATE), so a later line of the same request starts from what the earlier
// lines left, and concurrent requests never lose each other's change.
//
// Lock order, the same in every writer so that concurrent writers never deadlock: the company row
// first (purchases paid from the cash drawer), then product rows, then stock rows, each kind by
// ascending product id. A transaction that changes several products locks all their stock rows up
// front with LockStokRowsTx (which sorts the ids), then reads and writes line by line.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "auth/scope.hpp"
#include "db/database.hpp"
#include "model/list.hpp"
#include "model/produk.hpp"
#include "utils/pagination.hpp"
#include "utils/result.hpp"

namespace kb::model {

inline constexpr const char* StokTable = "stok";

struct StokTables {
  int64_t Id = 0;
  int64_t Jml = 0;        // quantity on hand
  int64_t Produk_Id = 0;  // the product
  double Hpp = 0;         // average cost of one unit

  static const char* TableName() { return StokTable; }

  template <class Self, class V>
  static void Fields(Self& s, V&& v) {
    v("id", s.Id);
    v("jml", s.Jml);
    v("produk_id", s.Produk_Id);
    v("hpp", s.Hpp);
  }
};

// The change input of the stock routes, product updates and stock counts. Jml is written whenever
// it is given, 0 included; Hpp only when it is not 0 (0 keeps the stored cost). Produk_Id is read
// from bodies but never written: a stock row never moves to another product.
struct InputStok {
  std::optional<int64_t> Jml;
  int64_t Produk_Id = 0;
  double Hpp = 0;

  template <class Self, class V>
  static void Fields(Self& s, V&& v) {
    v("jml", s.Jml);
    v("produk_id", s.Produk_Id);
    v("hpp", s.Hpp);
  }
};

// ---- The stock operations of sales and purchases -------------------------------------------

// Locks the stock rows of the given products for the rest of the caller's transaction, in
// ascending product id (duplicates ignored). Call it before the first line when a transaction
// changes several products. Products outside the scope, or without a stock row, fail with
// kListFailed ("Data gagal diambil") and the caller rolls back.
Status LockStokRowsTx(db::Executor& tx, std::vector<int64_t> produk_ids, const auth::Scope& scope);

// The product's stock row inside the caller's transaction, locked until it ends (SELECT ... FOR
// UPDATE): the quantity and cost as the earlier steps of this transaction and every committed
// transaction left them. kListFailed when the product is outside the scope, has no stock row, or
// the read fails.
Result<StokTables> GetStokByProdukIdForUpdateTx(db::Executor& tx, int64_t produk_id, const auth::Scope& scope);

// Writes the quantity and the average cost of the product's stock row on the caller's transaction,
// exactly as given (0 included: a sale may take the last unit, a purchase may set a cost of 0).
// Read the row with GetStokByProdukIdForUpdateTx first in the same transaction. kListFailed when
// the write fails, finds no row, or the cost is not a finite number.
Status SetStokTx(db::Executor& tx, int64_t produk_id, int64_t jml, double hpp);

// ---- The other operations of the table ----------------------------------------------------

// The figures the stock routes, products and stock counts may write: a quantity (when given) of 0
// or more, else kJumlahInvalid; an average cost of 0 or more, else kNominalInvalid. The writers
// below check them before anything else; flows that write other rows first check them up front.
Status CheckStokFigures(std::optional<int64_t> jml, double hpp);

// Inserts jml, produk_id and hpp as given, once CheckStokFigures passes. Refused with kInsertFailed
// when the product is outside the scope (or does not exist), already has a stock row, or the
// database refuses the row.
Result<StokTables> CreateStokTx(db::Executor& tx, const StokTables& row, const auth::Scope& scope);

// The product's stock row, read on the given handle without a lock. kListFailed on every failure,
// no row included.
Result<StokTables> GetStokByProdukId(db::Executor& ex, int64_t produk_id, const auth::Scope& scope);

// The stock row with that id. kListFailed on every failure.
Result<StokTables> GetStokById(db::Executor& ex, int64_t id, const auth::Scope& scope);

// Checks the input's figures (CheckStokFigures), locks and reads the product's stock row (kNotFound
// when the product is outside the scope or has no stock row, kReadFailed), then writes the input
// (see InputStok) on the caller's transaction (kListFailed when the write fails). An input with
// nothing to write succeeds and writes nothing. Gives the row as read before the write.
Result<StokTables> UpdateStokByProdukIdTx(db::Executor& tx, const InputStok& input, int64_t produk_id,
                                          const auth::Scope& scope);

// The same operation (the stock counts' name for it).
inline Result<StokTables> UpdateStokByIdProdukTx(db::Executor& tx, const InputStok& input, int64_t produk_id,
                                                 const auth::Scope& scope) {
  return UpdateStokByProdukIdTx(tx, input, produk_id, scope);
}

// As UpdateStokByProdukIdTx, addressing the stock row by its own id.
Result<StokTables> UpdateStokByIdTx(db::Executor& tx, const InputStok& input, int64_t id,
                                    const auth::Scope& scope);

// Reads the product's stock row (kNotFound, kReadFailed), then deletes it (kListFailed). Gives the
// deleted row.
Result<StokTables> DeleteStokByProdukId(db::Executor& ex, int64_t produk_id, const auth::Scope& scope);

// As DeleteStokByProdukId, addressing the stock row by its own id.
Result<StokTables> DeleteStokById(db::Executor& ex, int64_t id, const auth::Scope& scope);

// The stock rows of the products within the scope. Criteria parts, each taken by the first key
// it contains: "produk_id" (equals; text that is no integer fails), "order" (column), "sort"
// (direction); an order applies only with both, to the columns id, jml, produk_id and hpp, and asc
// or desc in any letter case; otherwise by id. The total counts the same rows. kListFailed.
Result<ListPage<StokTables>> GetStokList(db::Executor& ex, const utils::Pagination& pagination,
                                         std::string_view criteria, const auth::Scope& scope);

}  // namespace kb::model
