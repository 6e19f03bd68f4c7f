#pragma once
// The route table: every route of the API with its check and handler.
#include <string>
#include <string_view>
#include <vector>

#include "http/engine.hpp"
#include "http/request_doc.hpp"

namespace kb::app {

enum class Check { kOpen, kSession, kToken };

// A route's handler stores an uploaded file (RouteEntry::upload).
inline constexpr bool kUpload = true;

struct RouteEntry {
  const char* method;
  const char* path;
  Check check;
  const char* name;  // "<package>.<handler>"
  http::HandlerFunc handler;
  // What the handler reads from the request: the records it binds (http::BodyOf<Record>), the
  // catalogue descriptor's columns and query keys (catalogue::RequestOf), the query-key constant a
  // list or view handler passes to its criteria (http::PagedQuery, http::FilterQuery), or a
  // describer of its own (app/request_docs.hpp). Required for every POST and PUT and for every GET
  // of a path without parameters (http::NoBody for none); a read by path parameters that reads
  // nothing else may leave it out. The API reference (docs/api.md) is written from it.
  http::RequestDocFunc request = nullptr;
  // The pool of what the handler waits on (see http::Pool): kFast for the database only, kHash for
  // a password hash, kOutside for a call to an outside service (mail, Google's key set),
  // kSpreadsheet for a workbook of every matching row, kInline for a handler that never waits.
  // PoolOf makes two changes to it at start-up: an outside call of an open route goes to the open
  // routes' pool, and an upload with a cloud store is an outside call.
  http::Pool pool = http::Pool::kFast;
  // The handler stores an uploaded file. With a cloud store that is a network call, for seconds
  // when the store is slow, and the route runs on the outside pool, also one that hashes a password
  // (its longest wait is then the upload's, up to its time limit). The local store writes at most
  // 10 MiB to disk, which leaves the route on its pool.
  bool upload = false;
  // A session check of the route's own in place of the plain one: one that sends the handler's
  // first read with the check (for example catalogue::GetSessionCheck).
  http::HandlerFunc session_check = nullptr;
};

// The pool a route runs on, with the file store chosen by GCS_WHERE_FILE_STORED. A route that
// calls an outside service and that anyone may call (Check::kOpen) runs on the open routes' own
// outside pool, so that strangers cannot fill the one signed-in callers use.
http::Pool PoolOf(const RouteEntry& route, std::string_view file_store);

// The API routes under /api/v1/, in registration order (the two static routes are added by route()).
const std::vector<RouteEntry>& RouteTable();

std::string CollapseSlashes(std::string_view path);
// GET path of the template files: /api/v1/<public>/template/*filepath with doubled slashes collapsed.
std::string TemplateRoutePath(std::string_view public_path);

// Registers the static routes and every API route on the engine.
void route(http::Engine& router);

}  // namespace kb::app
