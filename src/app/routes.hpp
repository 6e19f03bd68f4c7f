#pragma once
// The route table: every route of the API with its check and handler.
#include <string>
#include <string_view>
#include <vector>

#include "http/engine.hpp"

namespace kb::app {

enum class Check { kOpen, kSession, kToken };

struct RouteEntry {
  const char* method;
  const char* path;
  Check check;
  const char* name;  // "<package>.<handler>"
  http::HandlerFunc handler;
};

// The API routes under /api/v1/, in registration order (the two static routes are added by route()).
const std::vector<RouteEntry>& RouteTable();

std::string CollapseSlashes(std::string_view path);
// GET path of the template files: /api/v1/<public>/template/*filepath with doubled slashes collapsed.
std::string TemplateRoutePath(std::string_view public_path);

// Registers the static routes and every API route on the engine.
void route(http::Engine& router);

}  // namespace kb::app
