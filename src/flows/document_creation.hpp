#pragma once
// The one creation of a stock document, shared by sales (flows/trx_jual) and purchases
// (flows/trx_beli): a kind struct says what differs (the records it writes, the stock change of a
// line, the debt it opens, whether it pays from the cash drawer); the order of the steps, the
// checks and the locks are here once.
//
// Everything runs on the caller's transaction, and nothing is written before every refusal has
// been made. The refusals are the kind's table (kSaleRefusals in flows/trx_jual.hpp,
// kPurchaseRefusals in flows/trx_beli.hpp), tried in its order by steps 1 to 3 (CreateDocument);
// step 4 (WriteDocument) is the point past which a document is refused no more:
//   1. the input's figures (the kind's check, which the caller ran: only a checked request comes
//      in) and the caller's company, before any statement;
//   2. the row locks in the house's order (model/row_locks.hpp): the company row with the newest
//      drawer row when the document pays from the drawer (the drawer's refusals here), then, in
//      one statement, every stock row of the request's products, which also proves that the
//      products and the outlet are the document's company's;
//   3. per line its stock change from the locked stock row as the earlier lines left it (the
//      kind's NextStock);
//   4. the code (NextCodeTx: a counter of the kind's sequence, which locks nothing), one time
//      stamp for every stamp of the document (for a drawer payment never earlier than the newest
//      drawer row), then the header, all lines in one statement, all stock rows in one statement,
//      the drawer row and the debt.
// Two documents therefore never wait on each other's rows in opposite orders.
// Round trips on PostgreSQL: the locks are sent ahead (db::Executor::DeferQuery) and go out with
// BEGIN and the code in one pipeline; the code's statement takes its counter only when the rows
// it finds locked let the document through (the stock rows all there and, for a sale, holding
// every line's units; the drawer holding the total), so a refused document takes no counter. The
// refusals are then decided from that one answer, and a refused document sends its ROLLBACK (and,
// for a product or outlet not found, the statement that tells which).
// The header, sent ahead too, the lines, the stock rows, the drawer row and the debt go out with
// the COMMIT, in one pipeline, and the answer is built from the header row the insert gives back
// there: with the session check, three round trips at any line count. (A purchase refused for a
// figure beyond 64 bits or beyond a double leaves its counter unused, as a rollback does.) On
// MySQL every statement runs when it is made, and the code is taken after the refusals.
// The caller rolls back on failure.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "auth/scope.hpp"
#include "db/database.hpp"
#include "db/record.hpp"
#include "flows/refusals.hpp"
#include "model/company_saldo.hpp"
#include "model/later.hpp"
#include "model/references.hpp"
#include "model/row_locks.hpp"
#include "model/server.hpp"
#include "model/stok.hpp"
#include "model/trx_code.hpp"
#include "utils/result.hpp"
#include "utils/time.hpp"

namespace kb::flows {

// What a document carries besides its own input, the same for every line.
struct DocumentStamp {
  std::string code;
  int64_t user_id = 0;
  utils::Time at;
};

// The stock row after one line.
struct StockAfter {
  int64_t jml = 0;
  double hpp = 0;
};

// The amounts of a debt a document opens: a finite nominal of 0 or more, of which the document paid
// at once (`paid`, terbayar) at most the whole, so that its remainder (nominal − paid) is never
// below 0, as a debt created directly cannot have one either.
inline bool ValidDebt(double nominal, double paid) {
  return std::isfinite(nominal) && nominal >= 0 && paid >= 0 && paid <= nominal;
}

// a + b for stock quantities, or nothing when it leaves 64 bits.
inline std::optional<int64_t> AddQuantity(int64_t a, int64_t b) {
  int64_t sum = 0;
  if (__builtin_add_overflow(a, b, &sum)) return std::nullopt;
  return sum;
}

// What every debt a document opens carries: the document's code, company, outlet, creator and time
// stamp, the nominal, what the document paid at once, and the rest.
template <class Debt, class Header>
Debt DocumentDebt(const Header& header, const DocumentStamp& stamp, double nominal) {
  Debt debt;
  debt.Trx_Code = stamp.code;
  debt.Nominal = nominal;
  debt.Jmlh_Terbayar = header.Terbayar;
  debt.Sisa = nominal - header.Terbayar;
  debt.Created_By = stamp.user_id;
  debt.Created_At = stamp.at;
  debt.Comp_Id = header.Comp_Id;
  debt.Outlet_Id = header.Outlet_Id;
  return debt;
}

// Kind (see trx_jual.cpp, trx_beli.cpp) provides:
//   Checked: the request as its check passed it (the input as `in`, with Header and Produks, each
//     request line holding the columns of its stored line as Row), Header: the stored header,
//     LineRow: the stored line;
//   Step and kRefusals: the kind's refusal table (flows/refusals.hpp), whose steps include
//     kCompany, kNoProductId, kNotOfCompany and kNoStockRow, and for a kind that pays from the
//     drawer kNoDrawer and kSaldoTidakCukup;
//   kCode (model::CodeKind), PaysFromDrawer(in);
//   InsertHeader(tx, header, checked, scope) -> Result<model::Later<Header>>, with what the kind
//     sets on the header besides code, creator and stamp, the insert sent ahead (it goes out with
//     the COMMIT);
//   NewLine(body, code, at) -> LineRow (the model's line builder), InsertLines(tx, lines, scope) ->
//     Status (one statement);
//   NextStock(stock, line) -> Result<StockAfter>, refusing from kRefusals;
//   Takes(line) -> units, for kinds whose lines take units out of stock (a sale): the stock a line
//     needs, so that the code is taken only when the stock rows hold every line's units;
//   OpenDebt(tx, in, stamp, scope) -> Status (writes nothing when the document opens none);
//   DrawerRow(in, newest, stamp) -> model::KasLaciTables, for kinds that pay from the drawer (a
//     kind without it never does).

// The writes of a document past every refusal of its kind's table: the code, the lines, the stock
// rows, the drawer row (`newest`: the locked newest drawer row, for a document paying from the
// drawer), the header and the debt. Nothing here refuses: a failure is a failed statement.
template <class Kind>
Result<model::Later<typename Kind::Header>> WriteDocument(db::Tx& tx, const auth::Scope& document,
                                                          const typename Kind::Checked& checked, int64_t user_id,
                                                          model::CodeAlong& code,
                                                          const model::Locked<model::KasLaciTables>* newest,
                                                          std::span<const model::StockWrite> writes) {
  using R = model::Later<typename Kind::Header>;
  const auto& in = checked.in;
  // The code taken with the locks, or taken now.
  auto taken = code.Take(tx);
  if (!taken.ok()) return Fail<R>(taken.error);
  DocumentStamp stamp{std::move(*taken.value), user_id, newest ? model::DrawerStampAfter(**newest) : utils::NowUtc()};
  typename Kind::Header made = in.Header;
  made.Id = 0;
  made.Trx_Code = stamp.code;
  made.Created_By = user_id;
  made.Created_At = stamp.at;
  std::vector<typename Kind::LineRow> lines;
  lines.reserve(in.Produks.size());
  for (const auto& line : in.Produks) {
    typename Kind::LineRow body = line.Row;
    body.Comp_Id = in.Header.Comp_Id;
    body.Outlet_Id = in.Header.Outlet_Id;
    lines.push_back(Kind::NewLine(body, stamp.code, stamp.at));
  }
  if (Status written = Kind::InsertLines(tx, lines, document); !written.ok()) return Fail<R>(written.error);
  if (Status set = model::SetStocksTx(writes); !set.ok()) return Fail<R>(set.error);

  if constexpr (requires { &Kind::DrawerRow; }) {
    if (newest) {
      Status moved = model::AppendDrawerRowTx(*newest, Kind::DrawerRow(in, **newest, stamp));
      if (!moved.ok()) return Fail<R>(moved.error);
    }
  }
  // The header's insert takes the company's list-count row (its trigger), which every document of
  // the company waits for until this transaction ends: it goes after the writes of rows this
  // transaction has locked already, so that the row is held for the header, the debt and the
  // COMMIT only.
  auto header = Kind::InsertHeader(tx, std::move(made), checked, document);
  if (!header.ok()) return header;
  if (Status debt = Kind::OpenDebt(tx, in, stamp, document); !debt.ok()) return Fail<R>(debt.error);
  return header;
}

// The creation: the refusals of Kind::kRefusals in the table's order, then WriteDocument.
template <class Kind>
Result<model::Later<typename Kind::Header>> CreateDocument(db::Tx& tx, const auth::Scope& scope,
                                                           const typename Kind::Checked& checked, int64_t user_id) {
  const auto& in = checked.in;
  using R = model::Later<typename Kind::Header>;
  using Step = typename Kind::Step;
  constexpr const auto& refusals = Kind::kRefusals;
  const int64_t comp_id = in.Header.Comp_Id;
  if (!scope.Allows(comp_id)) return Refuse<R>(refusals[Step::kCompany]);
  const auth::Scope document = scope.Within(comp_id);

  // Every line's product, and the outlet, must be the document's company's (a sale of one company
  // must never move another's stock). An absent product id names no product.
  std::vector<int64_t> products;
  for (const auto& line : in.Produks) {
    if (line.Row.Produk_Id <= 0) return Refuse<R>(refusals[Step::kNoProductId]);
    products.push_back(line.Row.Produk_Id);
  }

  // The locks, sent ahead in the house's order: the company row and its newest drawer row
  // (RowLocks::Drawer) when the document pays from the drawer, then the stock rows, with the
  // products and the outlet checked in the same statement.
  std::optional<model::DrawerLock> drawer;
  if (Kind::PaysFromDrawer(in)) drawer.emplace(model::RowLocks::DrawerAhead(tx, comp_id, document));
  const model::StockLock stock = model::RowLocks::DocumentStockAhead(tx, comp_id, in.Header.Outlet_Id, products);
  // The code goes out with the locks, taken only when what they lock lets the document through (a
  // counter taken is not given back, so a refused document must leave no gap in the kind's codes):
  // the stock rows all there, each holding the units the lines take out of it, and the drawer
  // holding the total.
  std::vector<std::pair<int64_t, int64_t>> least;
  if constexpr (requires { Kind::Takes(in.Produks.front()); }) {
    for (const auto& line : in.Produks) {
      auto at = std::find_if(least.begin(), least.end(), [&](const auto& p) { return p.first == line.Row.Produk_Id; });
      if (at == least.end()) at = least.insert(least.end(), {line.Row.Produk_Id, 0});
      at->second = AddQuantity(at->second, Kind::Takes(line)).value_or(std::numeric_limits<int64_t>::max());
    }
  }
  db::Condition passes = stock.Holds(least);
  if (drawer) passes.And(drawer->Covers(in.Header.Grand_Total));
  model::CodeAlong code(tx, Kind::kCode, !stock.answered(), passes);

  // A document refused for the drawer is refused for a foreign product or outlet first.
  std::optional<model::Locked<model::KasLaciTables>> newest;
  if constexpr (requires { &Kind::DrawerRow; }) {
    if (drawer) {
      auto locked = drawer->Take();
      if (!locked.ok()) return refusals.template Answer<R>(locked.error, {Step::kNoDrawer});
      if (in.Header.Grand_Total > (*locked.value)->Total_Saldo) {
        std::vector<model::Reference> refs{{&model::kOutletRows, in.Header.Outlet_Id}};
        for (int64_t id : products) refs.push_back({&model::kProdukRows, id});
        if (Status owned = model::ReferencesInCompany(tx, comp_id, refs); !owned.ok()) {
          return refusals.template Answer<R>(owned.error, {Step::kNotOfCompany});
        }
        return Refuse<R>(refusals[Step::kSaldoTidakCukup]);
      }
      newest.emplace(std::move(*locked.value));
    }
  }
  auto locked = stock.Take();
  if (!locked.ok()) return refusals.template Answer<R>(locked.error, {Step::kNotOfCompany, Step::kNoStockRow});
  model::StockRows& rows = *locked.value;
  // Each line's stock change, from the stock row as the earlier lines left it.
  std::vector<model::StokTables> changed;
  changed.reserve(rows.size());
  for (const auto& row : rows) changed.push_back(*row);
  for (const auto& line : in.Produks) {
    auto at = std::lower_bound(changed.begin(), changed.end(), line.Row.Produk_Id,
                               [](const model::StokTables& row, int64_t key) { return row.Produk_Id < key; });
    auto after = Kind::NextStock(*at, line);
    if (!after.ok()) return Fail<R>(after.error);
    at->Jml = after.value->jml;
    at->Hpp = after.value->hpp;
  }
  std::vector<model::StockWrite> writes;
  writes.reserve(rows.size());
  for (size_t i = 0; i < rows.size(); ++i) writes.push_back({std::move(rows[i]), changed[i].Jml, changed[i].Hpp});

  // The point of no refusal: the document has passed every entry of its kind's table.
  return WriteDocument<Kind>(tx, document, checked, user_id, code, newest ? &*newest : nullptr, writes);
}

}  // namespace kb::flows
