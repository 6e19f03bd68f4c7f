/*
 * Creates, updates and deletes service orders and their lines on a transaction the caller owns.
 * Creation takes no row lock: CreateTrxJasa makes its checks, then WriteNewOrder stores the order,
 * its lines and the total. The other flows first ask RowLocks for the order, and the Locked value
 * they get is what the later model writes take, so the lock has to come before them. The first
 * error ends a flow and is handed up; earlier statements may have run by then, so the caller must
 * roll back.
 */
#include "flows/trx_jasa.hpp"

#include <optional>
#include <string>
#include <utility>

#include "db/record.hpp"
#include "model/references.hpp"
#include "model/row_locks.hpp"
#include "model/server.hpp"
#include "model/table.hpp"
#include "model/trx_code.hpp"

namespace kb::flows {

namespace {

// Each Reference to a service holds the address of this object, so it has to outlive every check;
// namespace scope gives it that.
constexpr model::ScopedTable kJasaRows{"jasa"};

// Carries the error of a check that gives no value into the Result type of the calling flow. It
// does not look at ok(), so call it only with a failed status.
template <class R>
Result<R> Failed(const Status& st) {
  return Fail<R>(st.error);
}

// One negative figure is enough: 100, -1, 0 gives true. Zero is allowed, so 0, 0, 0 gives false.
bool NegativePrice(double harga_jual, double harga_beli, double jasa_nominal) {
  return harga_jual < 0 || harga_beli < 0 || jasa_nominal < 0;
}

// The outlet and the service and product of each line, which must be the order's company's.
std::vector<model::Reference> LineReferences(const std::vector<model::TrxJasaDetailTables>& lines,
                                             std::optional<int64_t> outlet) {
  std::vector<model::Reference> refs{{&model::kOutletRows, outlet}};
  // Two references for each line and one for the outlet: three lines reserve 3 * 2 + 1 = 7, so the
  // loop does not reallocate.
  refs.reserve(lines.size() * 2 + 1);
  for (const auto& line : lines) {
    // Ids go in unfiltered, also the 0 of a line that names no service or product; this function
    // does not decide which count as given.
    refs.push_back({&kJasaRows, line.Jasa_Id});
    refs.push_back({&model::kProdukRows, line.Prd_Id});
  }
  return refs;
}

// The references checked against the order's company in one statement.
Status LinesInCompany(db::Executor& tx, int64_t comp_id, const std::vector<model::TrxJasaDetailTables>& lines,
                      std::optional<int64_t> outlet) {
  return model::ReferencesInCompany(tx, comp_id, LineReferences(lines, outlet));
}

// The writes of a new order past every refusal of kServiceOrderRefusals: its code (taken with the
// check of its references, or now), the order, its lines in one statement, its total from them, and
// the read of it as stored, all going out with the COMMIT: the new row is this transaction's own
// until then, so it needs no lock. Nothing here refuses: a failure is a failed statement.
Result<model::Later<model::ResponseTrxJasa>> WriteNewOrder(db::Executor& tx, const auth::Scope& scope,
                                                           model::CodeAlong& code, NewTrxJasa in) {
  using R = model::Later<model::ResponseTrxJasa>;
  // A reference into `in`, so the code set below is the one the insert, the lines and the total
  // use.
  model::TrxJasaTables& order = in.order;
  auto taken = code.Take(tx);
  if (!taken.ok()) return Fail<R>(taken.error);
  order.Jasa_Trx_Code = std::move(*taken.value);
  if (Status inserted = model::CreateTrxJasaTx(tx, order); !inserted.ok()) return Fail<R>(inserted.error);
  // Whatever a line brought in these six fields is overwritten, so it cannot differ from its order
  // in company, outlet or code. The loop must run after the code is taken and before the lines are
  // inserted.
  for (auto& line : in.lines) {
    line.Comp_Id = order.Comp_Id;
    line.Outlet_Id = order.Outlet_Id;
    line.Comp_Nama = order.Comp_Nama;
    line.Outlet_Nama = order.Outlet_Nama;
    line.Jasa_Trx_Code = order.Jasa_Trx_Code;
    line.Created_At = order.Created_At;
  }
  if (Status added = model::CreateTrxJasaDetailsTx(tx, in.lines); !added.ok()) return Fail<R>(added.error);
  // Has to follow the lines' insert, as the total is made from the stored rows: a posted
  // Grand_Total of 500 over lines that sum to 300 ends as 300.
  if (Status total = model::SetNewTrxJasaTotalTx(tx, order.Jasa_Trx_Code, order.Comp_Id); !total.ok()) {
    return Fail<R>(total.error);
  }
  // Comes last so that the order it reads already has its total.
  return model::GetTrxJasaByCodeLater(tx, order.Jasa_Trx_Code, scope);
}

}  // namespace

// The six dates of the body in their order; the first that does not read fails the request.
Status ReadOrderDates(const InputTrxJasa& in, model::TrxJasaTables& order) {
  // The members are references, so assigning `into` writes straight into the order, even through
  // the const loop variable below.
  struct DateField {
    const char* name;
    const std::string& text;
    std::optional<utils::Time>& into;
  } dates[] = {{"tgl", in.Order.Tgl, order.Tgl},
               {"tgl_bayar", in.Order.Tgl_Bayar, order.Tgl_Bayar},
               {"tgl_lunas", in.Order.Tgl_Lunas, order.Tgl_Lunas},
               {"tgl_masuk", in.Tgl_Masuk, order.Tgl_Masuk},
               {"tgl_keluar", in.Tgl_Keluar, order.Tgl_Keluar},
               {"tgl_transaksi", in.Tgl_Transaksi, order.Tgl_Transaksi}};
  for (const auto& d : dates) {
    auto t = model::ReadOrderDate(d.text, d.name);
    // The field's name, not its text, goes into the message: a bad tgl_lunas gives "Format tanggal
    // tidak valid: tgl_lunas". Dates before it are already in the order, which should not be used
    // after a refusal.
    if (!t.ok()) return Refuse(kServiceOrderRefusals[ServiceOrderStep::kDateText], d.name);
    d.into = *t.value;
  }
  return OkStatus();
}

// The checks that need no statement come first, then the references. A request wrong in two ways
// gets the earlier step's text: with both a negative Terbayar and a negative line price, the
// answer is kNegativeFigure.
Result<model::Later<model::ResponseTrxJasa>> CreateTrxJasa(db::Executor& tx, const auth::Scope& scope,
                                                           NewTrxJasa in) {
  using R = model::Later<model::ResponseTrxJasa>;
  model::TrxJasaTables& order = in.order;
  const auto& refusals = kServiceOrderRefusals;
  if (order.Grand_Total < 0 || order.Terbayar < 0) return Refuse<R>(refusals[ServiceOrderStep::kNegativeFigure]);
  for (const auto& line : in.lines) {
    if (NegativePrice(line.Harga_Jual_Total, line.Harga_Beli_Total, line.Jasa_Nominal)) {
      return Refuse<R>(refusals[ServiceOrderStep::kPrice]);
    }
  }
  if (!scope.Allows(order.Comp_Id)) return Refuse<R>(refusals[ServiceOrderStep::kCompany]);
  // The references are checked ahead, and the code goes out with them, taken only when they hold.
  const model::ReferenceCheck refs(tx, order.Comp_Id, LineReferences(in.lines, order.Outlet_Id));
  // Must be built before refs.Take() asks for the answer, while the check and the code can still
  // go out together. If the check is already answered, the code is left for code.Take() in
  // WriteNewOrder.
  model::CodeAlong code(tx, model::CodeKind::Jasa, !refs.answered(), refs.condition());
  if (Status owned = refs.Take(); !owned.ok()) {
    return refusals.Answer<R>(owned.error, {ServiceOrderStep::kNotOfCompany});
  }

  // The point of no refusal: the order has passed every entry of kServiceOrderRefusals.
  return WriteNewOrder(tx, scope, code, std::move(in));
}

Result<model::TrxJasaTables> UpdateTrxJasa(db::Tx& tx, const auth::Scope& scope, std::string_view code,
                                           const model::UpdateTrxJasa& change) {
  using R = model::TrxJasaTables;
  if (change.Grand_Total < 0 || change.Terbayar < 0) return Fail<R>(kNominalInvalid);
  auto order = model::RowLocks::ServiceOrder(tx, code, scope);
  if (!order.ok()) return Fail<R>(order.error);
  const model::Locked<R>& locked = *order.value;
  // Lines refer to the order by its code and share its company: neither moves with an update.
  if (!change.Jasa_Trx_Code.empty() && change.Jasa_Trx_Code != code) return Fail<R>(model::kNotFound);
  // An empty code or a company of 0 means the change names none, and repeating the order's own
  // value is fine. For an order of company 7, both 0 and 7 pass and 8 is kNotFound.
  if (change.Comp_Id != 0 && change.Comp_Id != locked->Comp_Id) return Fail<R>(model::kNotFound);
  // Checked against the locked order's company, since the one in the change may be 0.
  Status outlet = model::ReferencesInCompany(tx, locked->Comp_Id, {{&model::kOutletRows, change.Outlet_Id}});
  if (!outlet.ok()) return Failed<R>(outlet);
  auto written = model::UpdateTrxJasaFieldsTx(locked, change);
  if (!written.ok()) return written;
  // Runs after the fields are written, so the sum of the lines stands whatever Grand_Total the
  // change brought.
  auto total = model::RecomputeTrxJasaTotalTx(locked);
  if (!total.ok()) return Fail<R>(total.error);
  return written;
}

// Taking the order's lock first makes flows that add or change its lines wait until this
// transaction ends.
Status DeleteTrxJasa(db::Tx& tx, const auth::Scope& scope, std::string_view code) {
  auto order = model::RowLocks::ServiceOrder(tx, code, scope);
  if (!order.ok()) return Fail(order.error);
  return model::DeleteTrxJasaRowsTx(*order.value);
}

Result<model::TrxJasaDetailTables> AddTrxJasaDetail(db::Tx& tx, const auth::Scope& scope,
                                                    model::TrxJasaDetailTables line) {
  using R = model::TrxJasaDetailTables;
  if (NegativePrice(line.Harga_Jual_Total, line.Harga_Beli_Total, line.Jasa_Nominal)) return Fail<R>(kPriceInvalid);
  auto order = model::RowLocks::ServiceOrder(tx, line.Jasa_Trx_Code, scope);
  if (!order.ok()) return Fail<R>(order.error);
  const model::Locked<model::TrxJasaTables>& locked = *order.value;
  if (line.Comp_Id != 0 && line.Comp_Id != locked->Comp_Id) return Fail<R>(model::kNotFound);
  // The line may have come with company 0; from here the reference check and the insert both use
  // the order's.
  line.Comp_Id = locked->Comp_Id;
  // The braces copy the line into a list of one, so the original can still be moved into the
  // insert. The outlet checked is the line's own, not the order's.
  Status refs = LinesInCompany(tx, line.Comp_Id, {line}, line.Outlet_Id);
  if (!refs.ok()) return Failed<R>(refs);
  auto added = model::CreateTrxJasaDetailTx(locked, std::move(line));
  if (!added.ok()) return added;
  auto total = model::RecomputeTrxJasaTotalTx(locked);
  if (!total.ok()) return Fail<R>(total.error);
  return added;
}

Result<model::TrxJasaDetailTables> ChangeTrxJasaDetail(db::Tx& tx, const auth::Scope& scope,
                                                       std::string_view code, int64_t id,
                                                       const model::InputTrxJasaDetail& change) {
  using R = model::TrxJasaDetailTables;
  if (NegativePrice(change.Harga_Jual_Total, change.Harga_Beli_Total, change.Jasa_Nominal)) {
    return Fail<R>(kPriceInvalid);
  }
  // A move locks both orders (in code order).
  auto orders = model::RowLocks::ServiceOrders(tx, code, change.Jasa_Trx_Code, scope);
  if (!orders.ok()) return Fail<R>(orders.error);
  // `order` and `target` refer into `orders`, which must stay alive and unmoved until the end.
  const model::Locked<model::TrxJasaTables>& order = orders.value->order;
  const auto& target = orders.value->moved_to;
  const int64_t comp_id = order->Comp_Id;
  // An order of another company is answered just like one that does not exist.
  if (target && (*target)->Comp_Id != comp_id) return Fail<R>(model::kNotFound);
  if (change.Comp_Id != 0 && change.Comp_Id != comp_id) return Fail<R>(model::kNotFound);

  auto line = model::GetTrxJasaDetailTx(order, id);
  if (!line.ok()) return line;
  Status refs = model::ReferencesInCompany(
      tx, comp_id,
      {{&kJasaRows, change.Jasa_Id}, {&model::kProdukRows, change.Prd_Id}, {&model::kOutletRows, change.Outlet_Id}});
  if (!refs.ok()) return Failed<R>(refs);
  // A move has no statement of its own here: the new code is part of `change`.
  db::Columns cols = model::table::ChangedFields(change);
  auto written = model::UpdateTrxJasaDetailTx(order, std::move(*line.value), cols);
  if (!written.ok()) return written;

  // Both totals wait until the line is written. If a line of 200 moves from an order of 500 to one
  // of 100, each ends at 300.
  auto total = model::RecomputeTrxJasaTotalTx(order, model::kStatusJasaLineChanged);
  if (!total.ok()) return Fail<R>(total.error);
  if (target) {
    // The line-changed status is passed only for the order the line was in, not for this one.
    auto moved_total = model::RecomputeTrxJasaTotalTx(*target);
    if (!moved_total.ok()) return Fail<R>(moved_total.error);
  }
  return written;
}

Status DeleteTrxJasaDetail(db::Tx& tx, const auth::Scope& scope, std::string_view code, int64_t id) {
  auto order = model::RowLocks::ServiceOrder(tx, code, scope);
  if (!order.ok()) return Fail(order.error);
  const model::Locked<model::TrxJasaTables>& locked = *order.value;
  // The line's contents are not used; the read makes an unknown id fail before the delete.
  auto line = model::GetTrxJasaDetailTx(locked, id);
  if (!line.ok()) return Fail(line.error);
  Status removed = model::DeleteTrxJasaDetailTx(locked, id);
  if (!removed.ok()) return removed;
  // Recomputed after the delete, so the removed line no longer counts.
  auto total = model::RecomputeTrxJasaTotalTx(locked);
  return total.ok() ? OkStatus() : Fail(total.error);
}

}  // namespace kb::flows
