// What the lock proof (model/locked.hpp) allows, and what it must keep from compiling. The build's
// tests run the compiler on this file (see tests/compile/expect.cmake): as it is, it compiles; with
// any one misuse switched on (-DKB_MISUSE_<name>), it must fail, at the line marked with that name.
// The file is only checked, never linked.
#include <utility>
#include <vector>

#include "auth/scope.hpp"
#include "db/database.hpp"
#include "flows/produk.hpp"
#include "model/company_saldo.hpp"
#include "model/locked.hpp"
#include "model/row_locks.hpp"
#include "model/stok.hpp"
#include "utils/result.hpp"

namespace m = kb::model;

// The proof's path: the locks on the transaction, the writes through what they gave.
kb::Status Allowed(kb::db::Tx& tx, const kb::auth::Scope& scope, m::KasLaciTables row) {
  auto newest = m::RowLocks::Drawer(tx, 1, scope);
  if (!newest.ok()) return kb::Fail(newest.error);
  m::Locked<m::KasLaciTables> moved = std::move(*newest.value);
  if (kb::Status st = m::AppendDrawerRowTx(moved, row); !st.ok()) return st;

  const m::DrawerLock ahead = m::RowLocks::DrawerAhead(tx, 1, scope);
  auto taken = ahead.Take();
  if (!taken.ok()) return kb::Fail(taken.error);

  auto stock = m::RowLocks::DocumentStock(tx, 1, std::nullopt, {10, 11});
  if (!stock.ok()) return kb::Fail(stock.error);
  std::vector<m::StockWrite> writes;
  for (auto& locked : *stock.value) writes.push_back({std::move(locked), 0, 0});
  if (kb::Status st = m::SetStocksTx(writes); !st.ok()) return st;
  return kb::flows::DeleteProduk(tx, scope, 10);
}

// The misuses, each behind its switch: a lock or a write on the main handle (where a lock would end
// with its own statement), a lock on an executor that may be the main handle, and a proof that no
// lock made, that is copied, or that a stock write keeps only a pointer to.
[[maybe_unused]] void Misused(kb::db::Database& main, kb::db::Tx& tx, const kb::auth::Scope& scope,
                              m::KasLaciTables row) {
  [[maybe_unused]] kb::db::Executor& executor = tx;
  auto newest = m::RowLocks::Drawer(tx, 1, scope);
#ifdef KB_MISUSE_lock_on_main_handle
  m::RowLocks::Drawer(main, 1, scope);  // misuse: lock_on_main_handle
#endif
#ifdef KB_MISUSE_lock_ahead_on_main_handle
  m::RowLocks::DocumentStockAhead(main, 1, std::nullopt, {10});  // misuse: lock_ahead_on_main_handle
#endif
#ifdef KB_MISUSE_lock_on_an_executor
  m::RowLocks::Product(executor, 10, scope);  // misuse: lock_on_an_executor
#endif
#ifdef KB_MISUSE_write_on_main_handle
  m::AppendDrawerRowTx(main, *newest.value, row);  // misuse: write_on_main_handle
#endif
#ifdef KB_MISUSE_flow_on_main_handle
  kb::flows::DeleteProduk(main, scope, 10);  // misuse: flow_on_main_handle
#endif
#ifdef KB_MISUSE_proof_made_by_hand
  m::Locked<m::KasLaciTables> forged(tx, row);  // misuse: proof_made_by_hand
#endif
#ifdef KB_MISUSE_proof_copied
  m::Locked<m::KasLaciTables> copy = *newest.value;  // misuse: proof_copied
#endif
#ifdef KB_MISUSE_stock_write_by_pointer
  auto stock = m::RowLocks::DocumentStock(tx, 1, std::nullopt, {10});
  m::StockWrite write{&(*stock.value)[0], 0, 0};  // misuse: stock_write_by_pointer
#endif
}
