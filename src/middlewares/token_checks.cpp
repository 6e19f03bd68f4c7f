#include "auth/caller.hpp"
#include "auth/token.hpp"
#include "middlewares/middlewares.hpp"
#include "model/server.hpp"
#include "responses/responses.hpp"

namespace kb::middlewares {

namespace {

inline constexpr const char* kRefusal = "You are not authorized to access this resource.";

void Refuse(http::Context& c) {
  responses::ErrorResponses(c, 401, "Error", kRefusal, false, nullptr, nullptr);
  c.Abort();
}

void SessionCheck(http::Context& c) { CheckSession(c, nullptr); }

void TokenCheck(http::Context& c) {
  if (!auth::TokenValid(c).ok()) Refuse(c);
}

}  // namespace

// The token must verify and its login-session row must exist; anything else is refused. A
// look-up that cannot reach the database says so instead (the session may well be live), and
// another database failure answers 500 like a process without a database. With a first read the
// rest of the chain runs from here, so that the read's rows kept by the check live until the
// handler has returned, and no longer.
void CheckSession(http::Context& c, auth::FirstRead read) {
  auto details = auth::ExtractTokenAuth(c);
  if (!details.ok()) return Refuse(c);
  model::Model.Main();  // a process without a database answers 500
  auth::KeptReadScope kept(c);
  try {
    auto found = auth::LoadSessionAndCaller(c, *details.value, read, &kept);
    if (!found.ok() || !*found.value) return Refuse(c);
  } catch (const db::Error& e) {
    if (!e.unavailable()) throw;
    return DatabaseUnavailable(c, e.what());
  }
  if (kept.Holds()) c.Next();
}

http::HandlerFunc CheckTokenAuthMiddleware() { return &SessionCheck; }
http::HandlerFunc TokenAuthMiddleware() { return &TokenCheck; }

}  // namespace kb::middlewares
