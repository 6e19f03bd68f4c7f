/*
 * Checks how PathRouter registers routes and matches requests against them. The RouterTest cases
 * share one table: the fixture adds each entry with its position as the route number, then request
 * tables go through Find, and the kind, route, parameters and redirect target are compared. The
 * plain PathRouter tests build small routers of their own to pin down backtracking, catch-alls,
 * refused registrations, separation between methods, and moving. Registration always comes before
 * lookup, and several tests look up again after a refused Add to show that earlier routes still
 * answer.
 */
#include "http/router.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace kb::http {
namespace {

using Kind = RouteMatch::Kind;
using Params = std::vector<std::pair<std::string, std::string>>;

// A cut-down copy of the real route table: the same shapes (trailing slashes, fixed/param overlap,
// differently named params per method, the template catch-all) with fewer groups.
struct RouteDef {
  // Both pointers refer to string literals, which live for the whole program, so the table owns no
  // text.
  const char* method;
  const char* path;
};
// An entry's position is its identity: SetUp passes the index to Add and FoundCase::route expects
// it back. Inserting a route in the middle shifts every later number, so "/api/v1/trx_jasa/:code"
// would stop being 8 and its cases would fail. Append new routes at the end, or renumber the cases
// and the trailing comments together.
const std::vector<RouteDef> kRoutes = {
    {"GET", "/api/v1/"},                                     // 0
    {"GET", "/api/v1/brand/"},                               // 1
    {"POST", "/api/v1/brand/"},                              // 2
    {"GET", "/api/v1/brand/:id"},                            // 3
    {"PUT", "/api/v1/brand/:id"},                            // 4
    {"DELETE", "/api/v1/brand/:id"},                         // 5
    {"GET", "/api/v1/trx_jasa/d"},                           // 6
    {"GET", "/api/v1/trx_jasa/unique_code"},                 // 7
    {"GET", "/api/v1/trx_jasa/:code"},                       // 8
    {"PUT", "/api/v1/trx_jasa/d/:code/:trx_jasa_id"},        // 9
    {"GET", "/api/v1/toko/:id"},                             // 10
    {"POST", "/api/v1/toko/:id/saldo"},                      // 11
    {"POST", "/api/v1/toko/update_image/:id"},               // 12
    {"GET", "/api/v1/user/:id"},                             // 13
    {"PUT", "/api/v1/user/:comp_id/:id"},                    // 14
    {"GET", "/api/v1/roles/general"},                        // 15
    {"PUT", "/api/v1/roles/general/:id"},                    // 16
    {"GET", "/api/v1/public/template/*filepath"},            // 17
    {"POST", "/api/v1/auth/login"},                          // 18
};

// GoogleTest builds a new fixture object for each TEST_F, so every test gets its own freshly
// filled router and nothing one test does to it can reach another.
class RouterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (size_t i = 0; i < kRoutes.size(); ++i) router_.Add(kRoutes[i].method, kRoutes[i].path, i);
  }
  PathRouter router_;
};

// Method and path together make a route, so GET and POST on "/api/v1/brand/" count as two.
TEST_F(RouterTest, CountsEveryRegisteredRoute) { EXPECT_EQ(router_.Count(), kRoutes.size()); }

// One request that must match, with the route number given to Add and the captured values. Params
// is a vector, so comparison depends on order: parameters are expected from left to right along
// the path, such as comp_id before id for "/api/v1/user/9/3".
struct FoundCase {
  const char* method;
  const char* path;
  size_t route;
  Params params;
};

TEST_F(RouterTest, FindsRoutesAndParams) {
  const std::vector<FoundCase> cases = {
      {"GET", "/api/v1/", 0, {}},
      {"GET", "/api/v1/brand/", 1, {}},
      {"POST", "/api/v1/brand/", 2, {}},
      {"GET", "/api/v1/brand/7", 3, {{"id", "7"}}},
      {"PUT", "/api/v1/brand/7", 4, {{"id", "7"}}},
      {"DELETE", "/api/v1/brand/abc def", 5, {{"id", "abc def"}}},
      // Fixed text wins over a parameter at the same place.
      {"GET", "/api/v1/trx_jasa/d", 6, {}},
      {"GET", "/api/v1/trx_jasa/unique_code", 7, {}},
      {"GET", "/api/v1/trx_jasa/abc", 8, {{"code", "abc"}}},
      {"GET", "/api/v1/trx_jasa/dd", 8, {{"code", "dd"}}},
      {"GET", "/api/v1/trx_jasa/unique", 8, {{"code", "unique"}}},
      {"PUT", "/api/v1/trx_jasa/d/X1/42", 9, {{"code", "X1"}, {"trx_jasa_id", "42"}}},
      // The fixed branch fails further down and the parameter branch is taken instead.
      {"GET", "/api/v1/toko/5", 10, {{"id", "5"}}},
      {"GET", "/api/v1/toko/update_image", 10, {{"id", "update_image"}}},
      {"POST", "/api/v1/toko/5/saldo", 11, {{"id", "5"}}},
      {"POST", "/api/v1/toko/update_image/5", 12, {{"id", "5"}}},
      {"POST", "/api/v1/toko/update_image/saldo", 12, {{"id", "saldo"}}},
      // Same place, different names per method.
      {"GET", "/api/v1/user/3", 13, {{"id", "3"}}},
      {"PUT", "/api/v1/user/9/3", 14, {{"comp_id", "9"}, {"id", "3"}}},
      {"GET", "/api/v1/roles/general", 15, {}},
      {"PUT", "/api/v1/roles/general/2", 16, {{"id", "2"}}},
      // Catch-all keeps the leading '/', and matches a bare trailing slash.
      {"GET", "/api/v1/public/template/css/a.css", 17, {{"filepath", "/css/a.css"}}},
      {"GET", "/api/v1/public/template/", 17, {{"filepath", "/"}}},
      {"GET", "/api/v1/public/template/a//b/", 17, {{"filepath", "/a//b/"}}},
      {"POST", "/api/v1/auth/login", 18, {}},
  };
  for (const auto& c : cases) {
    // Names the request in any failure message, since all cases share the same assertion lines.
    // The std::string is needed because two C strings cannot be joined with +.
    SCOPED_TRACE(std::string(c.method) + " " + c.path);
    RouteMatch m = router_.Find(c.method, c.path);
    // A wrong kind makes the remaining fields meaningless, so this ends the whole test, including
    // the cases not yet run.
    ASSERT_EQ(m.kind, Kind::Found);
    EXPECT_EQ(m.route, c.route);
    EXPECT_EQ(m.params, c.params);
    EXPECT_TRUE(m.redirect_to.empty());
  }
}

// One request that must not match directly. redirect_to holds the full target path for Redirect
// and is empty for NotFound.
struct MissCase {
  const char* method;
  const char* path;
  Kind kind;
  const char* redirect_to;
};

TEST_F(RouterTest, RedirectsOrMisses) {
  const std::vector<MissCase> cases = {
      // Slash added / removed to reach a registered form.
      {"GET", "/api/v1", Kind::Redirect, "/api/v1/"},
      {"GET", "/api/v1/brand", Kind::Redirect, "/api/v1/brand/"},
      {"POST", "/api/v1/brand", Kind::Redirect, "/api/v1/brand/"},
      {"POST", "/api/v1/auth/login/", Kind::Redirect, "/api/v1/auth/login"},
      {"GET", "/api/v1/brand/7/", Kind::Redirect, "/api/v1/brand/7"},
      {"GET", "/api/v1/trx_jasa/abc/", Kind::Redirect, "/api/v1/trx_jasa/abc"},
      {"GET", "/api/v1/roles/general/", Kind::Redirect, "/api/v1/roles/general"},
      {"GET", "/api/v1/public/template", Kind::Redirect, "/api/v1/public/template/"},
      // Neither form exists.
      {"GET", "/api/v1/roles/general/1", Kind::NotFound, ""},
      {"GET", "/api/v1/toko/5/saldo", Kind::NotFound, ""},
      {"PUT", "/api/v1/user/3", Kind::NotFound, ""},
      {"GET", "/api/v1/user/", Kind::NotFound, ""},  // a parameter never matches an empty segment
      {"GET", "/api/v1/brand//", Kind::Redirect, "/api/v1/brand/"},
      {"GET", "/api/v1/brand/7/x", Kind::NotFound, ""},
      {"GET", "/", Kind::NotFound, ""},
      {"GET", "//", Kind::NotFound, ""},
      {"GET", "/api/v2/", Kind::NotFound, ""},
      // A path only another method has: no redirect across methods either.
      {"PATCH", "/api/v1/brand/7", Kind::NotFound, ""},
      {"GET", "/api/v1/auth/login", Kind::NotFound, ""},
      {"GET", "/api/v1/auth/login/", Kind::NotFound, ""},
      {"get", "/api/v1/", Kind::NotFound, ""},
      {"", "/api/v1/", Kind::NotFound, ""},
      // Malformed request paths.
      {"GET", "", Kind::NotFound, ""},
      {"GET", "api/v1/", Kind::NotFound, ""},
      {"GET", "*", Kind::NotFound, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.path);
    RouteMatch m = router_.Find(c.method, c.path);
    // Non-fatal, so the later cases still run. The method decides the outcome as much as the path:
    // "/api/v1/auth/login/" redirects for POST, but is NotFound for GET, which has no login route
    // with or without the slash.
    EXPECT_EQ(m.kind, c.kind);
    EXPECT_EQ(m.redirect_to, c.redirect_to);
    // Holds for redirects too: "/api/v1/brand/7/" leads to a path with an id, yet "7" is not
    // reported until the redirected path is requested.
    EXPECT_TRUE(m.params.empty());
  }
}

// Backtracking must not leave half-collected parameters behind.
TEST(PathRouter, BacktrackingKeepsOnlyTheWinningParams) {
  PathRouter r;
  r.Add("GET", "/a/:x/b/c", 0);
  r.Add("GET", "/a/:x/:y/d", 1);
  r.Add("GET", "/k/:y/end", 2);
  // The fallback for the other three routes: it accepts any first segment followed by a slash, so
  // a request that fails inside "/a" or "/k" can still end here, with x bound to that fixed text.
  r.Add("GET", "/:x/*rest", 3);

  const std::vector<FoundCase> cases = {
      {"GET", "/a/1/b/c", 0, {{"x", "1"}}},
      {"GET", "/a/1/b/d", 1, {{"x", "1"}, {"y", "b"}}},  // fixed "b" fails one level down
      {"GET", "/k/1/end", 2, {{"y", "1"}}},
      {"GET", "/k/1/other", 3, {{"x", "k"}, {"rest", "/1/other"}}},  // ":y" taken, then dropped
      {"GET", "/a/1/b/e", 3, {{"x", "a"}, {"rest", "/1/b/e"}}},      // the whole "a" branch fails
      {"GET", "/k/", 3, {{"x", "k"}, {"rest", "/"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    RouteMatch m = r.Find(c.method, c.path);
    ASSERT_EQ(m.kind, Kind::Found);
    EXPECT_EQ(m.route, c.route);
    EXPECT_EQ(m.params, c.params);
  }
  // "/k" has no slash for the catch-all to start from, but "/k/" matches route 3, so the slash is
  // added by redirect.
  RouteMatch m = r.Find("GET", "/k");
  EXPECT_EQ(m.kind, Kind::Redirect);
  EXPECT_EQ(m.redirect_to, "/k/");
}

TEST(PathRouter, RootAndRootCatchAll) {
  PathRouter a;
  a.Add("GET", "/", 0);
  EXPECT_EQ(a.Find("GET", "/").kind, Kind::Found);
  // Neither "/x" nor "/x/" is registered, and the root route does not act as a prefix.
  EXPECT_EQ(a.Find("GET", "/x").kind, Kind::NotFound);

  PathRouter b;
  b.Add("GET", "/*all", 4);
  RouteMatch m = b.Find("GET", "/");
  ASSERT_EQ(m.kind, Kind::Found);
  // The extra parentheses keep the comma inside the braces from being read by the preprocessor as
  // another macro argument.
  EXPECT_EQ(m.params, (Params{{"all", "/"}}));
  m = b.Find("GET", "/x/y");
  ASSERT_EQ(m.kind, Kind::Found);
  EXPECT_EQ(m.params, (Params{{"all", "/x/y"}}));
}

TEST(PathRouter, CatchAllPlaceItselfCanBeARoute) {
  PathRouter r;
  r.Add("GET", "/files", 0);
  r.Add("GET", "/files/*path", 1);
  // A catch-all begins at its slash, so "/files" lies outside it and both can be registered.
  // "/files/" would collide, because the catch-all already takes the bare slash.
  EXPECT_EQ(r.Find("GET", "/files").route, 0u);
  RouteMatch m = r.Find("GET", "/files/");
  ASSERT_EQ(m.kind, Kind::Found);
  EXPECT_EQ(m.route, 1u);
  EXPECT_EQ(m.params, (Params{{"path", "/"}}));
}

TEST(PathRouter, RejectsMalformedPaths) {
  const char* bad[] = {
      "",          "api",         "/a//b",     "//",       "/a/:",      "/a/*",       "/a/*rest/b",
      "/a/*rest/", "/a/:x:y",     "/a/b:c",    "/a/b*",    "/a/:id/:id", "/a/:id/*id",
  };
  for (const char* path : bad) {
    SCOPED_TRACE(path);
    // A new router per path, so the count of zero below speaks for this path alone.
    PathRouter r;
    // Exception types derived from std::logic_error pass as well.
    EXPECT_THROW(r.Add("GET", path, 0), std::logic_error);
    EXPECT_EQ(r.Count(), 0u);
  }
  PathRouter r;
  // The path is valid here, so only the empty method can cause the refusal.
  EXPECT_THROW(r.Add("", "/a", 0), std::logic_error);
}

// Two paths for the same method, where the second must be refused. message_part is searched for as
// a substring, so rewording the router's error text means updating this table.
struct ConflictCase {
  const char* existing;
  const char* added;
  const char* message_part;
};

TEST(PathRouter, RejectsConflictsAndStaysUnchanged) {
  const std::vector<ConflictCase> cases = {
      {"/a/b", "/a/b", "already registered"},
      {"/a/", "/a/", "already registered"},
      {"/a/:id", "/a/:id", "already registered"},
      {"/a/*p", "/a/*p", "already registered"},
      {"/a/:id", "/a/:name", "':name' conflicts with ':id'"},
      {"/a/:id/x", "/a/:name/y", "':name' conflicts with ':id'"},
      {"/a/*p", "/a/*q", "'*q' conflicts with '*p'"},
      {"/a/*p", "/a/b", "catch-all already covers"},
      {"/a/*p", "/a/:id", "catch-all already covers"},
      {"/a/*p", "/a/", "catch-all already covers"},
      {"/a/b", "/a/*p", "cannot share its place"},
      {"/a/:id/c", "/a/*p", "cannot share its place"},
      {"/a/", "/a/*p", "cannot share its place"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.existing) + " then " + c.added);
    PathRouter r;
    r.Add("GET", c.existing, 0);
    // Written as try/catch because the message has to be inspected, not just the exception type.
    try {
      r.Add("GET", c.added, 1);
      // Reached only if Add accepted the clashing route. It records a failure and carries on to
      // the checks below.
      ADD_FAILURE() << "no error";
    } catch (const std::logic_error& e) {
      std::string what = e.what();
      EXPECT_NE(what.find(c.message_part), std::string::npos) << what;
      EXPECT_NE(what.find(c.added), std::string::npos) << what;     // names the refused route
      EXPECT_NE(what.find(c.existing), std::string::npos) << what;  // and the one it clashes with
    }
    EXPECT_EQ(r.Count(), 1u);
    // The router still answers as before the refused route.
    RouteMatch m = r.Find("GET", c.existing);
    EXPECT_EQ(m.kind, Kind::Found);
    EXPECT_EQ(m.route, 0u);
    // The other method is independent: the same path is fine there.
    EXPECT_NO_THROW(r.Add("POST", c.added, 2));
  }
}

TEST(PathRouter, RefusedRouteAddsNothingOnAFreshBranch) {
  PathRouter r;
  r.Add("GET", "/a/*p", 0);
  EXPECT_THROW(r.Add("GET", "/a/b/c/d", 1), std::logic_error);
  // Here the fault comes after a valid "/x", under a method with no routes yet, unlike the
  // conflict above, which meets an existing catch-all.
  EXPECT_THROW(r.Add("PUT", "/x//y", 1), std::logic_error);
  EXPECT_EQ(r.Count(), 1u);
  // No stray node left from the refused PUT: the method still has no routes.
  EXPECT_EQ(r.Find("PUT", "/x").kind, Kind::NotFound);
  EXPECT_EQ(r.Find("GET", "/a/b/c/d").params, (Params{{"p", "/b/c/d"}}));
}

TEST(PathRouter, SameShapeDifferentNamesAcrossMethodsIsFine) {
  PathRouter r;
  r.Add("GET", "/user/:id", 0);
  // Under a single method, ":id" and ":comp_id" in the same place would be a conflict; each method
  // keeps its own names.
  r.Add("PUT", "/user/:comp_id/:id", 1);
  r.Add("DELETE", "/user/:uid", 2);
  EXPECT_EQ(r.Find("DELETE", "/user/5").params, (Params{{"uid", "5"}}));
  EXPECT_EQ(r.Find("GET", "/user/5").params, (Params{{"id", "5"}}));
}

TEST(PathRouter, MovedRouterKeepsItsRoutes) {
  PathRouter a;
  a.Add("GET", "/a/:id", 3);
  PathRouter b(std::move(a));
  EXPECT_EQ(b.Count(), 1u);
  // Index 3 differs from the route's position, 0, so this shows that the number given to Add
  // survives the move.
  EXPECT_EQ(b.Find("GET", "/a/1").route, 3u);
}

}  // namespace
}  // namespace kb::http
