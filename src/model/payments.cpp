/*
 * Runs both kinds of debt payment through one set of templates over a kind K, which supplies the
 * table, the debt key and the rules that differ. A list takes its keys and sortable columns from
 * ListOf and runs one scoped query. Creation checks the company, then inserts. A change works on a
 * payment that its caller has already locked, writes only the columns that were given and answers
 * from a copy in memory. Both kinds are instantiated at the end.
 */
#include "model/payments.hpp"

#include <span>

#include "db/record.hpp"
#include "model/server.hpp"

namespace kb::model {

namespace {

// What the two payment lists differ in: their keys and whether a request may order them.
struct PaymentList {
  table::ListSource source;
  std::span<const std::string_view> sortable;  // empty: always in id order
};

// Each condition names its table and has one placeholder for the value. The column is lowered for
// the search here, whereas the receivables' search below compares notes as stored.
constexpr table::CriteriaKey kHutangKeys[] = {
    {"search", KeyEffect::Search, "LOWER(payment_hutang.notes) LIKE ?"},
    {"tgl", KeyEffect::EqualTime, "payment_hutang.tgl = ?"},
    {"comp_id", KeyEffect::EqualInteger, "payment_hutang.comp_id = ?"},
    {"outlet_id", KeyEffect::EqualInteger, "payment_hutang.outlet_id = ?"},
    {"hutang_id", KeyEffect::EqualInteger, "payment_hutang.hutang_id = ?"},
};

// table::Empty::Take keeps a part whose value is empty, so an empty search still adds its LIKE,
// which a null notes does not match. The two order keys have no condition: they only feed
// TableOrder.
constexpr table::CriteriaKey kPiutangKeys[] = {
    {"search", KeyEffect::Search, "payment_piutang.notes LIKE ?", table::SearchForm::Contains, table::Empty::Take},
    {"order", KeyEffect::OrderColumn, {}, {}, table::Empty::Take},
    {"direction", KeyEffect::OrderDirection, {}, {}, table::Empty::Take},
    {"comp_id", KeyEffect::EqualInteger, "payment_piutang.comp_id = ?", {}, table::Empty::Take},
    {"outlet_id", KeyEffect::EqualInteger, "payment_piutang.outlet_id = ?", {}, table::Empty::Take},
    {"piutang_id", KeyEffect::EqualInteger, "payment_piutang.piutang_id = ?", {}, table::Empty::Take},
};

// Every column of the receivable payment record, with the debt key as piutang_id. A column added
// to the record is not sortable until it is named here too.
constexpr std::string_view kPiutangSortable[] = {
    "id",         "piutang_id", "tgl",        "nominal_bayar", "notes",   "tipe_bayar",  "tipe_bayar_notes",
    "created_at", "updated_at", "deleted_at", "created_by",    "comp_id", "comp_nama",   "outlet_id",
    "outlet_nama"};

// if constexpr keeps one branch per kind. Its static list is built on the first call and lives on,
// so the returned reference stays valid.
template <class K>
const PaymentList& ListOf() {
  if constexpr (std::is_same_v<K, HutangPayment>) {
    static const PaymentList list{{K::kTable, db::SelectList<PaymentTables<K>>(K::kTable), nullptr,
                                   "payment_hutang.comp_id", {kHutangKeys, KeyMatch::Contains, false, false, kListFailed},
                                   K::kTable},
                                  {}};
    return list;
  } else {
    static const PaymentList list{{K::kTable, db::SelectList<PaymentTables<K>>(K::kTable), nullptr,
                                   "payment_piutang.comp_id", {kPiutangKeys, KeyMatch::Contains, false, false, kListFailed},
                                   K::kTable},
                                  kPiutangSortable};
    return list;
  }
}

}  // namespace

template <class K>
Result<ListPage<PaymentTables<K>>> GetPaymentList(db::Executor& ex, utils::Pagination& pagination,
                                                  std::string_view criteria, const auth::Scope& scope) {
  const PaymentList& list = ListOf<K>();
  auto start = table::StartList(list.source, scope, criteria);
  if (!start.ok()) return Fail<ListPage<PaymentTables<K>>>(start.error);
  auto& [q, found] = *start.value;
  // A search may leave fewer pages than the one asked for: page 4 of the full list could lie past
  // the end of the matches.
  if (found.searched) pagination.Page = 1;
  const std::string by_id = std::string(K::kTable) + ".id ASC";
  // Payables have no sortable columns and go straight to id order; receivables fall back to it
  // when TableOrder gives nothing. Without a fixed order, pages could repeat or miss rows.
  q.order = list.sortable.empty() ? by_id : found.TableOrder(K::kTable, list.sortable).value_or(by_id);
  return RunList<PaymentTables<K>>(ex, q, pagination, kListFailed);
}

template <class K>
Result<PaymentTables<K>> GetPaymentById(db::Executor& ex, int64_t id, const auth::Scope& scope) {
  return table::ReadById<PaymentTables<K>>(ex, K::kRows, id, scope);
}

template <class K>
Result<Later<PaymentTables<K>>> CreatePaymentTx(db::Executor& tx, PaymentTables<K> payment,
                                                          const auth::Scope& scope, table::Send send) {
  // Refused before any statement is sent, so nothing has to be undone.
  if (!scope.Allows(payment.Comp_Id)) return Fail<Later<PaymentTables<K>>>(auth::kNotAuthorized);
  static const std::string insert_name = std::string(K::kTable) + ".insert";
  const db::Named name(insert_name.c_str());
  return table::CreateSent(tx, K::kRows, std::move(payment), send);
}

template <class K>
Result<PaymentTables<K>> WritePaymentTx(const Locked<PaymentTables<K>>& payment, const InputPayment<K>& change) {
  // A copy, since the locked payment is const; it becomes the answer.
  PaymentTables<K> row = *payment;
  db::Columns cols;
  if (change.Debt_Id != 0) cols.emplace_back(K::kDebtKey, change.Debt_Id);
  if (change.Comp_Id != 0) cols.emplace_back("comp_id", change.Comp_Id);
  if (!change.Comp_Nama.empty()) cols.emplace_back("comp_nama", change.Comp_Nama);
  // For outlet_id 0 the kind decides: HutangPayment has a plain int64_t and skips it,
  // PiutangPayment has an optional and writes the 0. An absent outlet_id is skipped by both.
  if (change.Outlet_Id && (*change.Outlet_Id != 0 || std::is_same_v<typename K::OutletId, std::optional<int64_t>>)) {
    cols.emplace_back("outlet_id", *change.Outlet_Id);
  }
  if (!change.Outlet_Nama.empty()) cols.emplace_back("outlet_nama", change.Outlet_Nama);
  if (change.Tgl) cols.emplace_back("tgl", K::kCutsTglToDate ? utils::DateAtUtcMidnight(*change.Tgl) : *change.Tgl);
  if (change.Nominal_Bayar != 0) cols.emplace_back("nominal_bayar", change.Nominal_Bayar);
  if (!change.Notes.empty()) cols.emplace_back("notes", change.Notes);
  if (change.Tipe_Bayar != 0) cols.emplace_back("tipe_bayar", change.Tipe_Bayar);
  if (!change.Tipe_Bayar_Notes.empty()) cols.emplace_back("tipe_bayar_notes", change.Tipe_Bayar_Notes);
  if (change.Created_By != 0) cols.emplace_back("created_by", change.Created_By);
  // No column means no UPDATE: the row is returned unchanged, as a success.
  if (cols.empty()) return Ok(std::move(row));
  const int64_t id = row.Id;
  // The amount is the one field the toolkit's ApplyColumns does not carry over (a float).
  if (change.Nominal_Bayar != 0) row.Nominal_Bayar = change.Nominal_Bayar;
  static const std::string update_name = std::string(K::kTable) + ".update";
  const db::Named name(update_name.c_str());
  return table::WriteRead(payment.tx(), K::kRows, id, std::move(row), cols);
}

template <class K>
Result<PaymentTables<K>> DeletePaymentById(db::Executor& ex, int64_t id, const auth::Scope& scope) {
  return table::RemoveById<PaymentTables<K>>(ex, K::kRows, id, scope);
}

// The template bodies are in this source file, so other sources can link only to the kinds
// instantiated here. A new kind needs its own line below, and a changed signature must be changed
// here as well.
#define KB_PAYMENT_OPERATIONS(K)                                                                            \
  template Result<ListPage<PaymentTables<K>>> GetPaymentList<K>(db::Executor&, utils::Pagination&,         \
                                                                std::string_view, const auth::Scope&);     \
  template Result<PaymentTables<K>> GetPaymentById<K>(db::Executor&, int64_t, const auth::Scope&);         \
  template Result<Later<PaymentTables<K>>> CreatePaymentTx<K>(db::Executor&, PaymentTables<K>,     \
                                                                         const auth::Scope&, table::Send);  \
  template Result<PaymentTables<K>> WritePaymentTx<K>(const Locked<PaymentTables<K>>&,                     \
                                                       const InputPayment<K>&);                             \
  template Result<PaymentTables<K>> DeletePaymentById<K>(db::Executor&, int64_t, const auth::Scope&);

KB_PAYMENT_OPERATIONS(HutangPayment)
KB_PAYMENT_OPERATIONS(PiutangPayment)

#undef KB_PAYMENT_OPERATIONS

}  // namespace kb::model
