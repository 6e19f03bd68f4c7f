/*
 * Checks that a scope gives the same answer in two forms: an SQL condition with bound parameters,
 * and a direct yes or no for one company id. A caller's memberships are turned into a scope, which
 * may be narrowed, and both forms are then read from it.
 */
#include "auth/scope.hpp"

#include <gtest/gtest.h>

#include "auth/caller.hpp"

namespace kb::auth {
namespace {

Caller MemberOf(std::vector<int64_t> companies) {
  Caller c;
  c.user_id = 7;
  for (int64_t id : companies) c.memberships.push_back({id, 2});
  return c;
}

TEST(Scope, ConditionsAndNarrowing) {
  // Company 4 is listed twice, yet two placeholders are expected, so duplicates are merged.
  // Narrowing to 5, outside the set, gives "1 = 0" and matches no row.
  Caller two = MemberOf({4, 9, 4});
  Caller none = MemberOf({});
  struct Case {
    const char* name;
    Scope scope;
    std::string sql;
    size_t params;
    bool allows4;
    bool allows5;
  } cases[] = {
      {"caller", Scope::Of(two), "t.comp_id IN (?, ?)", 2, true, false},
      {"no company", Scope::Of(none), "1 = 0", 0, false, false},
      {"one company", Scope::Company(5), "t.comp_id IN (?)", 1, false, true},
      {"unscoped", Scope::Unscoped(), "1 = 1", 0, true, true},
      {"narrowed inside", Scope::Of(two).Within(9), "t.comp_id IN (?)", 1, false, false},
      {"narrowed outside", Scope::Of(two).Within(5), "1 = 0", 0, false, false},
      {"unscoped narrowed", Scope::Unscoped().Within(5), "t.comp_id IN (?)", 1, false, true},
  };
  for (const auto& c : cases) {
    std::vector<db::Param> params;
    EXPECT_EQ(c.scope.Condition("t.comp_id", params), c.sql) << c.name;
    EXPECT_EQ(params.size(), c.params) << c.name;
    EXPECT_EQ(c.scope.Allows(4), c.allows4) << c.name;
    EXPECT_EQ(c.scope.Allows(5), c.allows5) << c.name;
  }
}

}  // namespace
}  // namespace kb::auth
