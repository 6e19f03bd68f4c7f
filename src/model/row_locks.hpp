#pragma once
// Row locks in the house's fixed order. Every row lock of the server (a locking read) is
// taken here and nowhere else, so that two transactions never wait on each other's rows in opposite
// orders and deadlock. The order, for a transaction that takes several kinds:
//   0. an account's membership row of a company (company_user), which a staff change locks before
//      it writes the account's login row; then the login row of an account (sign-in replaces the
//      account's sessions under it): an account stands above the companies it belongs to, so its
//      rows come before any company's;
//   1. the company row (it serialises the cash drawer: the drawer's newest row is read under it),
//      then that newest drawer row;
//   2. product rows, by ascending id;
//   3. stock rows, by ascending product id;
//   4. debt rows (payables, receivables), by id, then payment rows;
//   5. document rows (sale, purchase and service-order headers and their lines), by code;
//   6. the list counts' rows (row_counts, one per table and company), which the triggers of the
//      counted tables take on insert and delete, and on a change of a row's company: a
//      transaction's inserts and such changes come after its locks, so these are always last.
// A transaction that takes several kinds calls the locks below in this order: a payment takes its
// debt and the sale or purchase headers bearing the debt's code in one call (Settlement), debt
// first, writes them, and inserts the payment last (its trigger takes the list-count row); a
// document writes its lines and locked stock rows before its header's counted insert; a payment's
// change takes the payment row, then the
// headers its debt's paid-off mark writes (Documents), then writes the payment. Every lock takes
// the transaction (db::Tx), never the main handle, on which a lock would end with its own statement,
// and holds until that transaction ends. What a lock gives is a Locked<Row> (model/locked.hpp),
// which only RowLocks makes and which carries the transaction: a write of a locked row takes the
// proof and runs on the proof's transaction, with no executor, scope or id of its own (a payment,
// a debt's settlement, a document's paid-off mark and its deletion, the drawer row after the
// newest, a membership, a product's deletion, a service order and the lines added to it, the stock
// rows of a document and of the stock update). A document's line update locks its lines and writes
// them by key on the same transaction.
// A lock sent ahead (the ...Ahead forms: db::Executor::DeferQuery) goes out with the transaction's
// next statement, in the same round trip and in the order the locks were made, and gives its rows,
// on the transaction it was sent on, once that statement has been answered. The lock statements of
// the money path are named "<table>.lock" (db::Named: "stok.lock", "company.lock", "kas_laci.lock",
// ...) in the statement log.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "auth/scope.hpp"
#include "db/database.hpp"
#include "db/record.hpp"
#include "model/locked.hpp"
#include "model/references.hpp"
#include "utils/result.hpp"

namespace kb::model {

// The rows the locks give, defined with their tables (model/company_user.hpp, company_saldo.hpp,
// payments.hpp, produk.hpp, stok.hpp, debts.hpp and trx_jasa.hpp). A file that calls a lock
// includes the tables whose rows it reads, so that a change to one table's header rebuilds the files
// of that table and not every file that takes a lock.
struct CompanyAssignTables;
struct KasLaciTables;
template <class K>
struct PaymentTables;
struct ProdukTables;
struct ServiceOrderRows;
struct StokTables;
struct TrxHutangTables;
struct TrxJasaTables;
struct TrxPiutangTables;

// The locked stock rows of a document's products, by ascending product id.
using StockRows = std::vector<Locked<StokTables>>;

// The stock rows of a document locked ahead (RowLocks::DocumentStockAhead), on its transaction.
class StockLock {
 public:
  // Whether the answer has come.
  bool answered() const;
  // What RowLocks::DocumentStock gives, from the answer: when the lock found fewer rows than
  // products, a statement of its own asks why. kReadFailed while there is no answer.
  Result<StockRows> Take() const;
  // A condition that holds exactly when Take gives every stock row and each product named in
  // `least` (product id, units) holds at least those units: for a statement that goes out with
  // the lock and must do nothing when the document will be refused (model::NextCodeTx).
  db::Condition Holds(std::span<const std::pair<int64_t, int64_t>> least) const;

 private:
  friend class RowLocks;
  StockLock(db::Tx& tx, int64_t comp_id, std::optional<int64_t> outlet, std::vector<int64_t> produk_ids);
  db::Tx* tx_;
  int64_t comp_id_ = 0;
  std::optional<int64_t> outlet_;    // none: not checked
  std::vector<int64_t> produk_ids_;  // ascending, each once
  db::Condition rows_;               // the stock rows of the products (after "FROM stok WHERE")
  db::Pending answer_;               // the lock, when there are products
  std::optional<ReferenceCheck> outlet_check_;  // without products: the outlet alone
  std::string failed_;               // the failure of sending it (a transaction that cannot run it)
};

// The company row and its newest drawer row locked ahead (RowLocks::DrawerAhead), on its
// transaction.
class DrawerLock {
 public:
  bool answered() const;
  // What RowLocks::Drawer gives, from the answers. kReadFailed while there is none.
  Result<Locked<KasLaciTables>> Take() const;
  // A condition that holds when the company's newest live drawer row holds at least `total`.
  db::Condition Covers(double total) const;

 private:
  friend class RowLocks;
  DrawerLock(db::Tx& tx, int64_t comp_id, const auth::Scope& scope);
  db::Tx* tx_;
  int64_t comp_id_ = 0;
  bool in_scope_ = false;
  db::Pending company_, newest_;
  std::string failed_;  // the failure of sending them (a transaction that cannot run them)
};

// The row locks of the other kinds, in the order above.

// A login row: the account's id.
struct LoginRow {
  int64_t Id = 0;
};

// A company row: its id (the lock serialises the company's drawer; nothing else is read under it).
struct CompanyRow {
  int64_t Id = 0;
};

// What a line update of a document locks: the company and the outlet of each line it writes.
struct LinePlace {
  int64_t Comp_Id = 0;
  std::optional<int64_t> Outlet_Id;
};

// A sale or purchase header as the paid-off mark writes it: by its id.
struct DocumentRow {
  int64_t Id = 0;
};

// The sale and purchase headers bearing a debt's code that its paid-off mark may write, locked:
// nothing for one not asked for, or missing.
struct DocumentRows {
  std::optional<Locked<DocumentRow>> sale;
  std::optional<Locked<DocumentRow>> purchase;
};

// What a payment locks (RowLocks::Settlement): its debt, and the headers bearing the debt's code
// in the debt's company (the sale when the code holds kSaleCodeMark, the purchase when it holds
// kPurchaseCodeMark).
template <class Debt>
struct SettlementRows {
  Locked<Debt> debt;
  DocumentRows documents;
  bool references_found = true;  // the references given name rows of their company
};

class RowLocks {
 public:
  // --- Stock -------------------------------------------------------------------------------------

  // The stock rows of the products (any order, repeats allowed) of company comp_id, locked in
  // ascending product id, after checking in the same statement that every product and the outlet
  // (none or 0: not checked) are that company's. kNotFound when a product or the outlet is not
  // the company's, kListFailed when a product has no stock row, kReadFailed when a read fails.
  static Result<StockRows> DocumentStock(db::Tx& tx, int64_t comp_id, std::optional<int64_t> outlet_id,
                                         std::vector<int64_t> produk_ids);
  // The same lock sent ahead: StockLock::Take gives what DocumentStock gives.
  static StockLock DocumentStockAhead(db::Tx& tx, int64_t comp_id, std::optional<int64_t> outlet_id,
                                      std::vector<int64_t> produk_ids) {
    return StockLock(tx, comp_id, outlet_id, std::move(produk_ids));
  }

  // The stock row of the product, within the scope (its product's company), locked; nothing when
  // there is none. Throws db::Error.
  static std::optional<Locked<StokTables>> Stock(db::Tx& tx, int64_t produk_id, const auth::Scope& scope);

  // --- 0. Login rows -----------------------------------------------------------------------------

  // The account's login row; nothing when there is none. Throws db::Error.
  static std::optional<Locked<LoginRow>> Login(db::Tx& tx, int64_t login_id);

  // --- 0. Membership rows -----------------------------------------------------------------------
  // The account's live membership of the company (the first, by id); nothing when there is none.
  // Callers check the membership's place in their scope before. Throws db::Error.
  static std::optional<Locked<CompanyAssignTables>> Membership(db::Tx& tx, int64_t user_id, int64_t comp_id);

  // --- 1. Company and drawer rows ----------------------------------------------------------------

  // The company row (live or not) within the scope; nothing when there is none or it is outside
  // the scope. Throws db::Error.
  static std::optional<Locked<CompanyRow>> Company(db::Tx& tx, int64_t comp_id, const auth::Scope& scope);

  // The company row, then the company's newest live drawer row (greatest created_at, then id).
  // kNotFound for a company outside the scope, without a row or without drawer rows; kReadFailed.
  static Result<Locked<KasLaciTables>> Drawer(db::Tx& tx, int64_t comp_id, const auth::Scope& scope);
  // The same two locks sent ahead, in one round trip with the statement that follows them (the
  // newest drawer row is asked for also when the company row is missing; Take then refuses as
  // Drawer does).
  static DrawerLock DrawerAhead(db::Tx& tx, int64_t comp_id, const auth::Scope& scope) {
    return DrawerLock(tx, comp_id, scope);
  }

  // --- 2. Product rows ---------------------------------------------------------------------------

  // The product within the scope. kNotFound, kReadFailed.
  static Result<Locked<ProdukTables>> Product(db::Tx& tx, int64_t id, const auth::Scope& scope);

  // --- 4. Debt and payment rows (a debt with the documents bearing its code) --------------------

  // The payment with that id within the scope. kNotFound, kReadFailed.
  template <class K>
  static Result<Locked<PaymentTables<K>>> Payment(db::Tx& tx, int64_t id, const auth::Scope& scope);

  // The debt (Debt: TrxHutangTables or TrxPiutangTables) with that id within the scope, then the
  // first sale (lowest id) of the debt's company bearing the debt's code when the code holds
  // kSaleCodeMark, then likewise the purchase when it holds kPurchaseCodeMark, each locked. On
  // PostgreSQL one statement takes them, in that order; on MySQL one statement each, one after the
  // other. The references (none: not checked) are checked to be rows of company comp_id in the
  // debt's statement, without a lock, and their verdict given (references_found), so that the
  // caller refuses in its own order. kNotFound when there is no such debt, kReadFailed.
  template <class Debt>
  static Result<SettlementRows<Debt>> Settlement(db::Tx& tx, int64_t id, const auth::Scope& scope, int64_t comp_id,
                                                 std::span<const Reference> refs);

  // --- 5. Document rows --------------------------------------------------------------------------

  // The first header (lowest id) of a sale or purchase kind K (model/documents.hpp) bearing the
  // code within the scope; nothing when none. Throws db::Error.
  template <class K>
  static std::optional<Locked<typename K::Header>> DocumentHeader(db::Tx& tx, std::string_view code,
                                                                  const auth::Scope& scope) {
    const std::string table = K::kHeaderTable;
    std::vector<db::Param> params{std::string(code)};
    std::string sql = "SELECT " + K::HeaderColumns() + " FROM " + table + " WHERE " + table + ".trx_code = ? AND " +
                      scope.Condition(table + ".comp_id", params) + " ORDER BY " + table + ".id LIMIT 1";
    auto rows = db::Named::Sent(K::kStatements.header_lock, [&] { return Locking(tx, std::move(sql), params); });
    if (rows.empty()) return std::nullopt;
    typename K::Header row{};
    db::ReadRecord(rows.row(0), row);
    return Locked<typename K::Header>(tx, std::move(row));
  }

  // The lines of a kind K under the code naming the product within the scope, each as its company
  // and outlet. Throws db::Error.
  template <class K>
  static std::vector<Locked<LinePlace>> DocumentLines(db::Tx& tx, std::string_view code, int64_t produk_id,
                                                      const auth::Scope& scope) {
    std::vector<db::Param> params{std::string(code), produk_id};
    std::string sql = std::string("SELECT comp_id, outlet_id FROM ") + K::kLineTable + " WHERE " + K::kLineCode +
                      " = ? AND produk_id = ? AND " + scope.Condition("comp_id", params);
    auto rows = db::Named::Sent(K::kStatements.line_lock, [&] { return Locking(tx, std::move(sql), params); });
    std::vector<Locked<LinePlace>> out;
    out.reserve(rows.rows());
    for (size_t i = 0; i < rows.rows(); ++i) {
      const db::Row row = rows.row(i);
      out.push_back(Locked<LinePlace>(
          tx, LinePlace{row.Int(0), row.IsNull(1) ? std::nullopt : std::optional<int64_t>(row.Int(1))}));
    }
    return out;
  }

  // The first sale (lowest id) bearing the code in company comp_id when `sale`, then likewise the
  // purchase when `purchase`, each locked. The caller has checked the company within its scope.
  // Throws db::Error.
  static DocumentRows Documents(db::Tx& tx, std::string_view code, int64_t comp_id, bool sale, bool purchase);

  // The service order bearing the code within the scope. kNotFound, kReadFailed.
  static Result<Locked<TrxJasaTables>> ServiceOrder(db::Tx& tx, std::string_view code, const auth::Scope& scope);

  // The service order bearing the code and, when moved_to names another code, that order too,
  // locked in code order so that two moves in opposite directions never deadlock. The first lock
  // that fails gives its failure (kNotFound, kReadFailed).
  static Result<ServiceOrderRows> ServiceOrders(db::Tx& tx, std::string_view code, std::string_view moved_to,
                                                const auth::Scope& scope);

 private:
  friend class StockLock;
  friend class DrawerLock;
  // Runs the select (no locking clause of its own) as a locking read.
  static db::ResultSet Locking(db::Tx& tx, std::string sql, std::span<const db::Param> params);
  // What the stock lock of DocumentStock found (`rows`), as it answers it.
  static Result<StockRows> StockFrom(db::Tx& tx, const db::ResultSet& rows, int64_t comp_id,
                                     std::optional<int64_t> outlet, std::span<const int64_t> produk_ids);
  // What the two locks of Drawer found, as it answers them.
  static Result<Locked<KasLaciTables>> DrawerFrom(db::Tx& tx, const db::ResultSet& company,
                                                  const db::ResultSet& newest);
};

}  // namespace kb::model
