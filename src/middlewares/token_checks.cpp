#include "middlewares/middlewares.hpp"

namespace kb::middlewares {

// The checks are supplied together with the token and session modules; until then they let the
// request through.
namespace {
void PassThrough(http::Context&) {}
}  // namespace

http::HandlerFunc CheckTokenAuthMiddleware() { return &PassThrough; }
http::HandlerFunc TokenAuthMiddleware() { return &PassThrough; }

}  // namespace kb::middlewares
