#pragma once
// The one creation of a stock document, shared by sales (flows/trx_jual) and purchases
// (flows/trx_beli): a kind struct says what differs (the records it writes, the stock change of a
// line, the debt it opens, whether it pays from the cash drawer); the order of the steps, the
// checks and the locks are here once.
//
// Everything runs on the caller's transaction, and nothing is written before every refusal has
// been made:
//   1. the input's figures (the kind's check, which the caller ran: only a checked request comes
//      in) and the caller's company, before any statement;
//   2. the row locks in the house's order (model/row_locks.hpp): the company row with the newest
//      drawer row when the document pays from the drawer ("Saldo tidak cukup" here), then, in one
//      statement, every stock row of the request's products, which also proves that the products
//      and the outlet are the document's company's;
//   3. per line its stock change from the locked stock row as the earlier lines left it ("Stok
//      kurang" / "Stok habis" for a sale);
//   4. the code (NextCodeTx: a counter of the kind's sequence, which locks nothing), one time
//      stamp for every stamp of the document (for a drawer payment never earlier than the newest
//      drawer row), then the header, all lines in one statement, all stock rows in one statement,
//      the drawer row and the debt.
// Two documents therefore never wait on each other's rows in opposite orders.
// Round trips on PostgreSQL: BEGIN goes out with the stock lock, then the code, then the header;
// the lines, the stock rows, the drawer row and the debt are deferred writes (db::Executor::Defer),
// which the COMMIT takes along: four in all, at any line count.
// The caller rolls back on failure.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "auth/scope.hpp"
#include "db/database.hpp"
#include "model/company_saldo.hpp"
#include "model/references.hpp"
#include "model/row_locks.hpp"
#include "model/server.hpp"
#include "model/stok.hpp"
#include "model/trx_code.hpp"
#include "utils/result.hpp"
#include "utils/time.hpp"

namespace kb::flows {

using model::kNominalInvalid;
using model::kPriceInvalid;
using model::kQtyInvalid;
using model::kStokDipakaiInvalid;

inline constexpr const char* kStokKurang = "Stok kurang";
inline constexpr const char* kStokHabis = "Stok habis";
inline constexpr const char* kSaldoTidakCukup = "Saldo tidak cukup";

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
//     request line holding the columns of its stored line as Row), LineRow: the stored line;
//   kCode (model::CodeKind), PaysFromDrawer(in);
//   InsertHeader(tx, header, checked, scope) -> Result<Header>, with what the kind sets on the
//     header besides code, creator and stamp;
//   NewLine(body, code, at) -> LineRow (the model's line builder), InsertLines(tx, lines, scope) ->
//     Status (one statement);
//   NextStock(stock, line) -> Result<StockAfter>;
//   OpenDebt(tx, in, stamp, scope) -> Status (writes nothing when the document opens none);
//   DrawerRow(in, newest, stamp) -> model::KasLaciTables, for kinds that pay from the drawer (a
//     kind without it never does).
template <class Kind>
auto CreateDocument(db::Executor& tx, const auth::Scope& scope, const typename Kind::Checked& checked, int64_t user_id)
    -> Result<decltype(checked.in.Header)> {
  const auto& in = checked.in;
  using Header = decltype(checked.in.Header);
  const int64_t comp_id = in.Header.Comp_Id;
  if (!scope.Allows(comp_id)) return Fail<Header>(auth::kNotAuthorized);
  const auth::Scope document = scope.Within(comp_id);

  // Every line's product, and the outlet, must be the document's company's (a sale of one company
  // must never move another's stock). An absent product id names no product.
  std::vector<int64_t> products;
  for (const auto& line : in.Produks) {
    if (line.Row.Produk_Id <= 0) return Fail<Header>(model::kNotFound);
    products.push_back(line.Row.Produk_Id);
  }

  // The company row and its newest drawer row first (RowLocks::Drawer), then the stock rows. A
  // document refused for the drawer is refused for a foreign product or outlet first.
  std::optional<model::Locked<model::KasLaciTables>> newest;
  if (Kind::PaysFromDrawer(in)) {
    auto drawer = model::RowLocks::Drawer(tx, comp_id, document);
    if (!drawer.ok()) return Fail<Header>(drawer.error);
    if (in.Header.Grand_Total > (*drawer.value)->Total_Saldo) {
      std::vector<model::Reference> refs{{&model::kOutletRows, in.Header.Outlet_Id}};
      for (int64_t id : products) refs.push_back({&model::kProdukRows, id});
      if (Status owned = model::ReferencesInCompany(tx, comp_id, refs); !owned.ok()) return Fail<Header>(owned.error);
      return Fail<Header>(kSaldoTidakCukup);
    }
    newest.emplace(std::move(*drawer.value));
  }
  // The stock rows, with the products and the outlet checked in the same statement.
  auto locked = model::RowLocks::DocumentStock(tx, comp_id, in.Header.Outlet_Id, products);
  if (!locked.ok()) return Fail<Header>(locked.error);
  const model::StockRows& rows = *locked.value;
  // Each line's stock change, from the stock row as the earlier lines left it.
  std::vector<model::StokTables> stock;
  stock.reserve(rows.size());
  for (const auto& row : rows) stock.push_back(*row);
  for (const auto& line : in.Produks) {
    auto at = std::lower_bound(stock.begin(), stock.end(), line.Row.Produk_Id,
                               [](const model::StokTables& row, int64_t key) { return row.Produk_Id < key; });
    auto after = Kind::NextStock(*at, line);
    if (!after.ok()) return Fail<Header>(after.error);
    at->Jml = after.value->jml;
    at->Hpp = after.value->hpp;
  }
  std::vector<model::StockWrite> writes;
  writes.reserve(rows.size());
  for (size_t i = 0; i < rows.size(); ++i) writes.push_back({&rows[i], stock[i].Jml, stock[i].Hpp});

  // The code last, after every check that can refuse the document: a counter taken is not given
  // back, so a refusal before this point leaves no gap in the kind's codes.
  auto code = model::NextCodeTx(tx, Kind::kCode);
  if (!code.ok()) return Fail<Header>(code.error);
  DocumentStamp stamp{std::move(*code.value), user_id, newest ? model::DrawerStampAfter(**newest) : utils::NowUtc()};
  Header made = in.Header;
  made.Id = 0;
  made.Trx_Code = stamp.code;
  made.Created_By = user_id;
  made.Created_At = stamp.at;
  auto header = Kind::InsertHeader(tx, std::move(made), checked, document);
  if (!header.ok()) return header;
  std::vector<typename Kind::LineRow> lines;
  lines.reserve(in.Produks.size());
  for (const auto& line : in.Produks) {
    typename Kind::LineRow body = line.Row;
    body.Comp_Id = in.Header.Comp_Id;
    body.Outlet_Id = in.Header.Outlet_Id;
    lines.push_back(Kind::NewLine(body, stamp.code, stamp.at));
  }
  if (Status written = Kind::InsertLines(tx, lines, document); !written.ok()) return Fail<Header>(written.error);
  if (Status set = model::SetStocksTx(tx, writes); !set.ok()) return Fail<Header>(set.error);

  if constexpr (requires { &Kind::DrawerRow; }) {
    if (newest) {
      Status moved = model::AppendDrawerRowTx(tx, *newest, Kind::DrawerRow(in, **newest, stamp));
      if (!moved.ok()) return Fail<Header>(moved.error);
    }
  }
  if (Status debt = Kind::OpenDebt(tx, in, stamp, document); !debt.ok()) return Fail<Header>(debt.error);
  return header;
}

}  // namespace kb::flows
