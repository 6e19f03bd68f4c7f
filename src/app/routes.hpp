#pragma once
// The route table: every route of the API with its check and handler.
#include <string>
#include <string_view>
#include <vector>

#include "http/engine.hpp"

namespace kb::app {

enum class Check { kOpen, kSession, kToken };

// The worker pool of a route. kSlow: the handler takes long for reasons other than the database
// (hashing a password, writing a spreadsheet, calling another service), so a burst of such
// requests waits in its own pool instead of holding every worker of the quick routes. kUpload: the
// route stores an uploaded file, slow only when the store is a cloud store (a network call); the
// local store writes at most 10 MiB to disk, which the fast pool can take. kInline: the handler
// never waits (no database, file or other service), so the I/O thread answers it itself.
enum class Runs { kFast, kSlow, kUpload, kInline };

struct RouteEntry {
  const char* method;
  const char* path;
  Check check;
  const char* name;  // "<package>.<handler>"
  http::HandlerFunc handler;
  Runs runs = Runs::kFast;
  // A session check of the route's own in place of the plain one: one that sends the handler's
  // first read with the check (for example catalogue::GetSessionCheck).
  http::HandlerFunc session_check = nullptr;
};

// The pool a route runs on, with the file store chosen by GCS_WHERE_FILE_STORED.
http::Pool PoolOf(Runs runs, std::string_view file_store);

// The API routes under /api/v1/, in registration order (the two static routes are added by route()).
const std::vector<RouteEntry>& RouteTable();

std::string CollapseSlashes(std::string_view path);
// GET path of the template files: /api/v1/<public>/template/*filepath with doubled slashes collapsed.
std::string TemplateRoutePath(std::string_view public_path);

// Registers the static routes and every API route on the engine.
void route(http::Engine& router);

}  // namespace kb::app
