#pragma once
// Shifts (table "m_shift"): named work periods shared by the whole installation; memberships and
// cash-drawer rows refer to them. Hard deletes. Shift 1 is fixed and never deleted, nor is a shift
// that a membership or a cash-drawer row still refers to.
#include <cstdint>
#include <string>
#include <string_view>

#include "db/database.hpp"
#include "model/list.hpp"
#include "utils/pagination.hpp"
#include "utils/result.hpp"

namespace kb::model {

inline constexpr const char* ShiftTable = "m_shift";

struct ShiftTables {
  int64_t Id = 0;
  std::string Nm;

  static const char* TableName() { return ShiftTable; }

  template <class Self, class V>
  static void Fields(Self& s, V&& v) {
    v("id", s.Id);
    v("nm", s.Nm);
  }
};

// Body of shift create and update (JSON key "nm").
struct InputShift {
  std::string Nm;

  template <class Self, class V>
  static void Fields(Self& s, V&& v) {
    v("nm", s.Nm);
  }
};

// Shifts by id. Criteria: a part beginning "search:" narrows to names containing the value (any
// case); a part containing "order" gives the order column and otherwise one containing "sort" the
// direction, applied only when both are given and the column is id or nm. The total counts the
// same rows. Failure: kListFailed.
Result<ListPage<ShiftTables>> GetShiftList(db::Executor& ex, utils::Pagination& pagination, std::string_view criteria);
// Any failure, a missing row included: kListFailed.
Result<ShiftTables> GetShiftById(db::Executor& ex, int64_t id);
// Inserts the name (the id is the database's). Failure: kInsertFailed.
Result<ShiftTables> CreateShiftTx(db::Executor& tx, const ShiftTables& shift);
// Writes a non-empty name: kReadFailed; kUpdateFailed when no row matched or there is no name.
Result<ShiftTables> UpdateShiftByIdTx(db::Executor& tx, const InputShift& input, int64_t id);
// kNotFound, kReadFailed; kListFailed for shift 1, a shift still referred to, or a failed delete.
Status DeleteShiftById(db::Executor& ex, int64_t id);

}  // namespace kb::model
