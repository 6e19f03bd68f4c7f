#pragma once
// The HTTP engine: global middleware, the registered routes and the dispatch of one request.
#include <string>
#include <string_view>
#include <vector>

#include "http/context.hpp"
#include "http/router.hpp"

namespace kb::http {

class Engine {
 public:
  struct Route {
    std::string method;
    std::string path;
    std::string name;                // handler name, for the debug listing and the route-table test
    std::vector<HandlerFunc> chain;  // global middleware, the route's own middleware, the handler
  };

  // Global middleware run ahead of every route and ahead of the 404 answer.
  void Use(HandlerFunc middleware);
  // Registers a route; the handler list is the route's own middleware followed by its handler.
  void Handle(std::string method, std::string path, std::string name, std::vector<HandlerFunc> handlers);

  // Serves one request completely (never throws).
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
};

// The router's own answer for a path without a route.
void NotFoundHandler(Context& c);

}  // namespace kb::http
