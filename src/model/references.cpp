#include "model/references.hpp"

#include <string>
#include <vector>

#include "model/server.hpp"

namespace kb::model {

namespace {

// "EXISTS (...)" finding the referenced row in the company, with its two values appended.
std::string ExistsInCompany(const ScopedTable& t, int64_t id, int64_t comp_id, std::vector<db::Param>& params) {
  params.emplace_back(id);
  params.emplace_back(comp_id);
  if (t.account) {
    return "EXISTS (SELECT 1 FROM company_user JOIN login ON login.id = company_user.user_id "
           "WHERE company_user.user_id = ? AND company_user.comp_id = ? AND company_user.deleted_at IS NULL "
           "AND login.deleted_at IS NULL)";
  }
  std::string sql = std::string("EXISTS (SELECT 1 FROM ") + t.name + " WHERE id = ? AND " + t.company_column + " = ?";
  if (t.soft_delete) sql += " AND deleted_at IS NULL";
  return sql + ")";
}

}  // namespace

std::string ReferencesCheck(int64_t comp_id, std::span<const Reference> refs, std::vector<db::Param>& params) {
  std::string all;
  for (const Reference& ref : refs) {
    if (!ref.id || *ref.id == 0) continue;
    if (!all.empty()) all += " AND ";
    all += ExistsInCompany(*ref.table, *ref.id, comp_id, params);
  }
  if (all.empty()) return all;
  return "CASE WHEN " + all + " THEN 1 ELSE 0 END";
}

Status ReferencesInCompany(db::Executor& ex, int64_t comp_id, std::span<const Reference> refs) {
  std::vector<db::Param> params;
  const std::string check = ReferencesCheck(comp_id, refs, params);
  if (check.empty()) return OkStatus();
  try {
    auto set = ex.Query("SELECT " + check, params);
    return set.row(0).Int(0) == 1 ? OkStatus() : Fail(kNotFound);
  } catch (const db::Error& e) {
    return Fail(kReadFailed, e);
  }
}

}  // namespace kb::model
