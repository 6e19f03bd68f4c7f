/*
 * Registers routes with their handler chains and turns each request into a response. Find picks
 * the route and its pool, then Serve either answers a redirect itself or runs the route's chain,
 * or the 404 chain, in a Context through Run. Refuse skips the lookup and sends a ready error
 * through the global middleware. Middleware must be added before the routes it should cover, and
 * routes before serving starts, because contexts point into the stored chains.
 */
#include "http/engine.hpp"

#include "http/url.hpp"
#include "responses/responses.hpp"

#include <cstdio>
#include <exception>
#include <iostream>

namespace kb::http {

void NotFoundHandler(Context& c) { c.Answer(404, "text/plain", "404 page not found"); }

void Engine::Use(HandlerFunc middleware) {
  // Handle copies this list into each route, so a middleware added later does not reach routes
  // already registered. The 404 chain is rebuilt whole to keep its handler last.
  globals_.push_back(middleware);
  not_found_chain_ = globals_;
  not_found_chain_.push_back(&NotFoundHandler);
}

void Engine::Handle(std::string method, std::string path, std::string name, std::vector<HandlerFunc> handlers,
                    Pool pool) {
  std::vector<HandlerFunc> chain = globals_;
  chain.insert(chain.end(), handlers.begin(), handlers.end());
  // The router stores the index the route is about to get, so the push_back below must follow with
  // no other route added between.
  router_.Add(method, path, routes_.size());
  if (debug_) {
    std::printf("[debug] %-7s %-50s --> %s (%zu handlers)\n", method.c_str(), path.c_str(), name.c_str(),
                chain.size());
  }
  routes_.push_back({std::move(method), std::move(path), std::move(name), std::move(chain), pool});
}

Engine::Target Engine::Find(const Request& request) const {
  Target target{router_.Find(request.method, request.path)};
  target.pool = target.match.kind == RouteMatch::Kind::Found ? routes_[target.match.route].pool : Pool::kInline;
  // The key is worked out only for requests that will wait for a worker; the others keep caller 0.
  if (target.pool != Pool::kInline && caller_key_ != nullptr) target.caller = caller_key_(request);
  return target;
}

Response Engine::Serve(Request request) const {
  // The lookup reads the request, so it has to come before the move.
  Target target = Find(request);
  return Serve(std::move(request), std::move(target));
}

// The target must come from this engine's Find for the same request, since its route number
// indexes routes_.
Response Engine::Serve(Request request, Target target) const {
  RouteMatch& match = target.match;
  if (match.kind == RouteMatch::Kind::Redirect) {
    // Answered before any middleware: 301 for GET, 307 otherwise so that the body is sent again.
    Response res;
    bool get = request.method == "GET";
    res.status = get ? 301 : 307;
    // The decoded path is escaped again, so that no decoded byte (a line break) reaches the header.
    std::string location = EscapePath(match.redirect_to);
    if (!request.raw_query.empty()) location += "?" + request.raw_query;
    res.headers.push_back({"Location", location});
    if (get) {
      res.headers.push_back({"Content-Type", "text/html; charset=utf-8"});
      res.body = "<a href=\"" + HtmlEscape(location) + "\">Moved Permanently</a>.\n\n";
    }
    res.written = true;
    return res;
  }

  Context c(std::move(request));
  c.SetCallerKey(target.caller);
  if (match.kind == RouteMatch::Kind::Found) {
    c.MutableParams() = std::move(match.params);
    c.SetChain(&routes_[match.route].chain);
    c.SetRoutePath(routes_[match.route].path);
  } else {
    c.SetChain(&not_found_chain_);
  }
  return Run(c);
}

Response Engine::Refuse(Request request, int status, std::string_view message) const {
  Context c(std::move(request));
  // Answered before the chain runs, so that the request log sees the status.
  json::Writer w;
  responses::WriteEnvelope(w, status, "Error", message, false, nullptr, nullptr);
  responses::AnswerEnvelope(c, status, w);
  // Only the global middleware runs: the chain has no final handler that could answer over the
  // envelope.
  c.SetChain(&globals_);
  return Run(c);
}

// Turns whatever a handler throws into an empty 500. The response is moved out, so the context
// must not be used for it afterwards.
Response Engine::Run(Context& c) {
  try {
    c.Next();
  } catch (const std::exception& e) {
    // The recovery middleware normally catches everything; this is the last line of defence.
    std::cerr << "unhandled exception: " << e.what() << std::endl;
    c.AnswerEmpty(500);
  } catch (...) {
    std::cerr << "unhandled exception" << std::endl;
    c.AnswerEmpty(500);
  }
  return std::move(c.MutableResponse());
}

}  // namespace kb::http
