#pragma once
// The API reference (docs/api.md), written from the route table, the request descriptions it names
// and the hand-written notes (app/api_notes.hpp). `kb_api_doc` prints it; a unit test compares it
// with the committed file.
#include <string>
#include <string_view>
#include <vector>

#include "middlewares/middlewares.hpp"

namespace kb::app {

struct ApiReference {
  std::string markdown;
  // What keeps the reference from being complete: a route without a note, a note that names no
  // route, a write route without a request description, a describer that failed, a write route's
  // body fields without the record name they bind under, a fixed text for a body that does not
  // bind that the route's note does not list.
  std::vector<std::string> problems;
};

ApiReference WriteApiReference();

// One field of a route's JSON body as the reference lists it, with what the route answers for a
// value of the wrong type there: the binder's text naming `record`.`key`, or the route's fixed
// `bind_failure` text. A field of the records of an array field (or of a nested record) has that
// field as its `parent`; the binder names it under the parent's key (`produks.qty`).
struct BodyFieldProbe {
  std::string method;
  std::string path;
  std::string record;        // the record name of the route's description, or the parent's key
  std::string parent;        // the array (or record) field holding the field; empty at the top
  bool parent_is_array = false;
  std::string key;
  std::string type;          // the reference's type: integer, number, string, array of objects, ...
  std::string bind_failure;  // the route's fixed answer for a body that does not bind; empty: none
};

// Every body field of every route whose request description names the record its handler binds,
// in route table order, with the fields of the records of its array fields; built from the same
// descriptions the reference is written from.
std::vector<BodyFieldProbe> BodyFieldProbes();

// Whether an answered refusal text is the listed one; a part of the listed text in angle brackets
// (`<field>`) stands for any text, also none.
bool RefusalMatches(std::string_view listed, std::string_view answered);

// The refusals that routes answered (as the refusal log wrote them down) which the reference does
// not list for their route, neither in the route's note nor among the common refusals that apply
// to it: one line each. Empty when every answered refusal is listed.
std::vector<std::string> UnlistedRefusals(const std::vector<middlewares::LoggedRefusal>& answered);

}  // namespace kb::app
