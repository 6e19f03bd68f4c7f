#pragma once
// What the sale and purchase tables share below their own files: the paid-off mark by code.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "auth/scope.hpp"
#include "db/database.hpp"
#include "db/record.hpp"
#include "model/server.hpp"
#include "utils/result.hpp"

namespace kb::model::documents {

// Locks the first row (lowest id) of `table` bearing the code and belonging to comp_id within the
// scope, sets its is_lunas to 1 and gives it as marked. kNotFound, kReadFailed, kUpdateFailed.
template <class R>
Result<R> MarkPaidOff(db::Executor& tx, std::string_view table, const std::string& columns, std::string_view code,
                      int64_t comp_id, const auth::Scope& scope) {
  R row{};
  try {
    std::vector<db::Param> params{std::string(code), comp_id};
    std::string sql = "SELECT " + columns + " FROM " + std::string(table) + " WHERE " + std::string(table) +
                      ".trx_code = ? AND " + std::string(table) + ".comp_id = ? AND " +
                      scope.Condition(std::string(table) + ".comp_id", params) + " ORDER BY " + std::string(table) +
                      ".id LIMIT 1 FOR UPDATE";
    auto rows = tx.Query(sql, params);
    if (rows.empty()) return Fail<R>(kNotFound);
    db::ReadRecord(rows.row(0), row);
  } catch (const db::Error& e) {
    return Fail<R>(kReadFailed, e);
  }
  try {
    tx.Exec("UPDATE " + std::string(table) + " SET is_lunas = 1 WHERE id = ?", {row.Id});
  } catch (const db::Error& e) {
    return Fail<R>(kUpdateFailed, e);
  }
  row.Is_Lunas = 1;
  return Ok(std::move(row));
}

}  // namespace kb::model::documents
