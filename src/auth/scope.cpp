/*
 * Turns an optional company list into a membership test and a SQL condition; no list reaches every
 * company, an empty list none.
 */
#include "auth/scope.hpp"

#include <algorithm>

#include "auth/caller.hpp"

namespace kb::auth {

Scope Scope::Of(const Caller& caller) { return Scope(caller.CompanyIds()); }

Scope Scope::Company(int64_t comp_id) { return Scope(std::vector<int64_t>{comp_id}); }

Scope Scope::Within(int64_t comp_id) const {
  return Scope(Allows(comp_id) ? std::vector<int64_t>{comp_id} : std::vector<int64_t>{});
}

bool Scope::Allows(int64_t comp_id) const {
  return !companies_ || std::find(companies_->begin(), companies_->end(), comp_id) != companies_->end();
}

std::string Scope::Condition(std::string_view column, std::vector<db::Param>& params) const {
  if (!companies_) return "1 = 1";
  if (companies_->empty()) return "1 = 0";
  std::string sql(column);
  sql += " IN (";
  // Values go after those already in params, so the condition must follow their placeholders in
  // the statement; companies 7 and 9 give "IN (?, ?)".
  for (size_t i = 0; i < companies_->size(); ++i) {
    sql += i == 0 ? "?" : ", ?";
    params.emplace_back((*companies_)[i]);
  }
  sql += ")";
  return sql;
}

}  // namespace kb::auth
