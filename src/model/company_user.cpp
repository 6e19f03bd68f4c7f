/*
 * Reads, adds, changes and soft-deletes the rows that tie an account to a company. The flat reads
 * differ only in the condition they hand to FlatRead, which joins the names and keeps one row.
 * Writes go through the table helpers, and database errors come back as failed results. An update
 * needs a membership locked beforehand, because it runs on the transaction holding that lock.
 */
#include "model/company_user.hpp"

#include "db/record.hpp"
#include "model/auth.hpp"
#include "model/server.hpp"
#include "model/table.hpp"

namespace kb::model {

namespace {

const table::Table kMemberships{CompanyAssignTable, true};

// LEFT JOIN keeps a membership whose outlet or shift is NULL. The text stops after WHERE, so a
// condition must follow, and the aliases match the field names of ResponseCompanyUser.
constexpr const char* kFlatSelect =
    "SELECT company_user.comp_id, company.comp_name, company_user.outlet_id, outlet.outlet_name, "
    "company_user.shift_id, m_shift.nm AS shift_name, company_user.role_id, m_role_company.nm AS role_name "
    "FROM company_user "
    "LEFT JOIN company ON company_user.comp_id = company.id "
    "LEFT JOIN outlet ON company_user.outlet_id = outlet.id "
    "LEFT JOIN m_shift ON company_user.shift_id = m_shift.id "
    "LEFT JOIN m_role_company ON company_user.role_id = m_role_company.id WHERE ";

// The first membership (lowest comp_id, then lowest id) matching the condition.
Result<ResponseCompanyUser> FlatRead(db::Executor& ex, const char* condition, std::initializer_list<db::Param> params) {
  try {
    // The condition becomes part of the SQL text, so callers pass fixed text and bind values
    // through params. With rows (comp 7, id 3), (comp 4, id 12) and (comp 4, id 9), the order puts
    // id 9 first.
    std::string sql = std::string(kFlatSelect) + condition + " ORDER BY company_user.comp_id, company_user.id LIMIT 1";
    auto set = ex.Query(sql, params);
    if (set.empty()) return Fail<ResponseCompanyUser>(kRecordNotFound);
    ResponseCompanyUser row;
    db::ReadRecord(set.row(0), row);
    return Ok(std::move(row));
  } catch (const db::Error& e) {
    return Fail<ResponseCompanyUser>(kReadFailed, e);
  }
}

}  // namespace

Result<std::vector<ResponseCompanyUser>> GetCompanyAssignWithRelationsForLogin(db::Executor& ex, uint64_t userId) {
  auto row = FlatRead(ex, "company_user.user_id = ?", {userId});
  // An account without memberships yields the kRecordNotFound error here, not an empty list.
  if (!row.ok()) return Fail<std::vector<ResponseCompanyUser>>(row.error);
  return Ok(std::vector<ResponseCompanyUser>{std::move(*row.value)});
}

Result<ResponseCompanyUser> GetCompanyAssignWithRelations(db::Executor& ex, int64_t compId) {
  return FlatRead(ex, "company_user.comp_id = ?", {compId});
}

Result<ResponseCompanyUser> GetCompanyAssignWithRelationsById(db::Executor& ex, int64_t id) {
  return FlatRead(ex, "company_user.id = ?", {id});
}

Result<ResponseCompanyUser> GetCompanyAssignWithRelationsByUserIdAndCompId(db::Executor& ex, uint64_t userId,
                                                                          int64_t compId) {
  return FlatRead(ex, "company_user.user_id = ? AND company_user.comp_id = ?", {userId, compId});
}

Result<CompanyAssignTables> CreateCompanyAssignTx(db::Executor& ex, CompanyAssignTables td, const auth::Scope& scope) {
  // Checked before the insert, so a refused company leaves no row behind.
  if (!scope.Allows(td.Comp_Id)) return Fail<CompanyAssignTables>(auth::kNotAuthorized);
  return table::Create(ex, kMemberships, std::move(td));
}

Result<CompanyAssignTables> UpdateCompanyAssignTx(const Locked<CompanyAssignTables>& membership,
                                                  const CompanyAssignInput& td) {
  db::Tx& ex = membership.tx();
  const int64_t user = static_cast<int64_t>(membership->User_Id);
  // Account and company are taken from the locked row, not from td, so both statements below
  // search for the old pair. If td moves company 4 to 9, the update matches 4 and the later read
  // of 4 finds nothing.
  const int64_t compId = membership->Comp_Id;
  try {
    // The outlet is handled apart because its zero has a meaning: absent leaves the column alone,
    // 0 writes NULL, 5 writes 5.
    db::Columns cols = table::ChangedFields(td, {"outlet_id"});
    // Outlet 0 means no outlet: stored as NULL, which the foreign key accepts and the reads give as 0.
    if (td.Outlet_Id) cols.emplace_back("outlet_id", *td.Outlet_Id == 0 ? db::Param() : db::Param(*td.Outlet_Id));
    table::UpdateWhere(ex, kMemberships, cols, "user_id = ? AND comp_id = ?", {user, compId});
  } catch (const db::Error& e) {
    return Fail<CompanyAssignTables>(kUpdateFailed, e);
  }
  try {
    auto set = ex.Query(
        "SELECT id, comp_id, user_id, outlet_id, shift_id, role_id, created_at, updated_at, deleted_at "
        "FROM company_user WHERE user_id = ? AND comp_id = ? AND deleted_at IS NULL ORDER BY id LIMIT 1",
        {user, compId});
    if (set.empty()) return Fail<CompanyAssignTables>(kRecordNotFound);
    CompanyAssignTables row;
    db::ReadRecord(set.row(0), row);
    return Ok(std::move(row));
  } catch (const db::Error& e) {
    return Fail<CompanyAssignTables>(kReadFailed, e);
  }
}

Status DeleteCompanyAssign(db::Executor& ex, uint64_t userId) {
  try {
    // One timestamp serves the whole statement, so memberships closed together share the same
    // deleted_at.
    table::UpdateWhere(ex, kMemberships, {{"deleted_at", utils::NowUtc()}}, "user_id = ?",
                       {static_cast<int64_t>(userId)});
    return OkStatus();
  } catch (const db::Error& e) {
    return Fail(kDeleteFailed, e);
  }
}

}  // namespace kb::model
