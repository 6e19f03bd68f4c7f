#include "model/shift.hpp"

#include "model/simple_table.hpp"

namespace kb::model {
namespace {

const table::Table kShifts{ShiftTable};

const table::CriteriaKey kSearchKeys[] = {{"search", table::Use::Contains, "LOWER(nm) LIKE ?"}};
const table::CriteriaKey kOrderKeys[] = {{"order", table::Use::OrderColumn}, {"sort", table::Use::OrderDirection}};
constexpr std::string_view kSortable[] = {"id", "nm"};

// Cash-drawer rows have no foreign key to their shift, so they are looked up as well.
constexpr const char* kUsers[] = {"SELECT 1 FROM company_user WHERE shift_id = ? LIMIT 1",
                                  "SELECT 1 FROM kas_laci WHERE shift_id = ? LIMIT 1"};
const table::Guard kGuard{1, kUsers, kListFailed};

}  // namespace

Result<ListPage<ShiftTables>> GetShiftList(db::Executor& ex, utils::Pagination& pagination, std::string_view criteria) {
  ListQuery q;
  q.from = ShiftTable;
  q.columns = db::SelectList<ShiftTables>();
  table::ApplyCriteria(q, criteria, {kSearchKeys, table::KeyTest::StartsWith});
  auto order = table::ApplyCriteria(q, criteria, {kOrderKeys, table::KeyTest::Contains, true});
  std::optional<std::string> clause;
  if (order.order_column && order.order_direction) {
    clause = utils::OrderClause(*order.order_column, *order.order_direction, kSortable);
  }
  // Without a requested order the rows come by id, so that pages do not overlap.
  q.order = clause.value_or("id ASC");
  return RunList<ShiftTables>(ex, q, pagination);
}

Result<ShiftTables> GetShiftById(db::Executor& ex, int64_t id) {
  return table::ReadById<ShiftTables>(ex, kShifts, id, nullptr, {kListFailed, kListFailed});
}

Result<ShiftTables> CreateShiftTx(db::Executor& tx, const ShiftTables& shift) {
  ShiftTables row;
  row.Nm = shift.Nm;
  try {
    row.Id = db::InsertRow(tx, ShiftTable, db::AllColumns(row));
    return Ok(std::move(row));
  } catch (const db::Error&) {
    return Fail<ShiftTables>(kInsertFailed);
  }
}

Result<ShiftTables> UpdateShiftByIdTx(db::Executor& tx, const InputShift& input, int64_t id) {
  // A missing row is no read failure here: the update below then matches nothing.
  auto shift = table::ReadById<ShiftTables>(tx, kShifts, id, nullptr);
  ShiftTables row;
  if (shift.ok()) {
    row = *shift.value;
  } else if (shift.error == kReadFailed) {
    return Fail<ShiftTables>(kReadFailed);
  }
  db::Columns cols = db::NonZeroColumns(input, {});
  try {
    if (table::WriteColumns(tx, kShifts, id, cols) == 0) return Fail<ShiftTables>(kUpdateFailed);
  } catch (const db::Error&) {
    return Fail<ShiftTables>(kUpdateFailed);
  }
  table::ApplyColumns(row, cols);
  return Ok(std::move(row));
}

Status DeleteShiftById(db::Executor& ex, int64_t id) { return table::RemoveUnlessUsed(ex, kShifts, id, kGuard); }

}  // namespace kb::model
