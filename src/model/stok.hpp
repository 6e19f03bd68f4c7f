#pragma once
// Stock rows (table "stok"): the quantity on hand and the average unit cost of a product, exactly
// one row per product (produk_id is unique). A stock row belongs to its product's company.
//
// A change of a stock row's quantity or cost is written inside the writer's transaction on the row
// as locked (model/row_locks.hpp), so that concurrent requests never lose each other's change: a
// sale or purchase locks all its stock rows in one statement up front, works out every line from
// them in order (a later line from what the earlier ones left) and writes them in one statement
// (SetStocksTx); the stock routes, a product update and a stock count lock the one row they change
// (UpdateStokByProdukIdTx). A stock row's insert takes no lock, nor does the stock route's delete
// (a read, then the delete by id); a product's deletion deletes its stock row under the product's
// lock.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "auth/scope.hpp"
#include "db/database.hpp"
#include "model/locked.hpp"
#include "model/produk.hpp"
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

// A stock row's new quantity and average cost, written on the row as locked: the write holds the
// row's lock (RowLocks::DocumentStock), and with it the transaction it writes on.
struct StockWrite {
  Locked<StokTables> row;
  int64_t jml = 0;
  double hpp = 0;
};

// Writes every stock row's quantity and average cost exactly as given (0 included: a sale may take
// the last unit, a purchase may set a cost of 0) in one statement on the transaction that locked
// the rows; each row appears once. The write is deferred (db::Executor::Defer: it goes out with the
// transaction's next statement or its COMMIT). kListFailed when the write fails, a cost is not a
// finite number or the rows were locked by more than one transaction.
Status SetStocksTx(std::span<const StockWrite> writes);

// ---- The other operations of the table ----------------------------------------------------

// The figures the stock routes, products and stock counts may write: a quantity (when given) of 0
// or more, else kJumlahInvalid; an average cost of 0 or more, else kNominalInvalid. The writers
// below check them before anything else; flows that write other rows first check them up front.
Status CheckStokFigures(std::optional<int64_t> jml, double hpp);

// Inserts jml, produk_id and hpp as given, once CheckStokFigures passes. Refused with kInsertFailed
// when the product is outside the scope (or does not exist), already has a stock row, or the
// database refuses the row.
Result<StokTables> CreateStokTx(db::Executor& tx, const StokTables& row, const auth::Scope& scope);

// Checks the input's figures (CheckStokFigures), locks and reads the product's stock row on the
// transaction (kNotFound when the product is outside the scope or has no stock row, kReadFailed),
// then writes the input (see InputStok) through that lock (kListFailed when the write fails). An
// input with nothing to write succeeds and writes nothing. Gives the row as read before the write.
Result<StokTables> UpdateStokByProdukIdTx(db::Tx& tx, const InputStok& input, int64_t produk_id,
                                          const auth::Scope& scope);

// Reads the product's stock row (kNotFound, kReadFailed), then deletes it (kListFailed). Gives the
// deleted row.
Result<StokTables> DeleteStokByProdukId(db::Executor& ex, int64_t produk_id, const auth::Scope& scope);

}  // namespace kb::model
