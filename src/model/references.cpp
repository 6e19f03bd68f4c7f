/*
 * Turns a company's references into one SQL condition and its answer into a status.
 * ReferencesCondition joins one EXISTS test for each reference that is set; ReferencesInCompany
 * runs the result at once, while ReferenceCheck queues it in its constructor and reads the answer
 * in Take. On both paths an empty condition succeeds without a statement, and a database error
 * becomes kReadFailed.
 */
#include "model/references.hpp"

#include <string>
#include <vector>

#include "model/server.hpp"

namespace kb::model {

namespace {

// "EXISTS (...)" finding the referenced row in the company, with its two values appended.
std::string ExistsInCompany(const ScopedTable& t, int64_t id, int64_t comp_id, std::vector<db::Param>& params) {
  // The id goes in before the company because both forms of the test have their placeholders in
  // that order. Each test appends its pair as its text is joined, which keeps values and
  // placeholders aligned.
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

// The name of the check's statement (db::Named).
constexpr const char* kCheckName = "references.check";

Status Outcome(const db::ResultSet& set) { return set.row(0).Int(0) == 1 ? OkStatus() : Fail(kNotFound); }

}  // namespace

db::Condition ReferencesCondition(int64_t comp_id, std::span<const Reference> refs) {
  db::Condition all;
  for (const Reference& ref : refs) {
    // Example: outlet 5 and account 0 for company 3 give a single test with the values 5 and 3.
    if (!ref.id || *ref.id == 0) continue;
    if (!all.sql.empty()) all.sql += " AND ";
    all.sql += ExistsInCompany(*ref.table, *ref.id, comp_id, all.params);
  }
  return all;
}

Status ReferencesInCompany(db::Executor& ex, int64_t comp_id, std::span<const Reference> refs) {
  const db::Condition all = ReferencesCondition(comp_id, refs);
  if (all.empty()) return OkStatus();
  const db::Named name(kCheckName);
  try {
    return Outcome(ex.Query(all.Check(), all.params));
  } catch (const db::Error& e) {
    return Fail(kReadFailed, e);
  }
}

ReferenceCheck::ReferenceCheck(db::Executor& ex, int64_t comp_id, std::span<const Reference> refs)
    : condition_(ReferencesCondition(comp_id, refs)) {
  if (condition_.empty()) return;
  const db::Named name(kCheckName);
  try {
    answer_ = ex.DeferQuery(condition_.Check(), condition_.params, kReadFailed);
  } catch (const db::Error& e) {
    // The message is kept instead of thrown, so a failure to send surfaces in Take, where the
    // caller already handles a status.
    failed_ = e.what();
  }
}

Status ReferenceCheck::Take() const {
  if (condition_.empty()) return OkStatus();
  try {
    if (!failed_.empty()) throw db::Error(db::ErrorKind::Other, failed_);
    return Outcome(answer_.rows());
  } catch (const db::Error& e) {
    return Fail(kReadFailed, e);
  }
}

}  // namespace kb::model
