/*
 * Takes row locks with SELECT ... FOR UPDATE inside a transaction and hands locked rows back
 * wrapped in Locked, together with that transaction. The RowLocks calls query and read at once;
 * StockLock and DrawerLock defer their statements, offer a condition on the same rows, and read
 * the answer in Take. Both ways meet in StockFrom and DrawerFrom, which judge the rows alike.
 * Stock rows are locked in product order, a company before its newest drawer row, and two service
 * orders in code order, so that transactions needing the same rows queue up instead of
 * deadlocking.
 */
#include "model/row_locks.hpp"

#include <algorithm>
#include <string>

#include "db/record.hpp"
#include "model/company_saldo.hpp"
#include "model/company_user.hpp"
#include "model/debts.hpp"
#include "model/payments.hpp"
#include "model/produk.hpp"
#include "model/references.hpp"
#include "model/server.hpp"
#include "model/stok.hpp"
#include "model/table.hpp"
#include "model/trx_beli.hpp"
#include "model/trx_jasa.hpp"
#include "model/trx_jual.hpp"

namespace kb::model {

namespace {

// StockFrom compares the number of ids with the number of rows found, so repeats must go: [7, 3,
// 7] becomes [3, 7].
void SortUnique(std::vector<int64_t>& ids) {
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
}

constexpr const char* kStokColumns = "SELECT id, jml, produk_id, hpp FROM stok WHERE ";

// The outlet a document names, when it names one (0: none).
std::optional<int64_t> DocumentOutlet(std::optional<int64_t> outlet_id) {
  return outlet_id.value_or(0) != 0 ? outlet_id : std::nullopt;
}

// The stock rows of the products, with the products of the company and the outlet (when given) in
// the same condition. The products are matched in a sub-select, so that only the stock rows are
// locked (a locking read locks the rows of its own FROM, not those of a nested select, on both
// databases).
db::Condition StockRowsOf(int64_t comp_id, std::optional<int64_t> outlet, std::span<const int64_t> produk_ids) {
  // Parameters are added in the order of their question marks. Products 3 and 7, company 5 and
  // outlet 2 give 3, 7, 5, 2, 5.
  db::Condition c;
  std::string in;
  // An empty list would give "IN ()", which is not valid SQL on either database; both callers deal
  // with it beforehand.
  for (int64_t id : produk_ids) {
    in += in.empty() ? "?" : ", ?";
    c.params.emplace_back(id);
  }
  c.params.emplace_back(comp_id);
  c.sql = "produk_id IN (SELECT id FROM produk WHERE id IN (" + in + ") AND comp_id = ?)";
  if (outlet) {
    // For an outlet that is deleted or another company's, EXISTS is false for every row, so no
    // stock row is found.
    c.sql += " AND EXISTS (SELECT 1 FROM outlet WHERE id = ? AND comp_id = ? AND deleted_at IS NULL)";
    c.params.emplace_back(*outlet);
    c.params.emplace_back(comp_id);
  }
  return c;
}

// The order makes documents sharing products 3 and 7 both lock 3 first, so one waits for the other
// instead of each holding a row the other needs.
std::string StockLockStatement(const db::Condition& rows) {
  return std::string(kStokColumns) + rows.sql + " ORDER BY produk_id FOR UPDATE";
}

// A lock on the newest drawer row alone would not hold back a transaction that inserts a newer
// one, so those who take the drawer lock the company row first and queue there.
constexpr const char* kCompanyLock = "SELECT id FROM company WHERE id = ? FOR UPDATE";

// The id breaks the tie between rows created at the same time, so one row is the newest.
// DrawerLock::Covers repeats this filter and order.
const std::string& NewestDrawerLock() {
  static const std::string sql = "SELECT " + db::SelectList<KasLaciTables>() +
                                 " FROM kas_laci WHERE comp_id = ? AND deleted_at IS NULL "
                                 "ORDER BY created_at DESC, id DESC LIMIT 1 FOR UPDATE";
  return sql;
}

}  // namespace

// Turns the answer of a stock lock into Locked rows. `produk_ids` must be the sorted list without
// repeats that the statement was built from, because the check compares sizes alone: three
// products and two rows refuse the whole document.
Result<StockRows> RowLocks::StockFrom(db::Tx& tx, const db::ResultSet& rows, int64_t comp_id,
                                      std::optional<int64_t> outlet, std::span<const int64_t> produk_ids) {
  // Why a lock found fewer rows than products: the references (kNotFound), else a product without
  // a stock row. Only a refused document pays for this second statement.
  if (rows.rows() != produk_ids.size()) {
    std::vector<Reference> refs{{&kOutletRows, outlet}};
    for (int64_t id : produk_ids) refs.push_back({&kProdukRows, id});
    if (Status owned = ReferencesInCompany(tx, comp_id, refs); !owned.ok()) return Fail<StockRows>(owned.error);
    // The outlet and the products have passed as the company's, so what is missing is a stock row.
    return Fail<StockRows>(kListFailed);
  }
  StockRows out;
  try {
    out.reserve(rows.rows());
    for (size_t i = 0; i < rows.rows(); ++i) {
      StokTables row;
      db::ReadRecord(rows.row(i), row);
      out.push_back(Locked<StokTables>(tx, std::move(row)));
    }
  } catch (const db::Error& e) {
    return Fail<StockRows>(kReadFailed, e);
  }
  return Ok(std::move(out));
}

// Locks the stock rows of a document's products in one statement and waits for them. The rows come
// back in product order, not in the order of the document's lines, and a product on two lines
// gives one row.
Result<StockRows> RowLocks::DocumentStock(db::Tx& tx, int64_t comp_id, std::optional<int64_t> outlet_id,
                                          std::vector<int64_t> produk_ids) {
  SortUnique(produk_ids);
  const std::optional<int64_t> outlet = DocumentOutlet(outlet_id);
  // Without products there is no stock statement to carry the outlet's condition, so the outlet is
  // checked by itself.
  if (produk_ids.empty()) {
    if (Status owned = ReferencesInCompany(tx, comp_id, {{&kOutletRows, outlet}}); !owned.ok()) {
      return Fail<StockRows>(owned.error);
    }
    return Ok(StockRows{});
  }
  const db::Condition rows = StockRowsOf(comp_id, outlet, produk_ids);
  db::ResultSet found;
  try {
    const db::Named name("stok.lock");
    found = tx.Query(StockLockStatement(rows), rows.params);
  } catch (const db::Error& e) {
    return Fail<StockRows>(kReadFailed, e);
  }
  return StockFrom(tx, found, comp_id, outlet, produk_ids);
}

// Defers the statement that DocumentStock runs at once; Take reads its rows later. The transaction
// is kept as a pointer, so it must outlive this object. Either the outlet check or the stock
// statement is set up, never both.
StockLock::StockLock(db::Tx& tx, int64_t comp_id, std::optional<int64_t> outlet, std::vector<int64_t> produk_ids)
    : tx_(&tx), comp_id_(comp_id), outlet_(DocumentOutlet(outlet)), produk_ids_(std::move(produk_ids)) {
  SortUnique(produk_ids_);
  if (produk_ids_.empty()) {
    const Reference refs[] = {{&kOutletRows, outlet_}};
    outlet_check_.emplace(tx, comp_id_, refs);
    return;
  }
  // Kept in the object because Holds builds its condition on the same rows.
  rows_ = StockRowsOf(comp_id_, outlet_, produk_ids_);
  try {
    const db::Named name("stok.lock");
    answer_ = tx.DeferQuery(StockLockStatement(rows_), rows_.params, kReadFailed);
  } catch (const db::Error& e) {
    // A constructor has no Result to return, so the text waits here and Take throws it again
    // inside its own try, where it ends as kReadFailed.
    failed_ = e.what();
  }
}

bool StockLock::answered() const { return outlet_check_ ? outlet_check_->answered() : answer_.answered(); }

// Gives what DocumentStock gives for the same arguments: without products an empty list once the
// outlet has passed, otherwise the locked rows or the refusal from StockFrom.
Result<StockRows> StockLock::Take() const {
  if (outlet_check_) {
    if (Status owned = outlet_check_->Take(); !owned.ok()) return Fail<StockRows>(owned.error);
    return Ok(StockRows{});
  }
  try {
    if (!failed_.empty()) throw db::Error(db::ErrorKind::Other, failed_);
    return RowLocks::StockFrom(*tx_, answer_.rows(), comp_id_, outlet_, produk_ids_);
  } catch (const db::Error& e) {
    return Fail<StockRows>(kReadFailed, e);
  }
}

// Lets the database itself judge whether the stock suffices. For products 3 and 7 with 5 units of
// product 3 in `least`, it counts the rows where product 3 has jml >= 5 and product 7 has jml >=
// jml, and asks for 2. Without products only the outlet's condition is left.
db::Condition StockLock::Holds(std::span<const std::pair<int64_t, int64_t>> least) const {
  if (outlet_check_) return outlet_check_->condition();
  // Every product's stock row, each holding at least its units (the others at least nothing). The
  // units take the type of jml, the ELSE branch, on both databases.
  db::Condition c;
  c.sql = "(SELECT count(*) FROM stok WHERE " + rows_.sql;
  c.params = rows_.params;
  if (!least.empty()) {
    // CASE stops at its first match, so a product listed twice in `least` is judged by its first
    // entry; the units of several lines must be summed beforehand.
    c.sql += " AND jml >= CASE produk_id";
    for (const auto& [produk_id, units] : least) {
      c.sql += " WHEN ? THEN ?";
      c.params.emplace_back(produk_id);
      c.params.emplace_back(units);
    }
    c.sql += " ELSE jml END";
  }
  c.sql += ") = ?";
  // A missing stock row and one with too few units both lower the count: with two products and one
  // row that passes, 1 = 2 is false.
  c.params.emplace_back(static_cast<int64_t>(produk_ids_.size()));
  return c;
}

// Defers both drawer locks. For a company outside the scope nothing is deferred, and Take answers
// kNotFound, the same as for a company that does not exist.
DrawerLock::DrawerLock(db::Tx& tx, int64_t comp_id, const auth::Scope& scope)
    : tx_(&tx), comp_id_(comp_id), in_scope_(scope.Allows(comp_id)) {
  if (!in_scope_) return;
  try {
    const db::Param id[] = {comp_id};
    // The company must come before the drawer row, the order in which RowLocks::Drawer locks them;
    // the reverse order could deadlock with it.
    company_ = db::Named::Sent("company.lock", [&] { return tx.DeferQuery(kCompanyLock, id, kReadFailed); });
    newest_ = db::Named::Sent("kas_laci.lock", [&] { return tx.DeferQuery(NewestDrawerLock(), id, kReadFailed); });
  } catch (const db::Error& e) {
    failed_ = e.what();
  }
}

// Asks only about the later of the two statements. Outside the scope there is no answer to wait
// for.
bool DrawerLock::answered() const { return !in_scope_ || newest_.answered(); }

Result<Locked<KasLaciTables>> DrawerLock::Take() const {
  using R = Locked<KasLaciTables>;
  if (!in_scope_) return Fail<R>(kNotFound);
  try {
    if (!failed_.empty()) throw db::Error(db::ErrorKind::Other, failed_);
    return RowLocks::DrawerFrom(*tx_, company_.rows(), newest_.rows());
  } catch (const db::Error& e) {
    return Fail<R>(kReadFailed, e);
  }
}

// Picks the newest drawer row as NewestDrawerLock does; if the two differed, the balance tested
// could be that of another row than the locked one. A balance of 500 covers 500 but not 501.
// Without a drawer row the sub-select is null, so the condition does not hold.
db::Condition DrawerLock::Covers(double total) const {
  return {"(SELECT total_saldo FROM kas_laci WHERE comp_id = ? AND deleted_at IS NULL "
          "ORDER BY created_at DESC, id DESC LIMIT 1) >= ?",
          {comp_id_, total}};
}

// Locks the stock row of one product. A product outside the scope and one without a stock row both
// give nullopt. Database errors leave as exceptions here, unlike in the functions that return a
// Result.
std::optional<Locked<StokTables>> RowLocks::Stock(db::Tx& tx, int64_t produk_id, const auth::Scope& scope) {
  std::vector<db::Param> params{produk_id};
  std::string sql = std::string(kStokColumns) + "produk_id = ?";
  if (!scope.IsUnscoped()) {
    // The scope adds its parameters behind the product id, which is also where its text stands in
    // the statement. The sub-select keeps the lock off the product row.
    sql += " AND produk_id IN (SELECT id FROM produk WHERE " + scope.Condition("comp_id", params) + ")";
  }
  auto rows = db::Named::Sent("stok.lock", [&] { return tx.Query(sql + " FOR UPDATE", params); });
  if (rows.empty()) return std::nullopt;
  StokTables row;
  db::ReadRecord(rows.row(0), row);
  return Locked<StokTables>(tx, std::move(row));
}

// Only the id is read: the value of the result is the lock held on the account, not its data.
std::optional<Locked<LoginRow>> RowLocks::Login(db::Tx& tx, int64_t login_id) {
  if (tx.Query("SELECT id FROM login WHERE id = ? FOR UPDATE", {login_id}).empty()) return std::nullopt;
  return Locked<LoginRow>(tx, LoginRow{login_id});
}

// If a user has several live memberships in the company, the one with the lowest id is locked, so
// that callers agree on the row. Database errors are thrown.
std::optional<Locked<CompanyAssignTables>> RowLocks::Membership(db::Tx& tx, int64_t user_id, int64_t comp_id) {
  static const std::string sql = "SELECT " + db::SelectList<CompanyAssignTables>() +
                                 " FROM company_user WHERE user_id = ? AND comp_id = ? AND deleted_at IS NULL "
                                 "ORDER BY id LIMIT 1 FOR UPDATE";
  auto rows = tx.Query(sql, {user_id, comp_id});
  if (rows.empty()) return std::nullopt;
  CompanyAssignTables row;
  db::ReadRecord(rows.row(0), row);
  return Locked<CompanyAssignTables>(tx, std::move(row));
}

std::optional<Locked<CompanyRow>> RowLocks::Company(db::Tx& tx, int64_t comp_id, const auth::Scope& scope) {
  // Tested before the query, so that another company's row is not locked; the caller cannot tell
  // it from a missing one.
  if (!scope.Allows(comp_id)) return std::nullopt;
  if (tx.Query(kCompanyLock, {comp_id}).empty()) return std::nullopt;
  return Locked<CompanyRow>(tx, CompanyRow{comp_id});
}

// A company without a drawer row gives kNotFound just as a missing company does. A read error is
// thrown, so both callers call this inside their try.
Result<Locked<KasLaciTables>> RowLocks::DrawerFrom(db::Tx& tx, const db::ResultSet& company,
                                                   const db::ResultSet& newest) {
  using R = Locked<KasLaciTables>;
  if (company.empty() || newest.empty()) return Fail<R>(kNotFound);
  KasLaciTables row;
  db::ReadRecord(newest.row(0), row);
  return Ok(R(tx, std::move(row)));
}

// Takes the locks of DrawerLock one by one and waits for each, so a missing company ends the call
// before the drawer row is asked for.
Result<Locked<KasLaciTables>> RowLocks::Drawer(db::Tx& tx, int64_t comp_id, const auth::Scope& scope) {
  using R = Locked<KasLaciTables>;
  if (!scope.Allows(comp_id)) return Fail<R>(kNotFound);
  try {
    auto company = db::Named::Sent("company.lock", [&] { return tx.Query(kCompanyLock, {comp_id}); });
    if (company.empty()) return Fail<R>(kNotFound);
    // A locking read: it sees the newest committed row even under MySQL's repeatable read.
    auto newest = db::Named::Sent("kas_laci.lock", [&] { return tx.Query(NewestDrawerLock(), {comp_id}); });
    return DrawerFrom(tx, company, newest);
  } catch (const db::Error& e) {
    return Fail<R>(kReadFailed, e);
  }
}

Result<Locked<ProdukTables>> RowLocks::Product(db::Tx& tx, int64_t id, const auth::Scope& scope) {
  using R = Locked<ProdukTables>;
  static const std::string columns = db::SelectList<ProdukRow>("produk");
  try {
    std::vector<db::Param> params{id};
    // A product outside the scope does not match, so it gives kNotFound like an unknown id. The
    // scope's parameters follow the id in `params`.
    std::string sql = "SELECT " + columns + " FROM produk WHERE produk.id = ? AND " +
                      scope.Condition("produk.comp_id", params) + " FOR UPDATE";
    auto rows = tx.Query(sql, params);
    if (rows.empty()) return Fail<R>(kNotFound);
    ProdukTables row;
    // The statement selects the columns of ProdukRow only; the fields that ProdukTables adds to it
    // keep their defaults.
    db::ReadRecord(rows.row(0), static_cast<ProdukRow&>(row));
    return Ok(R(tx, std::move(row)));
  } catch (const db::Error& e) {
    return Fail<R>(kReadFailed, e);
  }
}

namespace {

// The row of the table with that id within the scope, as a locking read.
template <class Row>
Result<Row> LockById(db::Tx& tx, const table::Table& t, int64_t id, const auth::Scope& scope) {
  try {
    std::vector<db::Param> params;
    std::string sql = "SELECT " + db::SelectList<Row>() + " FROM " + t.name + " WHERE " +
                      table::ByIdCondition(t, id, scope, params) + " FOR UPDATE";
    auto rows = tx.Query(sql, params);
    if (rows.empty()) return Fail<Row>(kNotFound);
    Row row{};
    db::ReadRecord(rows.row(0), row);
    return Ok(std::move(row));
  } catch (const db::Error& e) {
    return Fail<Row>(kReadFailed, e);
  }
}

}  // namespace

template <class K>
Result<Locked<PaymentTables<K>>> RowLocks::Payment(db::Tx& tx, int64_t id, const auth::Scope& scope) {
  // Static, so that the characters whose pointer db::Named is given stay valid; each K has its
  // own.
  static const std::string lock_name = std::string(K::kTable) + ".lock";
  const db::Named name(lock_name.c_str());
  auto row = LockById<PaymentTables<K>>(tx, K::kRows, id, scope);
  if (!row.ok()) return Fail<Locked<PaymentTables<K>>>(row.error);
  return Ok(Locked<PaymentTables<K>>(tx, std::move(*row.value)));
}

template Result<Locked<PaymentTables<HutangPayment>>> RowLocks::Payment<HutangPayment>(db::Tx&, int64_t,
                                                                                       const auth::Scope&);
template Result<Locked<PaymentTables<PiutangPayment>>> RowLocks::Payment<PiutangPayment>(db::Tx&, int64_t,
                                                                                         const auth::Scope&);

namespace {

template <class Debt>
const table::Table& DebtRows() {
  // Every type but TrxHutangTables gets kTrxPiutangRows, so a third debt type would need a branch
  // of its own.
  if constexpr (std::is_same_v<Debt, TrxHutangTables>) {
    return kTrxHutangRows;
  } else {
    return kTrxPiutangRows;
  }
}

// The lock of the first header (lowest id) of the table that `where` names (its code and company).
std::string DocumentLock(const char* table, const std::string& where) {
  // Both texts go into the statement as they stand, so `where` carries values only as question
  // marks or as columns of `d`.
  return std::string("SELECT id FROM ") + table + " WHERE " + where + " ORDER BY id LIMIT 1 FOR UPDATE";
}

// The header of the table bearing the code of the debt `d` of the statement, in the debt's
// company, when the code holds the mark (as std::string::find finds it: anywhere, case as written).
std::string LateralDocumentLock(const char* table, const char* mark) {
  // strpos belongs to PostgreSQL, so only the single-statement branch of Settlement uses this. It
  // counts from 1 and gives 0 when the mark is absent.
  return DocumentLock(table, std::string("trx_code = d.trx_code AND comp_id = d.comp_id AND strpos(d.trx_code, '") +
                                 mark + "') > 0");
}

// The number of fields of a record: where the columns after them start.
template <class R>
size_t FieldCount() {
  // Counted from Fields itself, so a field added to the record also shifts the columns read after
  // it.
  size_t n = 0;
  R probe{};
  R::Fields(probe, [&](std::string_view, const auto&) { ++n; });
  return n;
}

}  // namespace

// Looks up a header only when its flag is set. A header that is not found leaves its part empty
// and is no failure; database errors go to the caller.
DocumentRows RowLocks::Documents(db::Tx& tx, std::string_view code, int64_t comp_id, bool sale, bool purchase) {
  auto lock = [&](const char* table, const char* name) -> std::optional<Locked<DocumentRow>> {
    const db::Named named(name);
    auto rows = tx.Query(DocumentLock(table, "trx_code = ? AND comp_id = ?"), {std::string(code), comp_id});
    if (rows.empty()) return std::nullopt;
    return Locked<DocumentRow>(tx, DocumentRow{rows.row(0).Int(0)});
  };
  DocumentRows out;
  // The sale comes before the purchase, matching the order of the lateral joins in Settlement.
  if (sale) out.sale = lock(TrxJualTable, "trx_jual.lock");
  if (purchase) out.purchase = lock(TrxBeliTable, "trx_beli.lock");
  return out;
}

// Locks a debt and the headers its code names, and checks `refs` along the way. PostgreSQL does
// this in one statement; on MySQL the first statement locks the debt and Documents then locks the
// headers. A failed reference is no error here but a false flag in the result, which the caller
// has to look at.
template <class Debt>
Result<SettlementRows<Debt>> RowLocks::Settlement(db::Tx& tx, int64_t id, const auth::Scope& scope,
                                                  int64_t comp_id, std::span<const Reference> refs) {
  using R = SettlementRows<Debt>;
  const table::Table& debts = DebtRows<Debt>();
  const bool one_statement = !tx.IsMySql();
  static const std::string lock_name = std::string(debts.name) + ".lock";  // with the documents on PostgreSQL
  const db::Named name(lock_name.c_str());
  try {
    const db::Condition check = ReferencesCondition(comp_id, refs);
    // The check stands in the select list, before the WHERE, so its parameters go first and
    // ByIdCondition adds its own behind them.
    std::vector<db::Param> params = check.params;
    // A selected flag, not part of the WHERE, so that a bad reference can be told from a debt that
    // is not found.
    const std::string checked = check.empty() ? "" : ", CASE WHEN " + check.sql + " THEN 1 ELSE 0 END";
    std::string sql;
    if (one_statement) {
      // The debt is locked in a sub-select of its own, which the planner keeps apart: its row is
      // locked as the join reads it, before the headers' locks in the lateral sub-selects run.
      sql = "SELECT " + db::SelectList<Debt>("d") + checked + ", s.id, p.id FROM (SELECT " + db::SelectList<Debt>() +
            " FROM " + debts.name + " WHERE " + table::ByIdCondition(debts, id, scope, params) +
            " FOR UPDATE) d LEFT JOIN LATERAL (" + LateralDocumentLock(TrxJualTable, kSaleCodeMark) +
            ") s ON true LEFT JOIN LATERAL (" + LateralDocumentLock(TrxBeliTable, kPurchaseCodeMark) + ") p ON true";
    } else {
      sql = "SELECT " + db::SelectList<Debt>() + checked + " FROM " + debts.name + " WHERE " +
            table::ByIdCondition(debts, id, scope, params) + " FOR UPDATE";
    }
    auto rows = tx.Query(sql, params);
    if (rows.empty()) return Fail<R>(kNotFound);
    const db::Row row = rows.row(0);
    Debt debt{};
    db::ReadRecord(row, debt);
    // The columns are the debt's fields, the flag if there is a check, then the two header ids.
    // With 12 fields the flag is column 12 and the ids are 13 and 14; without a check the ids are
    // 12 and 13, since the increment below is then skipped.
    size_t col = FieldCount<Debt>();
    const bool found = check.empty() || row.Int(col++) == 1;
    DocumentRows documents;
    if (one_statement) {
      auto locked = [&](size_t at) -> std::optional<Locked<DocumentRow>> {
        // The left join gives null when the code lacks the mark or no header bears it; the debt's
        // own row stays.
        if (row.IsNull(at)) return std::nullopt;
        return Locked<DocumentRow>(tx, DocumentRow{row.Int(at)});
      };
      documents.sale = locked(col);
      documents.purchase = locked(col + 1);
    } else {
      // The view points into `debt`, so it has to be used before `debt` is moved into the result.
      // The company is the debt's own, as in the lateral joins, not the `comp_id` of the
      // references.
      const std::string_view code = debt.Trx_Code;
      documents = Documents(tx, code, debt.Comp_Id, code.find(kSaleCodeMark) != std::string_view::npos,
                            code.find(kPurchaseCodeMark) != std::string_view::npos);
    }
    return Ok(R{Locked<Debt>(tx, std::move(debt)), std::move(documents), found});
  } catch (const db::Error& e) {
    return Fail<R>(kReadFailed, e);
  }
}

template Result<SettlementRows<TrxHutangTables>> RowLocks::Settlement<TrxHutangTables>(db::Tx&, int64_t,
                                                                                      const auth::Scope&, int64_t,
                                                                                      std::span<const Reference>);
template Result<SettlementRows<TrxPiutangTables>> RowLocks::Settlement<TrxPiutangTables>(
    db::Tx&, int64_t, const auth::Scope&, int64_t, std::span<const Reference>);

// Where several orders within the scope bear the code, the one with the lowest id is locked, so
// repeated calls agree on the row.
Result<Locked<TrxJasaTables>> RowLocks::ServiceOrder(db::Tx& tx, std::string_view code,
                                                     const auth::Scope& scope) {
  using R = Locked<TrxJasaTables>;
  static const std::string columns = db::SelectList<TrxJasaTables>();
  const db::Named name("trx_jasa.lock");
  try {
    std::vector<db::Param> params{std::string(code)};
    std::string sql = "SELECT " + columns + " FROM trx_jasa WHERE jasa_trx_code = ? AND " +
                      scope.Condition("comp_id", params) + " ORDER BY id LIMIT 1 FOR UPDATE";
    auto rows = tx.Query(sql, params);
    if (rows.empty()) return Fail<R>(kNotFound);
    TrxJasaTables row;
    db::ReadRecord(rows.row(0), row);
    return Ok(R(tx, std::move(row)));
  } catch (const db::Error& e) {
    return Fail<R>(kReadFailed, e);
  }
}

// Locks an order and, when its code is to change to another order's, that one too. Both must exist
// within the scope; if the second is not found, the first stays locked until the transaction ends.
Result<ServiceOrderRows> RowLocks::ServiceOrders(db::Tx& tx, std::string_view code, std::string_view moved_to,
                                                 const auth::Scope& scope) {
  if (moved_to.empty() || moved_to == code) {
    auto order = ServiceOrder(tx, code, scope);
    if (!order.ok()) return Fail<ServiceOrderRows>(order.error);
    return Ok(ServiceOrderRows{std::move(*order.value), std::nullopt});
  }
  // Locking goes by code, not by role: a move from A to B and one from B to A both lock A first,
  // so neither holds what the other waits for.
  const bool own_first = code < moved_to;
  auto first = ServiceOrder(tx, own_first ? code : moved_to, scope);
  if (!first.ok()) return Fail<ServiceOrderRows>(first.error);
  auto second = ServiceOrder(tx, own_first ? moved_to : code, scope);
  if (!second.ok()) return Fail<ServiceOrderRows>(second.error);
  if (own_first) return Ok(ServiceOrderRows{std::move(*first.value), std::move(*second.value)});
  // Here `moved_to` was locked first, so the two are swapped back: the order's own row comes first
  // in the result whichever was locked first.
  return Ok(ServiceOrderRows{std::move(*second.value), std::move(*first.value)});
}

// The caller's SELECT must end where the lock clause can follow, so without a semicolon or a lock
// clause of its own. The rows come back plain, not as Locked, and errors are thrown.
db::ResultSet RowLocks::Locking(db::Tx& tx, std::string sql, std::span<const db::Param> params) {
  sql += " FOR UPDATE";
  return tx.Query(sql, params);
}

}  // namespace kb::model
