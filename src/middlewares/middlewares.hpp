#pragma once
// Global middleware (request log, panic recovery, cross-origin rules) and the two token checks.
#include <string>
#include <string_view>
#include <vector>

#include "auth/first_read.hpp"
#include "http/context.hpp"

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

// 503 with the error envelope, message "database unavailable": the request may be sent again
// unchanged, and a client keeps its token. The cause goes to the request's log line.
void DatabaseUnavailable(http::Context& c, std::string_view cause);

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
