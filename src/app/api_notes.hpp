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
  std::vector<std::string> refusals;  // the texts of its refusals (meta.message) beyond CommonRefusals
  // Query keys the handler reads into its criteria that its list does not act on (each must be one
  // of the route's query keys); the catalogue lists' come from their descriptors instead.
  std::vector<std::string> inert_query = {};
};

const std::vector<RouteNote>& RouteNotes();

// A refusal that many routes answer, stated once in the reference rather than in each route's note.
// In a refusal text (here and in RouteNote::refusals) a part in angle brackets, such as `<field>`,
// stands for a text that varies.
struct CommonRefusal {
  enum class Routes {
    kAll,      // every route
    kChecked,  // every route with a token or session check
    kReading,  // every route that reads a body or query and answers the binder's own texts (no bind_failure)
    kUpload,   // every route that stores an uploaded file (RouteEntry::upload)
  };
  Routes routes;
  int status;  // the HTTP status they come with
  std::vector<std::string> texts;
  std::string when;  // what the refusal says, for the reference
};

const std::vector<CommonRefusal>& CommonRefusals();

}  // namespace kb::app
