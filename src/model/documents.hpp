#pragma once
// What the sale and purchase tables share below their own files: the reads by code, the list, the
// line writes and the deletion. Each operation is written once over a document kind K, a traits
// struct of the table's own file that gives:
//   Header, Line               the header row and the line row (also the body of a line update)
//   kHeaderTable, kLineTable   the two tables; kLineCode the line column holding the document code
//   HeaderRows(), LineRows()   the two tables as the table toolkit writes them
//   kLineOrder                 the order of a document's lines (nullptr: as the database gives them)
//   kAnswersStored             whether a new header is answered as stored or as inserted
//   HeaderColumns()            the header's select list, qualified
//   Spelled(ex, cols)          the header's columns as the insert names them (reserved words quoted)
//   kStatements                the names of the kind's writes in the statement log (Statements)
//   Code(line)                 the line's document code
//   CheckPrices(line)          the refusals of its prices and quantities other than qty
//   ClearUnwritten(line)       clears the fields a line update never writes (a key of its own)
//   NewLine(body, code, now)   the line a line add stores from its body
//   Insert(tx, line, scope)    the line insert
#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "auth/scope.hpp"
#include "db/database.hpp"
#include "db/record.hpp"
#include "model/document_records.hpp"
#include "model/list.hpp"
#include "model/produk.hpp"
#include "model/references.hpp"
#include "model/row_locks.hpp"
#include "model/server.hpp"
#include "model/table.hpp"
#include "utils/pagination.hpp"
#include "utils/result.hpp"
#include "utils/time.hpp"

namespace kb::model::documents {

// The names of a kind's locks and writes in the statement log (db::Named), "<table>.<what>".
struct Statements {
  const char* header_lock;     // RowLocks::DocumentHeader
  const char* header_company;  // the company of the document bearing a code (a line write's check)
  const char* header_insert;
  const char* header_delete;
  const char* line_lock;    // RowLocks::DocumentLines
  const char* line_insert;  // one line, or every line of a new document in one statement
  const char* line_update;
  const char* line_delete;
};

// The list keys of both kinds: "search" (the code contains the value, any letter case; sets the
// page to 1), "comp_id", "outlet_id" and "customer_id" (equal; text that is no integer fails the
// list), "customer_nama" and "trx_code" (equal as given). A part acts on every key it contains;
// the other query keys the handlers pass narrow nothing.
inline constexpr table::CriteriaKey kListKeys[] = {
    {"search", KeyEffect::Search, "LOWER(trx_code) LIKE ?"},
    {"comp_id", KeyEffect::EqualInteger, "comp_id = ?"},
    {"outlet_id", KeyEffect::EqualInteger, "outlet_id = ?"},
    {"customer_id", KeyEffect::EqualInteger, "customer_id = ?"},
    {"customer_nama", KeyEffect::Equal, "customer_nama = ?"},
    {"trx_code", KeyEffect::Equal, "trx_code = ?"},
};
inline constexpr table::CriteriaRules kListRules{kListKeys, KeyMatch::Contains, false, false, kListFailed};

// The documents within the scope, newest id first; the total counts the same rows. The count's
// failure kNotFound, the page's (and criteria's) kListFailed.
template <class K>
Result<ListPage<typename K::Header>> List(db::Executor& ex, utils::Pagination& pagination, std::string_view criteria,
                                          const auth::Scope& scope) {
  using H = typename K::Header;
  static const table::ListSource source{K::kHeaderTable, K::HeaderColumns(), nullptr, "comp_id", kListRules,
                                               K::kHeaderTable};
  auto start = table::StartList(source, scope, criteria);
  if (!start.ok()) return Fail<ListPage<H>>(start.error);
  auto& [q, found] = *start.value;
  if (found.searched) pagination.Page = 1;
  q.order = "id DESC";
  return RunList<H>(ex, q, pagination, ListErrors{kNotFound, kListFailed}, [](const db::Row& row) {
    H record{};
    db::ReadRecord(row, record);
    return record;
  });
}

// The first header (lowest id) bearing the code within the scope; nothing when none. Throws
// db::Error.
template <class K>
std::optional<typename K::Header> HeaderByCode(db::Executor& ex, std::string_view code, const auth::Scope& scope) {
  const std::string table = K::kHeaderTable;
  std::vector<db::Param> params{std::string(code)};
  std::string sql = "SELECT " + K::HeaderColumns() + " FROM " + table + " WHERE " + table + ".trx_code = ? AND " +
                    scope.Condition(table + ".comp_id", params) + " ORDER BY " + table + ".id LIMIT 1";
  auto rows = ex.Query(sql, params);
  if (rows.empty()) return std::nullopt;
  typename K::Header row{};
  db::ReadRecord(rows.row(0), row);
  return row;
}

// The header by code within the scope. kNotFound, kReadFailed.
template <class K>
Result<typename K::Header> ReadByCode(db::Executor& ex, std::string_view code, const auth::Scope& scope) {
  using H = typename K::Header;
  try {
    auto row = HeaderByCode<K>(ex, code, scope);
    if (!row) return Fail<H>(kNotFound);
    return Ok(std::move(*row));
  } catch (const db::Error& e) {
    return Fail<H>(kReadFailed, e);
  }
}

// The header insert of a new document, sent ahead: it goes out with the transaction's next
// statement or its COMMIT. The answer is the header as the kind answers it (K::kAnswersStored): as
// stored, the column defaults the insert left out filled in (a purchase, whose updated_at takes
// its column's default: table::CreateStoredSent), or as inserted, with its new id (a sale:
// table::CreateSent). auth::kNotAuthorized outside the scope; kInsertFailed.
template <class K>
Result<Later<typename K::Header>> CreateHeader(db::Executor& tx, typename K::Header header, const auth::Scope& scope) {
  using H = typename K::Header;
  if (!scope.Allows(header.Comp_Id)) return Fail<Later<H>>(auth::kNotAuthorized);
  const table::Table& rows = K::HeaderRows();
  db::Columns cols = K::Spelled(tx, table::FieldsButId(header, rows.key));
  const db::Named name(K::kStatements.header_insert);
  if constexpr (K::kAnswersStored) {
    return table::CreateStoredSent<H>(tx, rows, cols, K::HeaderColumns());
  } else {
    return table::CreateSent(tx, rows, std::move(header), cols, table::Send::kWithNext);
  }
}

// The products of the ids within the scope, by id. Throws db::Error.
inline std::map<int64_t, ProdukTables> ProductsById(db::Executor& ex, const std::vector<int64_t>& ids,
                                                    const auth::Scope& scope) {
  std::map<int64_t, ProdukTables> out;
  if (ids.empty()) return out;
  static const std::string columns = db::SelectList<ProdukRow>("produk");
  std::vector<db::Param> params;
  std::string in;
  for (int64_t id : ids) {
    in += in.empty() ? "?" : ", ?";
    params.emplace_back(id);
  }
  std::string sql = "SELECT " + columns + " FROM produk WHERE produk.id IN (" + in + ") AND " +
                    scope.Condition("produk.comp_id", params);
  auto rows = ex.Query(sql, params);
  for (size_t i = 0; i < rows.rows(); ++i) {
    ProdukRow row;
    db::ReadRecord(rows.row(i), row);
    static_cast<ProdukRow&>(out[row.Id]) = std::move(row);
  }
  return out;
}

// The header by code within the scope with the lines of its company under that code, each with
// its product, in three reads: the header, its lines, and the lines' products in one statement
// (none without lines). kNotFound for a missing header, kReadFailed when the header or the lines
// cannot be read; kNotFound when the products cannot be read or a line's product is missing (or of
// another company).
template <class K>
Result<DocumentData<typename K::Header, typename K::Line>> ReadWithLines(db::Executor& ex, std::string_view code,
                                                                         const auth::Scope& scope) {
  using Data = DocumentData<typename K::Header, typename K::Line>;
  auto header = ReadByCode<K>(ex, code, scope);
  if (!header.ok()) return Fail<Data>(header.error);
  Data data;
  data.Header_Row = std::move(*header.value);
  try {
    static const std::string columns = db::SelectList<typename K::Line>();
    std::string sql = "SELECT " + columns + " FROM " + K::kLineTable + " WHERE " + K::kLineCode +
                      " = ? AND comp_id = ?";
    if (K::kLineOrder != nullptr) sql += std::string(" ORDER BY ") + K::kLineOrder;
    auto rows = ex.Query(sql, {std::string(code), data.Header_Row.Comp_Id});
    data.Produks.resize(rows.rows());
    for (size_t i = 0; i < rows.rows(); ++i) db::ReadRecord(rows.row(i), static_cast<typename K::Line&>(data.Produks[i]));
  } catch (const db::Error& e) {
    return Fail<Data>(kReadFailed, e);
  }
  std::vector<int64_t> ids;
  for (const auto& line : data.Produks) ids.push_back(line.Produk_Id);
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  try {
    auto products = ProductsById(ex, ids, scope.Within(data.Header_Row.Comp_Id));
    for (auto& line : data.Produks) {
      auto found = products.find(line.Produk_Id);
      if (found == products.end()) return Fail<Data>(kNotFound);
      line.Produk = found->second;
    }
  } catch (const db::Error& e) {
    return Fail<Data>(kNotFound, e);
  }
  return Ok(std::move(data));
}

// The company of the document bearing the code, nothing when none does. Throws db::Error.
template <class K>
std::optional<int64_t> DocumentCompany(db::Executor& ex, std::string_view code) {
  const db::Named name(K::kStatements.header_company);
  auto doc = ex.Query(std::string("SELECT comp_id FROM ") + K::kHeaderTable +
                          " WHERE trx_code = ? ORDER BY id LIMIT 1",
                      {std::string(code)});
  if (doc.empty()) return std::nullopt;
  return doc.row(0).Int(0);
}

// Line writes under a code: a document bearing it must be within the scope. kNotFound, kReadFailed.
template <class K>
Status DocumentInScope(db::Executor& tx, std::string_view code, const auth::Scope& scope) {
  try {
    auto comp_id = DocumentCompany<K>(tx, code);
    if (comp_id && !scope.Allows(*comp_id)) return Fail(kNotFound);
  } catch (const db::Error& e) {
    return Fail(kReadFailed, e);
  }
  return OkStatus();
}

// A line of company comp_id may sit under the code, name the product and stand at the outlet: the
// document bearing the code, when there is one, is of that company, and the product and the outlet
// (none: not checked) are that company's, the two checked in one statement. kNotFound, kReadFailed.
template <class K>
Status PlaceAllowed(db::Executor& tx, std::string_view code, int64_t produk_id, int64_t comp_id,
                    std::optional<int64_t> outlet_id) {
  if (produk_id == 0) return Fail(kNotFound);
  try {
    auto doc_company = DocumentCompany<K>(tx, code);
    if (doc_company && *doc_company != comp_id) return Fail(kNotFound);
  } catch (const db::Error& e) {
    return Fail(kReadFailed, e);
  }
  return ReferencesInCompany(tx, comp_id, {{&kProdukRows, produk_id}, {&kOutletRows, outlet_id}});
}

// The quantity (above 0 when adding; below 0 never) and the kind's prices of a line to be written.
template <class K>
Status CheckLine(const typename K::Line& line, bool adding) {
  if (adding ? line.Qty <= 0 : line.Qty < 0) return Fail(kQtyInvalid);
  return K::CheckPrices(line);
}

// A line add: the line built from the body under the code, its values checked, its company within
// the scope (auth::kNotAuthorized), its place allowed (PlaceAllowed), then inserted.
template <class K>
Result<typename K::Line> AddLine(db::Executor& tx, std::string_view code, const typename K::Line& body,
                                 const auth::Scope& scope) {
  using L = typename K::Line;
  L line = K::NewLine(body, std::string(code), utils::NowUtc());
  if (Status st = CheckLine<K>(line, true); !st.ok()) return Fail<L>(st.error);
  if (!scope.Allows(line.Comp_Id)) return Fail<L>(auth::kNotAuthorized);
  if (Status st = PlaceAllowed<K>(tx, code, line.Produk_Id, line.Comp_Id, line.Outlet_Id); !st.ok()) {
    return Fail<L>(st.error);
  }
  return K::Insert(tx, line, scope);
}

// A line update: writes the body's non-zero fields (but those ClearUnwritten clears) to every line
// under the code naming the product within the scope; no such line is no failure, a document of the
// code outside the scope kNotFound. The values written are checked; a written comp_id must be
// within the scope (auth::kNotAuthorized); a write that moves lines (code, product, company or
// outlet) must leave each at an allowed place (PlaceAllowed). Gives the line holding the written values.
// kInsertFailed when the write fails.
template <class K>
Result<typename K::Line> UpdateLines(db::Tx& tx, std::string_view code, int64_t produk_id,
                                     const typename K::Line& in, const auth::Scope& scope) {
  using L = typename K::Line;
  L line = in;
  K::ClearUnwritten(line);
  const db::Columns cols = db::NonZeroColumns(line, {});
  if (Status st = CheckLine<K>(line, false); !st.ok()) return Fail<L>(st.error);
  if (line.Comp_Id != 0 && !scope.Allows(line.Comp_Id)) return Fail<L>(auth::kNotAuthorized);
  if (Status st = DocumentInScope<K>(tx, code, scope); !st.ok()) return Fail<L>(st.error);
  if (cols.empty()) return Ok(std::move(line));

  // The company and outlet of each line to be written, as they will be after the write.
  std::vector<std::pair<int64_t, std::optional<int64_t>>> places;
  const bool outlet_written = line.Outlet_Id.value_or(0) != 0;
  try {
    for (const auto& locked : RowLocks::DocumentLines<K>(tx, code, produk_id, scope)) {
      places.emplace_back(line.Comp_Id != 0 ? line.Comp_Id : locked->Comp_Id,
                          outlet_written ? line.Outlet_Id : locked->Outlet_Id);
    }
  } catch (const db::Error& e) {
    return Fail<L>(kReadFailed, e);
  }
  if (places.empty()) return Ok(std::move(line));

  // A write that moves lines (code, product, company or outlet) must leave each at an allowed place.
  const std::string& new_code = K::Code(line);
  if (!new_code.empty() || line.Produk_Id != 0 || line.Comp_Id != 0 || outlet_written) {
    std::sort(places.begin(), places.end());
    places.erase(std::unique(places.begin(), places.end()), places.end());
    for (const auto& [comp_id, outlet_id] : places) {
      Status st = PlaceAllowed<K>(tx, new_code.empty() ? code : std::string_view(new_code),
                                  line.Produk_Id != 0 ? line.Produk_Id : produk_id, comp_id, outlet_id);
      if (!st.ok()) return Fail<L>(st.error);
    }
  }

  try {
    std::vector<db::Param> params{std::string(code), produk_id};
    const std::string where =
        std::string(K::kLineCode) + " = ? AND produk_id = ? AND " + scope.Condition("comp_id", params);
    const db::Named name(K::kStatements.line_update);
    table::UpdateWhere(tx, K::LineRows(), cols, where, params);
  } catch (const db::Error& e) {
    return Fail<L>(kInsertFailed, e);
  }
  return Ok(std::move(line));
}

// Deletes every line under the code naming the product within the scope; none is no failure, a
// document of the code outside the scope kNotFound. kDeleteFailed.
template <class K>
Status DeleteLines(db::Executor& tx, std::string_view code, int64_t produk_id, const auth::Scope& scope) {
  if (Status st = DocumentInScope<K>(tx, code, scope); !st.ok()) return st;
  try {
    std::vector<db::Param> params{std::string(code), produk_id};
    const std::string where =
        std::string(K::kLineCode) + " = ? AND produk_id = ? AND " + scope.Condition("comp_id", params);
    const db::Named name(K::kStatements.line_delete);
    table::RemoveWhere(tx, K::LineRows(), where, params);
  } catch (const db::Error& e) {
    return Fail(kDeleteFailed, e);
  }
  return OkStatus();
}

// Locks the first header bearing the code within the scope (RowLocks::DocumentHeader) and deletes
// that one row through its lock; its lines and debt stay under the code (the code counter never
// issues it again). Gives the deleted header. kNotFound, kReadFailed, kDeleteFailed.
template <class K>
Result<typename K::Header> DeleteByCode(db::Tx& tx, std::string_view code, const auth::Scope& scope) {
  using H = typename K::Header;
  std::optional<Locked<H>> row;
  try {
    row = RowLocks::DocumentHeader<K>(tx, code, scope);
  } catch (const db::Error& e) {
    return Fail<H>(kReadFailed, e);
  }
  if (!row) return Fail<H>(kNotFound);
  try {
    const db::Named name(K::kStatements.header_delete);
    table::RemoveRow(row->tx(), K::HeaderRows(), (*row)->Id);
  } catch (const db::Error& e) {
    return Fail<H>(kDeleteFailed, e);
  }
  return Ok(**row);
}

}  // namespace kb::model::documents
