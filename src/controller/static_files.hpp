#pragma once
#include "http/context.hpp"

namespace kb::controller {

// GET /api/v1/<public>/template/*filepath: files of the public template folder.
void ServeTemplate(http::Context& c);
// GET /favicon.ico.
void ServeFavicon(http::Context& c);

}  // namespace kb::controller
