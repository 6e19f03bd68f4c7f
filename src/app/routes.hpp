#pragma once
// The route table: every route of the API with its check and handler.
#include <string>
#include <string_view>
#include <vector>

#include "http/engine.hpp"

namespace kb::app {

enum class Check { kOpen, kSession, kToken };

// What a route's handler waits on, which picks its worker pool (see PoolOf). kFast: the database
// only. kHash: hashing a password (CPU for tens of milliseconds). kOutside: a call to an outside
// service (mail, Google's key set), for seconds when that service is slow. kUpload: the route
// stores an uploaded file, an outside call only when the store is a cloud store; the local store
// writes at most 10 MiB to disk, which the fast pool can take. kHashUpload: both a password hash
// and an uploaded file; it runs where its longest wait is, the upload with a cloud store (up to
// its time limit) and the hash otherwise. kSpreadsheet: writing a workbook of every matching row.
// kInline: the handler never waits (no database, file or other service), so the I/O thread
// answers it itself.
enum class Runs { kFast, kHash, kOutside, kUpload, kHashUpload, kSpreadsheet, kInline };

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

// The pool a route runs on, with the file store chosen by GCS_WHERE_FILE_STORED. A route that
// calls an outside service and that anyone may call (Check::kOpen) runs on the open routes' own
// outside pool, so that strangers cannot fill the one signed-in callers use.
http::Pool PoolOf(Runs runs, Check check, std::string_view file_store);

// The API routes under /api/v1/, in registration order (the two static routes are added by route()).
const std::vector<RouteEntry>& RouteTable();

std::string CollapseSlashes(std::string_view path);
// GET path of the template files: /api/v1/<public>/template/*filepath with doubled slashes collapsed.
std::string TemplateRoutePath(std::string_view public_path);

// Registers the static routes and every API route on the engine.
void route(http::Engine& router);

}  // namespace kb::app
