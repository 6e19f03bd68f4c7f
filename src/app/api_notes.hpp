#pragma once
// What the API reference says about each route that the code does not state in a form a program can
// read: the rights rules of the handler, what the answer's data holds and the fixed refusal texts
// (the query keys come from the route table). Keyed by "METHOD path"; every route has one entry and
// every entry names a route (the API reference test checks both).
#include <string>
#include <vector>

namespace kb::app {

struct RouteNote {
  std::string route;                  // "METHOD path", as in the route table
  std::string rights;                 // who may call it beyond the route's check; empty: anyone it admits
  std::string data;                   // what the answer's data holds on success
  std::vector<std::string> refusals;  // the fixed texts of its refusals (meta.message)
  // Query keys the handler reads into its criteria that its list does not act on (each must be one
  // of the route's query keys); the catalogue lists' come from their descriptors instead.
  std::vector<std::string> inert_query = {};
};

const std::vector<RouteNote>& RouteNotes();

}  // namespace kb::app
