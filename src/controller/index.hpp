#pragma once
#include "http/context.hpp"

namespace kb::controller {

// The greeting at GET /api/v1/.
void Index(http::Context& c);

// Stand-in for a handler that is not built yet: 501 with the error envelope.
void NotImplemented(http::Context& c);

}  // namespace kb::controller
