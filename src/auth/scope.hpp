#pragma once
// Which companies' rows a data operation may reach. Every operation on a company-scoped table takes
// a Scope as a required argument; there is no default and no "empty means everything", so an
// operation called without deciding its scope does not compile.
//
// - Scope::Of(caller): the companies the caller is a live member of (what a handler passes);
// - Scope::Company(id): one company, for flows that have already checked the company itself;
// - Scope::Unscoped(): every company, spelled out for installation-wide and start-up uses.
//
// This header stays free of the HTTP layer so that flows and the data layer can include it.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/database.hpp"

namespace kb::auth {

inline constexpr const char* kNotAuthorized = "You are not authorized to access this resource.";

struct Caller;

class Scope {
 public:
  static Scope Of(const Caller& caller);
  static Scope Company(int64_t comp_id);
  static Scope Unscoped() { return Scope(std::nullopt); }

  // The same scope narrowed to one company: that company when the scope reaches it, else none.
  Scope Within(int64_t comp_id) const;

  bool IsUnscoped() const { return !companies_.has_value(); }
  // Whether a row of that company is inside the scope.
  bool Allows(int64_t comp_id) const;
  // SQL condition limiting `column` to the scope ("col IN (?, ?)", "1 = 0" for no company, "1 = 1"
  // unscoped), its values appended to params. `column` is constant text of the caller's.
  std::string Condition(std::string_view column, std::vector<db::Param>& params) const;

 private:
  explicit Scope(std::optional<std::vector<int64_t>> companies) : companies_(std::move(companies)) {}
  std::optional<std::vector<int64_t>> companies_;  // nothing: every company
};

}  // namespace kb::auth
