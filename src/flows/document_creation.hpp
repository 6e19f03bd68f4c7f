#pragma once
// The one creation of a stock document, shared by sales (flows/trx_jual) and purchases
// (flows/trx_beli): a kind struct says what differs (the records it writes, the stock change of a
// line, the debt it opens, whether it pays from the cash drawer); the order of the steps, the
// checks and the locks are here once.
//
// Everything runs on the caller's transaction, and nothing is written before every refusal that
// needs no row lock has been made:
//   1. the input's figures (CheckInput of the kind), the caller's company, and the products (and
//      outlet) of the document's company, in one statement;
//   2. the row locks in the house's order: the company row with the newest drawer row when the
//      document pays from the drawer ("Saldo tidak cukup" here), then every stock row of the
//      request's products by ascending product id (LockInOrder);
//   3. per line its stock change from the locked stock row as the earlier lines left it ("Stok
//      kurang" / "Stok habis" for a sale);
//   4. the code (NextCodeTx: a counter of the kind's sequence, which locks nothing), one time
//      stamp for every stamp of the document (for a drawer payment never earlier than the newest
//      drawer row), then the header, the lines, the drawer row and the debt.
// Two documents therefore never wait on each other's rows in opposite orders.
// The caller rolls back on failure.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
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

template <class T>
Status StatusOf(const Result<T>& result) {
  return result.ok() ? OkStatus() : Fail(result.error);
}

// A debt's nominal: a finite amount of 0 or more.
inline bool ValidNominal(double nominal) { return std::isfinite(nominal) && nominal >= 0; }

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
//   Input (with the header columns as Header, and Produks), Parsed, Line;
//   kCode (model::CodeKind), kMayPayFromDrawer, PaysFromDrawer(in);
//   Check(in) -> Result<Parsed>: the refusals of the figures, before any statement;
//   Complete(header, parsed): what the kind sets on the header besides code, creator and stamp;
//   InsertHeader(tx, header, scope) -> Result<Header>;
//   MakeLine(in, line, stamp), InsertLine(tx, line, scope) -> Status, ProductOf(line);
//   NextStock(stock, line) -> Result<StockAfter>;
//   OpenDebt(tx, in, stamp, scope) -> Status (writes nothing when the document opens none);
//   DrawerRow(in, newest, stamp) -> model::KasLaciTables, for kinds that pay from the drawer.
template <class Kind>
auto CreateDocument(db::Executor& tx, const auth::Scope& scope, const typename Kind::Input& in, int64_t user_id)
    -> Result<decltype(in.Header)> {
  using Header = decltype(in.Header);
  const int64_t comp_id = in.Header.Comp_Id;
  auto parsed = Kind::Check(in);
  if (!parsed.ok()) return Fail<Header>(parsed.error);
  if (!scope.Allows(comp_id)) return Fail<Header>(auth::kNotAuthorized);
  const auth::Scope document = scope.Within(comp_id);

  // Every line's product, and the outlet, must be the document's company's (a sale of one company
  // must never move another's stock). An absent product id names no product.
  std::vector<int64_t> products;
  for (const auto& line : in.Produks) {
    const int64_t id = Kind::ProductOf(line);
    if (id <= 0) return Fail<Header>(model::kNotFound);
    products.push_back(id);
  }
  std::sort(products.begin(), products.end());
  products.erase(std::unique(products.begin(), products.end()), products.end());
  std::vector<model::Reference> refs{{&model::kOutletRows, in.Header.Outlet_Id}};
  for (int64_t id : products) refs.push_back({&model::kProdukRows, id});
  if (Status owned = model::ReferencesInCompany(tx, comp_id, refs); !owned.ok()) return Fail<Header>(owned.error);

  // The company row and its newest drawer row first (GetSaldoTerakhirByCompIdTx takes the company
  // lock through LockInOrder), then the stock rows.
  std::optional<model::KasLaciTables> newest;
  if (Kind::PaysFromDrawer(in)) {
    auto drawer = model::GetSaldoTerakhirByCompIdTx(tx, comp_id, document);
    if (!drawer.ok()) return Fail<Header>(drawer.error);
    if (in.Header.Grand_Total > drawer.value->Total_Saldo) return Fail<Header>(kSaldoTidakCukup);
    newest = std::move(*drawer.value);
  }
  // The products were found in the document's company just above, in this transaction: the stock
  // locks and reads need no second company check per product.
  const auth::Scope checked = auth::Scope::Unscoped();
  if (!products.empty()) {
    model::LockPlan plan;
    plan.stock_of = products;
    if (Status locked = model::LockInOrder(tx, std::move(plan), checked); !locked.ok()) return Fail<Header>(locked.error);
  }
  // Each line's stock change, from the stock row as the earlier lines left it.
  for (const auto& line : in.Produks) {
    const int64_t id = Kind::ProductOf(line);
    auto stock = model::GetStokByProdukIdForUpdateTx(tx, id, checked);
    if (!stock.ok()) return Fail<Header>(stock.error);
    auto after = Kind::NextStock(*stock.value, line);
    if (!after.ok()) return Fail<Header>(after.error);
    if (Status set = model::SetStokTx(tx, id, after.value->jml, after.value->hpp); !set.ok()) {
      return Fail<Header>(set.error);
    }
  }

  // The code last, after every check that can refuse the document: a counter taken is not given
  // back, so a refusal before this point leaves no gap in the kind's codes.
  auto code = model::NextCodeTx(tx, Kind::kCode);
  if (!code.ok()) return Fail<Header>(code.error);
  DocumentStamp stamp{std::move(*code.value), user_id, newest ? model::DrawerStampAfter(*newest) : utils::NowUtc()};
  Header made = in.Header;
  made.Id = 0;
  made.Trx_Code = stamp.code;
  made.Created_By = user_id;
  made.Created_At = stamp.at;
  Kind::Complete(made, *parsed.value);
  auto header = Kind::InsertHeader(tx, std::move(made), document);
  if (!header.ok()) return header;
  for (const auto& line : in.Produks) {
    auto written = Kind::InsertLine(tx, Kind::MakeLine(in, line, stamp), document);
    if (!written.ok()) return Fail<Header>(written.error);
  }

  if constexpr (Kind::kMayPayFromDrawer) {
    if (newest) {
      auto moved = model::CreateCompanySaldoTx(tx, Kind::DrawerRow(in, *newest, stamp), document);
      if (!moved.ok()) return Fail<Header>(moved.error);
    }
  }
  if (Status debt = Kind::OpenDebt(tx, in, stamp, document); !debt.ok()) return Fail<Header>(debt.error);
  return header;
}

}  // namespace kb::flows
