/*
 * Holds the list of browser origins allowed to read answers, and compares each request's Origin
 * header with it. InitAllowedOrigins must fill the list before requests arrive, since
 * CORSMiddleware reads it without a lock. A request whose origin is absent or unlisted leaves with
 * no header added here.
 */
#include "middlewares/middlewares.hpp"

namespace kb::middlewares {

namespace {
std::vector<std::string> g_origins;
}

void InitAllowedOrigins(const std::string& web_host) {
  g_origins = {"http://localhost:3001", "http://localhost:53926"};
  // Without a configured web host the two deployment origins are not allowed.
  if (!web_host.empty()) {
    g_origins.push_back("http://" + web_host);
    g_origins.push_back("https://" + web_host);
  }
  g_origins.push_back("http://localhost:50238");
  g_origins.push_back("http://localhost:59183");
}

const std::vector<std::string>& AllowedOrigins() { return g_origins; }

void CORSMiddleware(http::Context& c) {
  std::string_view origin = c.GetHeader("Origin");
  if (origin.empty()) return;
  for (const auto& allowed : g_origins) {
    // The whole text must match, scheme and port included.
    if (origin != allowed) continue;
    // The one matching origin is sent back because browsers refuse "*" on requests with
    // credentials.
    c.SetHeader("Access-Control-Allow-Origin", origin);
    c.SetHeader("Access-Control-Allow-Credentials", "true");
    c.SetHeader("Access-Control-Allow-Methods", "GET, POST, PUT, DELETE, OPTIONS, PATCH");
    c.SetHeader("Access-Control-Allow-Headers", "Authorization, Content-Type, Accept, Origin, X-Requested-With");
    c.SetHeader("Access-Control-Expose-Headers", "Content-Length, Content-Type");
    if (c.Method() == "OPTIONS") {
      c.AnswerEmpty(204);
      c.Abort();
    }
    return;
  }
}

}  // namespace kb::middlewares
