#pragma once
// The shared operations of the two role lists (general roles and company roles): the same
// columns, list, insert, update and delete, on different tables with different fixed rows and
// references. Used by model/role.cpp and model/role_company.cpp only.
#include <cstdint>
#include <string_view>

#include "db/record.hpp"
#include "model/list.hpp"
#include "model/simple_table.hpp"
#include "utils/pagination.hpp"
#include "utils/result.hpp"

namespace kb::model::role_list {

struct RoleTable {
  table::Table table;
  table::Guard guard;  // fixed rows and the rows that use a role; refusals give kDeleteFailed
};

// Roles, highest id first; a "search" part narrows to names containing the value (any case) and
// sets the page to 1. The total counts the same rows. Failure: kNotFound.
template <class R>
Result<ListPage<R>> List(db::Executor& ex, const RoleTable& t, utils::Pagination& pagination,
                         std::string_view criteria) {
  static constexpr table::CriteriaKey kKeys[] = {{"search", table::Use::Contains, "LOWER(nm) LIKE ?"}};
  ListQuery q;
  q.from = t.table.name;
  q.columns = db::SelectList<R>();
  if (table::ApplyCriteria(q, criteria, {kKeys}).searched) pagination.Page = 1;
  q.order = "id DESC";
  return RunList<R>(ex, q, pagination, kNotFound);
}

// Inserts the name and remark (the id is the database's). Failure: kInsertFailed.
template <class R>
Result<R> Create(db::Executor& tx, const RoleTable& t, const R& role) {
  R row;
  row.Nm = role.Nm;
  row.Ket = role.Ket;
  try {
    row.Id = db::InsertRow(tx, t.table.name, db::AllColumns(row));
    return Ok(std::move(row));
  } catch (const db::Error&) {
    return Fail<R>(kInsertFailed);
  }
}

// Writes the non-empty name and remark; nothing to write is no failure. kNotFound, kReadFailed,
// kUpdateFailed.
template <class R, class Input>
Result<R> Update(db::Executor& tx, const RoleTable& t, const Input& input, int64_t id) {
  auto role = table::ReadById<R>(tx, t.table, id, nullptr);
  if (!role.ok()) return role;
  db::Columns cols = db::NonZeroColumns(input, {});
  try {
    table::WriteColumns(tx, t.table, id, cols);
  } catch (const db::Error&) {
    return Fail<R>(kUpdateFailed);
  }
  table::ApplyColumns(*role.value, cols);
  return role;
}

// Removes the role: kNotFound, kReadFailed; kDeleteFailed for a fixed row, a role still in use or
// a failed statement.
inline Status Delete(db::Executor& ex, const RoleTable& t, int64_t id) {
  return table::RemoveUnlessUsed(ex, t.table, id, t.guard);
}

}  // namespace kb::model::role_list
