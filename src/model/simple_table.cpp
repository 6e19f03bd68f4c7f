/*
 * Builds the by-id statements of small tables and turns criteria text into query conditions. Ids
 * and criteria values are bound as parameters, while table names and condition texts are spliced
 * into the SQL, so those must be constants. ByIdCondition alone applies the company limit; the
 * write and delete helpers take no caller, so code that needs the limit has to check the row
 * first.
 */
#include "model/simple_table.hpp"

namespace kb::model::table {

std::string ByIdCondition(const Table& t, int64_t id, const auth::Caller* caller, std::vector<db::Param>& params) {
  std::string where = "id = ?";
  // Values follow the order of the placeholders: the id first, then those that CompanyScope
  // appends.
  params.emplace_back(id);
  if (t.soft_delete) where += " AND deleted_at IS NULL";
  if (t.company_column != nullptr && caller != nullptr) {
    where += " AND ";
    where += auth::CompanyScope(*caller, t.company_column, params);
  }
  return where;
}

int64_t WriteColumns(db::Executor& ex, const Table& t, int64_t id, const db::Columns& cols) {
  return db::UpdateRow(ex, t.name, cols, "id = ?", {id});
}

int64_t RemoveRow(db::Executor& ex, const Table& t, int64_t id) {
  if (t.soft_delete) return db::SoftDelete(ex, t.name, id);
  return ex.Exec(std::string("DELETE FROM ") + t.name + " WHERE id = ?", {id});
}

Status RemoveUnlessUsed(db::Executor& ex, const Table& t, int64_t id, const Guard& guard, ReadMessages messages) {
  try {
    // Soft-deleted rows are found here as well, since no deleted_at condition is added.
    auto row = ex.Query(std::string("SELECT id FROM ") + t.name + " WHERE id = ?", {id});
    if (row.empty()) return Fail(messages.missing);
  } catch (const db::Error&) {
    return Fail(messages.failed);
  }
  // Tested after the read, so a fixed id whose row is missing answers messages.missing, not the
  // guard's failure.
  if (id >= 1 && id <= guard.last_fixed_id) return Fail(guard.failure);
  try {
    for (const char* sql : guard.references) {
      if (!ex.Query(sql, {id}).empty()) return Fail(guard.failure);
    }
    RemoveRow(ex, t, id);
  } catch (const db::Error&) {
    return Fail(guard.failure);
  }
  return OkStatus();
}

CriteriaResult ApplyCriteria(ListQuery& q, std::string_view text, const CriteriaRules& rules) {
  CriteriaResult out;
  for (std::string_view part : utils::SplitCriteria(text)) {
    for (const CriteriaKey& key : rules.keys) {
      bool belongs = rules.test == KeyTest::Contains ? utils::PartContainsKey(part, key.key)
                                                     : utils::PartStartsWithKey(part, key.key);
      if (!belongs) continue;
      std::string value(utils::CriteriaValue(part));
      if (!value.empty()) {
        switch (key.use) {
          case Use::Equals:
            q.Where(std::string(key.condition), value);
            break;
          case Use::Contains:
            q.Where(std::string(key.condition), utils::LikeContains(value));
            out.searched = true;
            break;
          case Use::Prefix:
            q.Where(std::string(key.condition), utils::LikePrefix(value));
            out.searched = true;
            break;
          case Use::OrderColumn:
            out.order_column = value;
            break;
          case Use::OrderDirection:
            out.order_direction = value;
            break;
        }
      }
      // Reached for an empty value too, so a part with nothing after its colon is still used up by
      // its key and not tried against later ones.
      if (rules.first_key_only) break;
    }
  }
  return out;
}

}  // namespace kb::model::table
