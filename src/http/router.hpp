#pragma once
// URL router: maps (method, path) to the number of a registered route and extracts path parameters.
//
// Paths are '/'-separated. A segment is fixed text, ":name" (one non-empty segment) or "*name"
// (catch-all, last segment only: the rest of the path including its leading '/'). A trailing slash
// is significant. Fixed segments win over parameters, parameters over catch-alls, and a failed
// fixed branch falls back to the parameter branch. When nothing matches but the path with its
// trailing slash toggled does, the answer is a redirect to that form.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kb::http {

struct RouteMatch {
  enum class Kind { Found, Redirect, NotFound } kind = Kind::NotFound;
  size_t route = 0;                                         // the value given to Add, when Found
  std::vector<std::pair<std::string, std::string>> params;  // name (without ':' / '*') -> value, in path order
  std::string redirect_to;                                  // when Redirect: the request path with its trailing slash toggled
};

class PathRouter {
 public:
  PathRouter();
  ~PathRouter();
  PathRouter(PathRouter&&) noexcept;
  PathRouter& operator=(PathRouter&&) noexcept;
  PathRouter(const PathRouter&) = delete;
  PathRouter& operator=(const PathRouter&) = delete;

  // Registers method + path under the number `route`. Throws std::logic_error, leaving the router
  // unchanged, when the path is malformed or conflicts with a route of the same method: the same
  // path twice, two different parameter names at the same place, a catch-all that is not the last
  // segment, or a catch-all beside other routes at its place.
  void Add(std::string_view method, std::string_view path, size_t route);

  // Looks a request up. Allocates only for the parameter values and the redirect text.
  RouteMatch Find(std::string_view method, std::string_view path) const;

  // Number of routes registered, over all methods.
  size_t Count() const { return count_; }

 private:
  struct Tree;  // the routes of one method
  std::vector<Tree> trees_;  // one per method, few enough for a linear scan
  size_t count_ = 0;
};

}  // namespace kb::http
