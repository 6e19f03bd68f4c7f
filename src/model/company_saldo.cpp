/*
 * Appends rows to the kas_laci cash drawer and reads a company's balance from its newest row. A
 * movement first locks that row through RowLocks::Drawer; AppendDrawerRowTx then takes the locked
 * row, copies its company and uses DrawerStampAfter to keep the new row sorted last.
 * CreateCompanySaldoTx inserts at once and takes no lock itself. The lookup by id and the list
 * share their columns, joins and live conditions, so both give lines of the same shape, while
 * CompanyOfNewestTx reuses the figures of a locked row and queries just the texts around it.
 */
#include "model/company_saldo.hpp"

#include <array>
#include <utility>

#include "db/record.hpp"
#include "model/row_locks.hpp"
#include "model/server.hpp"
#include "model/table.hpp"
#include "utils/criteria.hpp"

namespace kb::model {

namespace {

const table::Table kDrawerRows{KasLaciTable, true, "comp_id"};
constexpr const char* kDrawerInsert = "kas_laci.insert";  // the statement's name (db::Named)

// The answer's columns, in ResponseCompanySaldo's order: the drawer figures of the newest row,
// the company, and the names of the membership's outlet and shift.
constexpr const char* kSaldoColumns =
    "kas_laci.comp_id, company.comp_name, kas_laci.outlet_id, outlet.outlet_name, company.comp_alamat, "
    "company.comp_email, company.comp_image, company.comp_phone, kas_laci.saldo_awal, kas_laci.saldo_akhir, "
    "kas_laci.total_penerimaan, kas_laci.total_pengeluaran, kas_laci.total_saldo, kas_laci.keterangan, "
    "kas_laci.shift_id, m_shift.nm AS shift_name";

// Memberships joined with their company's newest live drawer row (greatest created_at, then the
// greatest id), so each membership gives exactly one line.
constexpr const char* kSaldoFrom =
    "company_user "
    "LEFT JOIN kas_laci ON kas_laci.id = (SELECT newest.id FROM kas_laci newest "
    "WHERE newest.comp_id = company_user.comp_id AND newest.deleted_at IS NULL "
    "ORDER BY newest.created_at DESC, newest.id DESC LIMIT 1) "
    "LEFT JOIN company ON company_user.comp_id = company.id "
    "LEFT JOIN m_shift ON company_user.shift_id = m_shift.id "
    "LEFT JOIN outlet ON company_user.outlet_id = outlet.id";

// The joins are LEFT joins, so a membership whose company row is missing would show a null
// deleted_at and pass as live; the id test drops it. Nothing is asked of kas_laci here, which
// keeps companies that have no drawer row yet.
constexpr const char* kLiveLines =
    "company.id IS NOT NULL AND company.deleted_at IS NULL AND company_user.deleted_at IS NULL";

// Sort keys of the list, accepted with or without their table, and the column each one orders by.
constexpr std::array<std::pair<std::string_view, std::string_view>, 19> kSortKeys = {{
    {"id", "kas_laci.id"},
    {"comp_id", "kas_laci.comp_id"},
    {"outlet_id", "kas_laci.outlet_id"},
    {"tgl", "kas_laci.tgl"},
    {"user_id", "kas_laci.user_id"},
    {"saldo_awal", "kas_laci.saldo_awal"},
    {"saldo_akhir", "kas_laci.saldo_akhir"},
    {"total_penerimaan", "kas_laci.total_penerimaan"},
    {"total_pengeluaran", "kas_laci.total_pengeluaran"},
    {"total_saldo", "kas_laci.total_saldo"},
    {"keterangan", "kas_laci.keterangan"},
    {"shift_id", "kas_laci.shift_id"},
    {"comp_name", "company.comp_name"},
    {"comp_alamat", "company.comp_alamat"},
    {"comp_email", "company.comp_email"},
    {"comp_image", "company.comp_image"},
    {"comp_phone", "company.comp_phone"},
    {"nm", "m_shift.nm"},
    {"outlet_name", "outlet.outlet_name"},
}};

// Each part acts on the first key it starts with; an empty order value still counts, and an empty
// comp_id or user_id is no integer.
constexpr table::CriteriaKey kSaldoKeys[] = {
    {"order_by", KeyEffect::OrderColumn, {}, {}, table::Empty::Take},
    {"order_direction", KeyEffect::OrderDirection, {}, {}, table::Empty::Take},
    {"search", KeyEffect::Search, "LOWER(company.comp_name) LIKE ? OR LOWER(outlet.outlet_name) LIKE ?"},
    {"comp_id", KeyEffect::EqualInteger, "company_user.comp_id = ?", {}, table::Empty::Take},
    {"user_id", KeyEffect::EqualInteger, "company_user.user_id = ?", {}, table::Empty::Take},
};
constexpr table::CriteriaRules kSaldoRules{kSaldoKeys, KeyMatch::StartsWithKeyColon, true, false, kListFailed};

// The requested key just selects an entry of kSortKeys, and the column given to OrderClause comes
// from that table, not from the request. Both "nm" and "m_shift.nm" order by m_shift.nm; an
// unknown or empty key gives nothing.
std::optional<std::string> SaldoOrder(std::string_view key, std::string_view direction) {
  for (const auto& [plain, column] : kSortKeys) {
    if (key == plain || key == column) {
      const std::array<std::string_view, 1> allowed = {column};
      return utils::OrderClause(column, direction, allowed);
    }
  }
  return std::nullopt;
}

}  // namespace

Result<KasLaciTables> CreateCompanySaldoTx(db::Executor& ex, KasLaciTables td, const auth::Scope& scope) {
  if (!scope.Allows(td.Comp_Id)) return Fail<KasLaciTables>(auth::kNotAuthorized);
  // The stamp is set on td itself, so the record returned carries the created_at that was
  // inserted.
  if (!td.Created_At) td.Created_At = utils::NowUtc();
  try {
    const db::Named name(kDrawerInsert);
    td.Id = table::Insert(ex, kDrawerRows, table::FieldsButId(td));
    return Ok(std::move(td));
  } catch (const db::Error& e) {
    return Fail<KasLaciTables>(kInsertFailed, e);
  }
}

Status AppendDrawerRowTx(const Locked<KasLaciTables>& newest, KasLaciTables row, const char* failure) {
  // Overwrites whatever company the caller put in the row, so the movement lands in the drawer
  // whose lock is held.
  row.Comp_Id = newest->Comp_Id;
  // A stamp set by the caller is kept as it is; one earlier than the locked row's would leave the
  // old row as the newest, and with it the old balance.
  if (!row.Created_At) row.Created_At = DrawerStampAfter(*newest);
  const db::Named name(kDrawerInsert);
  // Because the insert is deferred, an OK status does not yet mean the row is stored; the caller
  // must also check the statement or commit that carries it.
  return table::CreateMany(newest.tx(), kDrawerRows, std::span<const KasLaciTables>(&row, 1), failure,
                           table::Send::kWithNext);
}

Result<KasLaciTables> GetSaldoTerakhirByCompIdTx(db::Tx& tx, int64_t compId, const auth::Scope& scope) {
  auto newest = RowLocks::Drawer(tx, compId, scope);
  if (!newest.ok()) return Fail<KasLaciTables>(newest.error);
  // The first star opens the result and the second the lock, and the row is copied out. The row
  // locks belong to the transaction and last until it ends, not just as long as this handle.
  return Ok(**newest.value);
}

utils::Time DrawerStampAfter(const KasLaciTables& newest) {
  utils::Time now = utils::NowUtc();
  if (newest.Created_At) {
    const utils::Time& last = *newest.Created_At;
    // Seconds decide first and nanoseconds break the tie. If newest is at 100 s 500 ns and the
    // clock reads 100 s 200 ns, the answer is 100 s 500 ns; the two rows then share a stamp and
    // the greater id makes the later one the newest.
    if (last.unix_seconds > now.unix_seconds || (last.unix_seconds == now.unix_seconds && last.nanos > now.nanos)) {
      return utils::TimeFromUnix(last.unix_seconds, last.nanos);
    }
  }
  return now;
}

Result<ResponseCompanySaldo> GetCompanyWithSaldoById(db::Executor& ex, int64_t id, const auth::Scope& scope) {
  if (!scope.Allows(id)) return Fail<ResponseCompanySaldo>(kNotFound);
  try {
    // A company with three live memberships matches three lines with the same drawer figures; the
    // lowest membership id wins, and the outlet and shift names come from it.
    std::string sql = std::string("SELECT ") + kSaldoColumns + " FROM " + kSaldoFrom + " WHERE " + kLiveLines +
                      " AND company_user.comp_id = ? ORDER BY company_user.id LIMIT 1";
    const db::Named name("company.saldo");
    auto set = ex.Query(sql, {id});
    if (set.empty()) return Fail<ResponseCompanySaldo>(kNotFound);
    ResponseCompanySaldo row;
    db::ReadRecord(set.row(0), row);
    return Ok(std::move(row));
  } catch (const db::Error& e) {
    return Fail<ResponseCompanySaldo>(kReadFailed, e);
  }
}

Result<ListPage<ResponseCompanySaldo>> GetCompanyWithSaldoList(db::Executor& ex, utils::Pagination& pagination,
                                                               std::string_view filter, const auth::Scope& scope) {
  static const table::ListSource kList{kSaldoFrom, kSaldoColumns, kLiveLines, "company_user.comp_id", kSaldoRules};
  auto start = table::StartList(kList, scope, filter);
  if (!start.ok()) return Fail<ListPage<ResponseCompanySaldo>>(start.error);
  // These names refer into start, so start has to stay alive until RunList has used q.
  auto& [q, found] = *start.value;
  // A search shortens the list, so a page number kept from the full list, say 5, could lie past
  // its end.
  if (found.searched) pagination.Page = 1;
  // Without a known order_by the key matches no entry, and q keeps the order that StartList gave
  // it.
  if (auto order = SaldoOrder(found.order_column.value_or(""), found.order_direction.value_or(""))) q.order = *order;
  return RunList<ResponseCompanySaldo>(ex, q, pagination, kListFailed);
}

Result<ResponseCompanySaldo> CompanyOfNewestTx(const Locked<KasLaciTables>& newest) {
  const KasLaciTables& last = *newest;
  ResponseCompanySaldo before;
  try {
    const db::Named name("company.read");
    // Outlet and shift are joined by the ids of the drawer row, not through a membership. A null
    // id matches nothing, yet the LEFT JOIN still returns the company line.
    auto set = newest.tx().Query(
        "SELECT company.comp_name, outlet.outlet_name, company.comp_alamat, company.comp_email, company.comp_image, "
        "company.comp_phone, m_shift.nm FROM company "
        "LEFT JOIN outlet ON outlet.id = ? LEFT JOIN m_shift ON m_shift.id = ? "
        "WHERE company.id = ? AND company.deleted_at IS NULL",
        {last.Outlet_Id, last.Shift_Id, last.Comp_Id});
    if (set.empty()) return Fail<ResponseCompanySaldo>(kNotFound);
    db::Row r = set.row(0);
    before.Comp_Id = last.Comp_Id;
    // Columns are read by position, 0 for comp_name up to 6 for m_shift.nm, so a change to the
    // SELECT list must be matched here.
    before.Comp_Name = r.Text(0);
    before.Outlet_Id = last.Outlet_Id;
    before.Outlet_Name = r.Text(1);
    before.Comp_Alamat = r.Text(2);
    before.Comp_Email = r.Text(3);
    before.Comp_Image = r.Text(4);
    before.Comp_Phone = r.Text(5);
    before.Saldo_Awal = last.Saldo_Awal;
    before.Saldo_Akhir = last.Saldo_Akhir;
    before.Total_Penerimaan = last.Total_Penerimaan;
    before.Total_Pengeluaran = last.Total_Pengeluaran;
    before.Total_Saldo = last.Total_Saldo;
    before.Keterangan = last.Keterangan;
    // A missing shift is answered as 0, whereas a missing outlet above stays null.
    before.Shift_Id = last.Shift_Id.value_or(0);
    before.Shift_Name = r.Text(6);
  } catch (const db::Error& e) {
    return Fail<ResponseCompanySaldo>(kReadFailed, e);
  }
  return Ok(std::move(before));
}

}  // namespace kb::model
