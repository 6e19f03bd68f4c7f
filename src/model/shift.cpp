#include "model/shift.hpp"

#include "model/table.hpp"

namespace kb::model {
namespace {

const table::Table kShifts{ShiftTable};

const table::CriteriaKey kSearchKeys[] = {{"search", KeyEffect::Search, "LOWER(nm) LIKE ?"}};
const table::CriteriaKey kOrderKeys[] = {{"order", KeyEffect::OrderColumn}, {"sort", KeyEffect::OrderDirection}};
constexpr std::string_view kSortable[] = {"id", "nm"};

// Cash-drawer rows have no foreign key to their shift, so they are looked up as well.
constexpr const char* kUsers[] = {"SELECT 1 FROM company_user WHERE shift_id = ? LIMIT 1",
                                  "SELECT 1 FROM kas_laci WHERE shift_id = ? LIMIT 1"};
const table::Guard kGuard{1, kUsers, kListFailed};

}  // namespace

Result<ListPage<ShiftTables>> GetShiftList(db::Executor& ex, utils::Pagination& pagination, std::string_view criteria) {
  static const table::ListSource kList{ShiftTable, db::SelectList<ShiftTables>(), nullptr, nullptr,
                                       {kSearchKeys, KeyMatch::StartsWithKeyColon}};
  ListQuery q = std::move(table::StartList(kList, auth::Scope::Unscoped(), criteria).value->query);
  auto order = table::ApplyCriteria(q, criteria, {kOrderKeys, KeyMatch::Contains, true}).value.value();
  std::optional<std::string> clause;
  if (order.order_column && order.order_direction) {
    clause = utils::OrderClause(*order.order_column, *order.order_direction, kSortable);
  }
  // Without a requested order the rows come by id, so that pages do not overlap.
  q.order = clause.value_or("id ASC");
  return RunList<ShiftTables>(ex, q, pagination);
}

Result<ShiftTables> GetShiftById(db::Executor& ex, int64_t id) {
  return table::ReadById<ShiftTables>(ex, kShifts, id, auth::Scope::Unscoped(), {kListFailed, kListFailed});
}

Result<ShiftTables> CreateShiftTx(db::Executor& tx, const ShiftTables& shift) {
  ShiftTables row;
  row.Nm = shift.Nm;
  return table::Create(tx, kShifts, std::move(row));
}

Result<ShiftTables> UpdateShiftByIdTx(db::Executor& tx, const InputShift& input, int64_t id) {
  // A missing row is no read failure here: the update below then matches nothing.
  auto shift = table::ReadById<ShiftTables>(tx, kShifts, id, auth::Scope::Unscoped());
  ShiftTables row;
  if (shift.ok()) {
    row = *shift.value;
  } else if (shift.error == kReadFailed) {
    return Fail<ShiftTables>(kReadFailed);
  }
  return table::WriteRead(tx, kShifts, id, std::move(row), table::ChangedFields(input), table::NoRow::Fails);
}

Status DeleteShiftById(db::Executor& ex, int64_t id) { return table::RemoveUnlessUsed(ex, kShifts, id, kGuard); }

}  // namespace kb::model
