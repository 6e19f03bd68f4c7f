/*
 * Keeps the two kinds of debt, payables and receivables, with one set of templates for listing,
 * direct creation, update and removal. A kind struct supplies the table, the code sequence, the
 * filter keys and the few switches by which the two differ, and the public functions pick the
 * kind. A debt opened by a document takes a shorter path: it keeps the code it arrives with and
 * its insert is deferred. Writes run on the executor the caller passes and are not committed here,
 * so the caller decides whether they last.
 */
#include "model/debts.hpp"

#include <optional>
#include <string_view>

#include "db/record.hpp"
#include "model/references.hpp"
#include "model/server.hpp"
#include "model/trx_code.hpp"

namespace kb::model {

namespace {

// A document's debt: its id is not answered, so the insert waits for the next statement.
template <class R>
Status InsertDocumentDebt(db::Executor& tx, const table::Table& rows, const R& td, const auth::Scope& scope) {
  // Checked before the insert is queued, so a refused debt leaves nothing waiting on the
  // transaction.
  if (!scope.Allows(td.Comp_Id)) return Fail(auth::kNotAuthorized);
  // One static per row type, so each table gets its own name, such as "trx_hutang.insert", and the
  // characters handed to db::Named stay valid after the call.
  static const std::string insert_name = std::string(R::TableName()) + ".insert";
  const db::Named name(insert_name.c_str());
  // The span presents the caller's record as a batch of one. Because sending is deferred, success
  // here does not yet mean the row is stored; a duplicate code can surface only with the next
  // statement or the COMMIT.
  return table::CreateMany(tx, rows, std::span<const R>(&td, 1), kInsertFailed, table::Send::kWithNext);
}

}  // namespace

Status CreateTrxHutangTx(db::Executor& tx, const TrxHutangTables& td, const auth::Scope& scope) {
  return InsertDocumentDebt(tx, kTrxHutangRows, td, scope);
}

Status CreateTrxPiutangTx(db::Executor& tx, const TrxPiutangTables& td, const auth::Scope& scope) {
  return InsertDocumentDebt(tx, kTrxPiutangRows, td, scope);
}

namespace {

// What sets payables and receivables apart; everything else is one implementation.
struct HutangKind {
  using Row = TrxHutangTables;
  using Input = InputTrxHutang;
  static constexpr const char* kTable = TrxHutangTable;
  static constexpr const table::Table& kRows = kTrxHutangRows;
  static constexpr CodeKind kCode = CodeKind::Hutang;
  // A failed read of an update.
  static constexpr const char* kUpdateReadFailed = kListFailed;
  // An update that writes no row (nothing to write included) fails.
  static constexpr bool kNoRowFails = true;
  // The update answers the row as read before the write.
  static constexpr bool kAnswerBeforeWrite = true;
  // Both name and code filters ignore letter case here, so "hut-" finds "HUT-" codes. The
  // direction key is "sort", while receivables call it "direction".
  static constexpr table::CriteriaKey kKeys[] = {
      {"search", KeyEffect::Search, "LOWER(trx_hutang.trx_code) LIKE ?", table::SearchForm::LowerContains},
      {"debitur_id", KeyEffect::EqualInteger, "debitur_id = ?"},
      {"role_debitur", KeyEffect::EqualInteger, "role_debitur = ?"},
      // Any part of the name, any letter case; a filter, not a search (the page stays).
      {"nama_debitur", KeyEffect::Equal, "LOWER(nama_debitur) LIKE CONCAT('%', LOWER(?), '%')"},
      {"order", KeyEffect::OrderColumn},
      {"sort", KeyEffect::OrderDirection},
      {"comp_id", KeyEffect::EqualInteger, "comp_id = ?"},
      {"outlet_id", KeyEffect::EqualInteger, "outlet_id = ?"},
  };
};

struct PiutangKind {
  using Row = TrxPiutangTables;
  using Input = InputTrxPiutang;
  static constexpr const char* kTable = TrxPiutangTable;
  static constexpr const table::Table& kRows = kTrxPiutangRows;
  static constexpr CodeKind kCode = CodeKind::Piutang;
  static constexpr const char* kUpdateReadFailed = kReadFailed;
  // With these two switches a receivable update that touches no row still succeeds, and its answer
  // shows the new values instead of the stored ones.
  static constexpr bool kNoRowFails = false;
  static constexpr bool kAnswerBeforeWrite = false;
  static constexpr table::CriteriaKey kKeys[] = {
      {"search", KeyEffect::Search, "trx_code LIKE ?", table::SearchForm::Contains, table::Empty::Take},
      {"kreditur_id", KeyEffect::EqualInteger, "kreditur_id = ?"},
      {"role_kreditur", KeyEffect::EqualInteger, "role_kreditur = ?"},
      {"nama_kreditur", KeyEffect::Equal, "nama_kreditur = ?"},
      {"order", KeyEffect::OrderColumn},
      {"direction", KeyEffect::OrderDirection},
      {"comp_id", KeyEffect::EqualInteger, "comp_id = ?"},
      {"outlet_id", KeyEffect::EqualInteger, "outlet_id = ?"},
  };
};

// The selected columns, the only ones a list may be ordered by.
template <class K>
const std::vector<std::string_view>& Sortable() {
  // Built once per row type. The views point at the string literals in Fields, so they remain
  // valid after the probe is gone.
  static const std::vector<std::string_view> columns = [] {
    std::vector<std::string_view> out;
    typename K::Row probe{};
    K::Row::Fields(probe, [&](std::string_view name, const auto&) { out.push_back(name); });
    return out;
  }();
  return columns;
}

template <class K>
Result<ListPage<typename K::Row>> List(db::Executor& ex, utils::Pagination& pagination, std::string_view criteria,
                                       const auth::Scope& scope) {
  using R = typename K::Row;
  static const table::ListSource kList{K::kTable, db::SelectList<R>(), nullptr, "comp_id", {K::kKeys}, K::kTable};
  auto start = table::StartList(kList, scope, criteria);
  if (!start.ok()) return Fail<ListPage<R>>(start.error);
  auto& [q, found] = *start.value;
  // The caller's pagination object is changed: a search sent with page 4 reads page 1, since its
  // matches may not reach that far.
  if (found.searched) pagination.Page = 1;
  // The column name becomes part of the SQL, so it is matched against the selected columns;
  // without a usable order the list falls back to ascending id.
  q.order = found.TableOrder(K::kTable, Sortable<K>()).value_or("id ASC");
  return RunList<R>(ex, q, pagination, kListFailed);
}

// Each amount is tested on its own and 0 passes, so a settled debt of 500, paid 500, remaining 0
// is accepted. In an update 0 also stands for a field that was not given.
bool NegativeAmount(double nominal, double jmlh_terbayar, double sisa) {
  return nominal < 0 || jmlh_terbayar < 0 || sisa < 0;
}

// The checks go from cheap to costly, and the code is drawn last before the insert, so a debt
// refused for its amounts, company or outlet takes no number from the sequence.
template <class K>
Result<typename K::Row> CreateDirect(db::Executor& tx, typename K::Row td, const auth::Scope& scope) {
  using R = typename K::Row;
  if (NegativeAmount(td.Nominal, td.Jmlh_Terbayar, td.Sisa)) return Fail<R>(kNominalInvalid);
  if (!scope.Allows(td.Comp_Id)) return Fail<R>(auth::kNotAuthorized);
  Status refs = ReferencesInCompany(tx, td.Comp_Id, {{&kOutletRows, td.Outlet_Id}});
  if (!refs.ok()) return Fail<R>(refs.error);
  auto code = NextCodeTx(tx, K::kCode);
  if (!code.ok()) return Fail<R>(code.error);
  td.Id = 0;
  td.Trx_Code = std::move(*code.value);
  return table::Create(tx, K::kRows, std::move(td));
}

// A payable's date text: year-month-day (midnight in the server's zone) or RFC 3339.
std::optional<utils::Time> DateText(const std::string& text) {
  // "2024-03-05" is settled here; "2024-03-05T10:00:00Z" falls through to RFC 3339, where a time
  // that parses but is not storable is still refused.
  if (auto day = utils::ParseLocalDay(text)) return day;
  auto t = utils::ParseRfc3339(text);
  if (!t || !utils::Storable(*t)) return std::nullopt;
  return t;
}

// The columns an update writes, or kDateInvalid.
Result<db::Columns> UpdateColumns(const InputTrxHutang& in) {
  // The two dates are texts in the input, so they are held back here and added below as parsed
  // times.
  db::Columns cols = table::ChangedFields(in, {"date", "due_date"});
  const std::pair<std::string_view, const std::string*> texts[] = {{"date", &in.Date}, {"due_date", &in.Due_Date}};
  for (const auto& [name, text] : texts) {
    // Empty means not given: the stored date stays.
    if (text->empty()) continue;
    auto t = DateText(*text);
    if (!t) return Fail<db::Columns>(kDateInvalid);
    cols.emplace_back(name, *t);
  }
  return Ok(std::move(cols));
}

Result<db::Columns> UpdateColumns(const InputTrxPiutang& in) {
  // due_date and outlet_id are written whenever given (an outlet of 0 included).
  return Ok(table::ChangedFields(in));
}

// The outlet the update names (nothing: not named, or 0 for "none").
std::optional<int64_t> NamedOutlet(const InputTrxHutang& in) {
  return in.Outlet_Id != 0 ? std::optional<int64_t>(in.Outlet_Id) : std::nullopt;
}
// A given 0 comes back as a present value, so Update checks outlet 0 itself and does not fall back
// to the stored outlet.
std::optional<int64_t> NamedOutlet(const InputTrxPiutang& in) { return in.Outlet_Id; }

// Amounts and dates are judged before anything is read. Moving a debt needs rights to both
// companies: the target is checked against the scope directly, the present one by the scoped read.
template <class K>
Result<typename K::Row> Update(db::Executor& tx, const typename K::Input& in, int64_t id, const auth::Scope& scope) {
  using R = typename K::Row;
  if (NegativeAmount(in.Nominal, in.Jmlh_Terbayar, in.Sisa)) return Fail<R>(kNominalInvalid);
  auto cols = UpdateColumns(in);
  if (!cols.ok()) return Fail<R>(cols.error);
  if (in.Comp_Id != 0 && !scope.Allows(in.Comp_Id)) return Fail<R>(auth::kNotAuthorized);
  auto read = table::ReadById<R>(tx, K::kRows, id, scope, {kNotFound, K::kUpdateReadFailed});
  if (!read.ok()) return read;
  R row = std::move(*read.value);
  // The outlet written (or the stored one when the debt moves to another company) and a written
  // creator must be of the debt's company as it will be.
  const int64_t comp_id = in.Comp_Id != 0 ? in.Comp_Id : row.Comp_Id;
  const std::optional<int64_t> named = NamedOutlet(in);
  // If a debt of company 3 with outlet 7 moves to company 5 and no outlet is named, outlet 7 is
  // checked against company 5. When neither changes, the stored outlet is not checked again.
  const std::optional<int64_t> outlet = named ? named : (in.Comp_Id != 0 ? row.Outlet_Id : std::nullopt);
  Status refs = ReferencesInCompany(tx, comp_id, {{&kOutletRows, outlet}, {&kAccountRows, in.Created_By}});
  if (!refs.ok()) return Fail<R>(refs.error);
  // Sending back the stored code skips this check, so a form that returns the whole record
  // unchanged is not refused for its code.
  if (!in.Trx_Code.empty() && in.Trx_Code != row.Trx_Code) {
    Status code = CodeNotAheadTx(tx, in.Trx_Code);
    if (!code.ok()) return Fail<R>(code.error);
  }
  try {
    // The write must stay the left operand: with the kind's switch first, && would skip the
    // statement altogether for receivables.
    if (table::Update(tx, K::kRows, id, *cols.value) == 0 && K::kNoRowFails) return Fail<R>(kUpdateFailed);
  } catch (const db::Error& e) {
    // The table toolkit throws here, and the catch turns that into the Result failure callers
    // expect, with the cause attached.
    return Fail<R>(kUpdateFailed, e);
  }
  // The written columns are laid over the row read earlier, which saves a second read; payables
  // skip this and answer the old values.
  if constexpr (!K::kAnswerBeforeWrite) table::ApplyColumns(row, *cols.value);
  return Ok(std::move(row));
}

template <class K>
Result<typename K::Row> Delete(db::Executor& tx, int64_t id, const auth::Scope& scope) {
  // A failed read and a failed removal give the same error text for both kinds. A removal that
  // finds no row passes, and the answer is the row as read before it.
  return table::RemoveById<typename K::Row>(tx, K::kRows, id, scope, {kNotFound, kListFailed}, table::NoRow::Passes,
                                            kListFailed);
}

}  // namespace

Result<ListPage<TrxHutangTables>> GetTrxHutangList(db::Executor& ex, utils::Pagination& pagination,
                                                   std::string_view criteria, const auth::Scope& scope) {
  return List<HutangKind>(ex, pagination, criteria, scope);
}
Result<ListPage<TrxPiutangTables>> GetTrxPiutangList(db::Executor& ex, utils::Pagination& pagination,
                                                     std::string_view criteria, const auth::Scope& scope) {
  return List<PiutangKind>(ex, pagination, criteria, scope);
}

Result<TrxHutangTables> GetTrxHutangById(db::Executor& ex, int64_t id, const auth::Scope& scope) {
  // Takes the default error texts of ReadById, unlike Update and Delete, which pass their own.
  return table::ReadById<TrxHutangTables>(ex, kTrxHutangRows, id, scope);
}
Result<TrxPiutangTables> GetTrxPiutangById(db::Executor& ex, int64_t id, const auth::Scope& scope) {
  return table::ReadById<TrxPiutangTables>(ex, kTrxPiutangRows, id, scope);
}

Result<TrxHutangTables> CreateDirectTrxHutangTx(db::Executor& tx, TrxHutangTables td, const auth::Scope& scope) {
  // The record is taken by value because its id and code are overwritten on the way to the insert.
  return CreateDirect<HutangKind>(tx, std::move(td), scope);
}
Result<TrxPiutangTables> CreateDirectTrxPiutangTx(db::Executor& tx, TrxPiutangTables td, const auth::Scope& scope) {
  return CreateDirect<PiutangKind>(tx, std::move(td), scope);
}

Result<TrxHutangTables> UpdateTrxHutangByIdTx(db::Executor& tx, const InputTrxHutang& input, int64_t id,
                                              const auth::Scope& scope) {
  return Update<HutangKind>(tx, input, id, scope);
}
Result<TrxPiutangTables> UpdateTrxPiutangByIdTx(db::Executor& tx, const InputTrxPiutang& input, int64_t id,
                                                const auth::Scope& scope) {
  return Update<PiutangKind>(tx, input, id, scope);
}

Result<TrxHutangTables> DeleteTrxHutangByIdTx(db::Executor& tx, int64_t id, const auth::Scope& scope) {
  return Delete<HutangKind>(tx, id, scope);
}
Result<TrxPiutangTables> DeleteTrxPiutangByIdTx(db::Executor& tx, int64_t id, const auth::Scope& scope) {
  return Delete<PiutangKind>(tx, id, scope);
}

}  // namespace kb::model
