#pragma once
// The HTTP engine: global middleware, the registered routes and the dispatch of one request.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "http/context.hpp"
#include "http/router.hpp"

namespace kb::http {

// Where a route's handler runs. Slow work has pools of its own, one per kind, so that a burst of
// one kind cannot hold every worker while the quick reads, or another kind, wait behind it:
// kHash hashes passwords (CPU), kOutside waits on an outside service for a signed-in caller,
// kOpenOutside does the same for a route anyone may call without an account (bounded on its own),
// kSpreadsheet writes a workbook. kInline: a handler that never waits (no database, no file, no
// other service) runs on the connection's I/O thread itself, which saves waking a worker.
enum class Pool { kFast, kHash, kOutside, kOpenOutside, kSpreadsheet, kInline };

class Engine {
 public:
  struct Route {
    std::string method;
    std::string path;
    std::string name;                // handler name, for the debug listing and the route-table test
    std::vector<HandlerFunc> chain;  // global middleware, the route's own middleware, the handler
    Pool pool = Pool::kFast;
  };

  // A request looked up in the routes: the match and the pool that serves it (inline for
  // redirects and unknown paths, which the engine answers without a handler that could wait), and
  // the caller it waits for a worker as (0, the caller without a key, when none is set or inline).
  struct Target {
    RouteMatch match;
    Pool pool = Pool::kFast;
    std::uint64_t caller = 0;
  };

  // Who a request is to the worker pools, which take turns between callers
  // (http/worker_pool.hpp); 0 for a request without a caller of its own.
  using CallerKey = std::uint64_t (*)(const Request& request);
  void SetCallerKey(CallerKey key) { caller_key_ = key; }

  // Global middleware run ahead of every route and ahead of the 404 answer.
  void Use(HandlerFunc middleware);
  // Registers a route; the handler list is the route's own middleware followed by its handler.
  void Handle(std::string method, std::string path, std::string name, std::vector<HandlerFunc> handlers,
              Pool pool = Pool::kFast);

  // Looks the request up without serving it: cheap, for the connection to choose the pool.
  Target Find(const Request& request) const;
  // Serves one request completely, on the route found for it (never throws).
  Response Serve(Request request, Target target) const;
  Response Serve(Request request) const;
  // Answers a request the server refuses before routing it (too large, malformed, no worker free):
  // the error envelope with the given status, through the global middleware (request log,
  // cross-origin headers) like every other answer. Never throws.
  Response Refuse(Request request, int status, std::string_view message) const;

  const std::vector<Route>& Routes() const { return routes_; }
  void SetDebug(bool debug) { debug_ = debug; }
  bool Debug() const { return debug_; }

 private:
  static Response Run(Context& c);

  std::vector<HandlerFunc> globals_;
  std::vector<Route> routes_;
  std::vector<HandlerFunc> not_found_chain_;
  PathRouter router_;
  bool debug_ = true;
  CallerKey caller_key_ = nullptr;
};

// The router's own answer for a path without a route.
void NotFoundHandler(Context& c);

}  // namespace kb::http
