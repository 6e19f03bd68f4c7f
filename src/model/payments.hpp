#pragma once
// Payments of payables (table payment_hutang) and of receivables (table payment_piutang): an amount
// paid against one debt of model/debts.hpp. The two are twins, one record and one set of operations
// over a kind (HutangPayment, PiutangPayment) that holds their differences, the lock and the
// settlement write of a payment's creation among them. A payment belongs to its
// comp_id, the company of its debt. Creating a payment settles its debt (flows/payments.hpp);
// updating or deleting one changes the payment row only. Hard deletes.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "auth/scope.hpp"
#include "db/database.hpp"
#include "model/debts.hpp"
#include "model/list.hpp"
#include "model/locked.hpp"
#include "model/row_locks.hpp"
#include "model/settlement.hpp"
#include "model/table.hpp"
#include "utils/pagination.hpp"
#include "utils/result.hpp"
#include "utils/time.hpp"

namespace kb::model {

// Payments of payables.
struct HutangPayment {
  static constexpr const char* kTable = "payment_hutang";
  static constexpr const char* kDebtKey = "hutang_id";
  static constexpr const table::Table kRows{kTable, false, "comp_id"};
  using Debt = TrxHutangTables;
  static constexpr const table::Table& kDebtRows = kTrxHutangRows;
  // What a payment's creation locks (its payable, with the documents bearing the payable's code)
  // and how it settles the locked payable (flows/payments.cpp).
  static constexpr auto kLock = &RowLocks::Settlement<Debt>;
  static constexpr auto kSettle = &SettleTrxHutangTx;
  using OutletId = int64_t;  // an update never writes 0
  // The paid-off mark: a code holding JLI marks its sale, else one holding BLI its purchase.
  static constexpr bool kMarksBothDocuments = false;
  // An update cuts tgl to its calendar date.
  static constexpr bool kCutsTglToDate = true;
};

// Payments of receivables.
struct PiutangPayment {
  static constexpr const char* kTable = "payment_piutang";
  static constexpr const char* kDebtKey = "piutang_id";
  static constexpr const table::Table kRows{kTable, false, "comp_id"};
  using Debt = TrxPiutangTables;
  static constexpr const table::Table& kDebtRows = kTrxPiutangRows;
  // The same for a receivable.
  static constexpr auto kLock = &RowLocks::Settlement<Debt>;
  static constexpr auto kSettle = &SettleTrxPiutangTx;
  using OutletId = std::optional<int64_t>;  // an update writes a given value, 0 included
  // The paid-off mark: a code holding JLI marks its sale, and one holding BLI its purchase.
  static constexpr bool kMarksBothDocuments = true;
  static constexpr bool kCutsTglToDate = false;
};

template <class K>
struct PaymentTables {
  static constexpr bool kFormDatesAreDays = true;  // a form gives tgl as year-month-day
  int64_t Id = 0;
  int64_t Comp_Id = 0;
  std::string Comp_Nama;  // stored as given
  typename K::OutletId Outlet_Id{};
  std::string Outlet_Nama;
  int64_t Debt_Id = 0;  // hutang_id / piutang_id: the id of the debt paid
  std::optional<utils::Time> Tgl;
  double Nominal_Bayar = 0;
  std::string Notes;
  int64_t Tipe_Bayar = 0;
  std::string Tipe_Bayar_Notes;
  std::optional<utils::Time> Created_At;
  std::optional<utils::Time> Updated_At;  // never set by the server
  std::optional<utils::Time> Deleted_At;  // never written: deletes remove the row
  int64_t Created_By = 0;

  static const char* TableName() { return K::kTable; }

  template <class Self, class V>
  static void Fields(Self& s, V&& v) {
    v("id", s.Id);
    v("comp_id", s.Comp_Id);
    v("comp_nama", s.Comp_Nama);
    v("outlet_id", s.Outlet_Id);
    v("outlet_nama", s.Outlet_Nama);
    v(K::kDebtKey, s.Debt_Id);
    v("tgl", s.Tgl);
    v("nominal_bayar", s.Nominal_Bayar);
    v("notes", s.Notes);
    v("tipe_bayar", s.Tipe_Bayar);
    v("tipe_bayar_notes", s.Tipe_Bayar_Notes);
    v("created_at", s.Created_At);
    v("updated_at", s.Updated_At);
    v("deleted_at", s.Deleted_At);
    v("created_by", s.Created_By);
  }
};

using PaymentHutangTables = PaymentTables<HutangPayment>;
using PaymentPiutangTables = PaymentTables<PiutangPayment>;

// The update body. Fields that are zero or empty are not written, but for a given outlet_id of a
// receivable payment (0 included); a given tgl is written (payables: cut to its date).
template <class K>
struct InputPayment {
  static constexpr bool kFormDatesAreDays = true;
  int64_t Debt_Id = 0;
  int64_t Comp_Id = 0;
  std::string Comp_Nama;
  std::optional<int64_t> Outlet_Id;
  std::string Outlet_Nama;
  std::optional<utils::Time> Tgl;
  double Nominal_Bayar = 0;
  std::string Notes;
  int64_t Tipe_Bayar = 0;
  std::string Tipe_Bayar_Notes;
  int64_t Created_By = 0;

  template <class Self, class V>
  static void Fields(Self& s, V&& v) {
    v(K::kDebtKey, s.Debt_Id);
    v("comp_id", s.Comp_Id);
    v("comp_nama", s.Comp_Nama);
    v("outlet_id", s.Outlet_Id);
    v("outlet_nama", s.Outlet_Nama);
    v("tgl", s.Tgl);
    v("nominal_bayar", s.Nominal_Bayar);
    v("notes", s.Notes);
    v("tipe_bayar", s.Tipe_Bayar);
    v("tipe_bayar_notes", s.Tipe_Bayar_Notes);
    v("created_by", s.Created_By);
  }
};

// One page of the payments of the scope's companies. Criteria, each part acting on every key it
// contains:
//   payables: search (notes containing the value, any letter case; not for an empty value),
//     tgl (a date-time: RFC 3339, a database timestamp text or year-month-day, the day's midnight
//     in the server's time zone), comp_id, outlet_id, hutang_id; in id order;
//   receivables: search (notes containing the value as given, also for an empty value), order and
//     direction (applied when both are given: a payment column, asc or desc), comp_id, outlet_id,
//     piutang_id, the integers also when empty; else in id order.
// A search lists from page 1. The total counts the same rows. An integer key whose value is no
// integer, a tgl that is no date-time, or a failed statement: kListFailed.
template <class K>
Result<ListPage<PaymentTables<K>>> GetPaymentList(db::Executor& ex, utils::Pagination& pagination,
                                                  std::string_view criteria, const auth::Scope& scope);

// The payment with that id within the scope. kNotFound, kReadFailed.
template <class K>
Result<PaymentTables<K>> GetPaymentById(db::Executor& ex, int64_t id, const auth::Scope& scope);

// Inserts the payment as given (every column but the id) on the caller's transaction, sent as
// `send` says, and gives it with its new id to come (table::Inserted). auth::kNotAuthorized for a
// company outside the scope, kInsertFailed.
template <class K>
Result<Later<PaymentTables<K>>> CreatePaymentTx(db::Executor& tx, PaymentTables<K> payment,
                                                          const auth::Scope& scope, table::Send send);

// Writes the change into the locked payment (RowLocks::Payment), on the transaction that locked it,
// and gives it with the written fields' new values; a change with nothing to write writes nothing.
// kUpdateFailed.
template <class K>
Result<PaymentTables<K>> WritePaymentTx(const Locked<PaymentTables<K>>& payment, const InputPayment<K>& change);

// Reads the payment within the scope and removes it; gives it as it was. kNotFound, kReadFailed,
// kDeleteFailed. The debt keeps its amounts.
template <class K>
Result<PaymentTables<K>> DeletePaymentById(db::Executor& ex, int64_t id, const auth::Scope& scope);

}  // namespace kb::model
