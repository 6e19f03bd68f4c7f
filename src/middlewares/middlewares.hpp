#pragma once
// Global middleware (request log, panic recovery, cross-origin rules) and the two token checks.
#include <string>
#include <string_view>
#include <vector>

#include "auth/first_read.hpp"
#include "http/context.hpp"
#include "utils/result.hpp"

namespace kb::middlewares {

// One line per request on standard output: time, status, duration, client, method and path
// (the query string is left out so that tokens passed as ?token= never reach the log).
void RequestLogger(http::Context& c);

// An exception escaping a later middleware or handler is written to standard error and answers
// 500 with an empty body; headers set before stay. A database that cannot be reached answers
// DatabaseUnavailable instead, also when a handler answered an error of its own to it. When a
// write of the request (a COMMIT, or a write on the main handle) was sent and its answer was lost
// with the connection (db::Error::outcome_unknown), the write may be stored: the answer is 503
// with the message "database unavailable: outcome of the write unknown", so that a client looks
// before it sends the request again, and the log line notes the cause "commit outcome unknown: ...".
void Recovery(http::Context& c);

// Names the request's caller (http::Context::CallerKey) on the thread while the rest of the chain
// runs, so that the database pool bounds the connections one caller's requests hold at once
// (db::Database::LimitPerCaller).
void CallerConnections(http::Context& c);

// 503 with the error envelope, message "database unavailable": the request may be sent again
// unchanged, and a client keeps its token. The cause goes to the request's log line.
void DatabaseUnavailable(http::Context& c, std::string_view cause);

// The refusal log (REFUSAL_LOG_DIR): every distinct refusal a route answers, written down once per
// process, so that a test run can check each against the route's entry in the API reference.
// OpenRefusalLog opens the process's own file in `dir` (refusals-<pid>.jsonl, appended to); false
// when it cannot. RefusalLog, a global middleware, writes a line {"route":"METHOD /path/:param",
// "status":400,"message":"..."} for each answer outside 2xx that is the error envelope, on a
// request a route served (refusals before routing and unknown paths have no route).
bool OpenRefusalLog(const std::string& dir);
void RefusalLog(http::Context& c);

struct LoggedRefusal {
  std::string route;  // "METHOD path", as in the route table
  int status = 0;
  std::string message;
};
// The refusals written into `dir` by every process, each once, in order; fails on a line that is
// no refusal record.
Result<std::vector<LoggedRefusal>> ReadRefusalLogs(const std::string& dir);

// Builds the list of allowed browser origins; called once at start-up before serving.
void InitAllowedOrigins(const std::string& web_host);
const std::vector<std::string>& AllowedOrigins();
void CORSMiddleware(http::Context& c);

// The session check: the bearer token must verify and its login-session row must exist (401
// otherwise); a database that cannot be asked answers DatabaseUnavailable.
http::HandlerFunc CheckTokenAuthMiddleware();
// The same check, sending the handler's first read with it where it can (auth/first_read.hpp); a
// route's check of this kind is a function of its own that calls this with its read.
void CheckSession(http::Context& c, auth::FirstRead read);
// The token-only check: the bearer token must verify.
http::HandlerFunc TokenAuthMiddleware();

}  // namespace kb::middlewares
