#pragma once
// The API reference (docs/api.md), written from the route table, the request descriptions it names
// and the hand-written notes (app/api_notes.hpp). `kb_api_doc` prints it; a unit test compares it
// with the committed file.
#include <string>
#include <vector>

namespace kb::app {

struct ApiReference {
  std::string markdown;
  // What keeps the reference from being complete: a route without a note, a note that names no
  // route, a write route without a request description, a describer that failed.
  std::vector<std::string> problems;
};

ApiReference WriteApiReference();

}  // namespace kb::app
