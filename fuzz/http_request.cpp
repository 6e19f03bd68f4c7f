// Raw bytes as a connection delivers them: Beast's request parser with the server's head and body
// limits, one request after another as on a kept-alive connection; for each request the engine's
// view of it, the route lookup in the real route table, the query and the body as the binding reads
// them. Nothing is served: no handler, database or socket is involved.
#include <boost/asio/buffer.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "app/routes.hpp"
#include "fuzz_support.hpp"
#include "http/binding.hpp"
#include "http/engine.hpp"
#include "http/limits.hpp"
#include "http/request_head.hpp"

namespace {

namespace bhttp = boost::beast::http;

const kb::http::Engine& Routes() {
  static const kb::http::Engine engine = [] {
    kb::http::Engine e;
    e.SetDebug(false);  // no route listing
    kb::app::route(e);
    return e;
  }();
  return engine;
}

void Examine(bhttp::request<bhttp::string_body> parsed) {
  using namespace kb;
  http::Request request;
  const bool decoded = http::FillRequest(parsed, "127.0.0.1", request);
  request.body = std::move(parsed.body());
  if (!decoded) return;  // the server answers 400 without routing
  http::Engine::Target target = Routes().Find(request);
  (void)target;
  http::Context c(std::move(request));
  (void)c.QueryPairs();
  (void)c.GetHeader("Content-Type");
  (void)c.GetQuery("page");
  auto body = http::ParsedBody(c);
  if (body.ok()) {
    fuzz::Record record;
    if (http::BindFields(**body.value, record, "record").ok()) fuzz::CheckBound(record);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  boost::asio::const_buffer rest(data, size);
  // A few requests per input, as pipelined on one connection.
  for (int n = 0; n < 4 && rest.size() > 0; ++n) {
    std::optional<bhttp::request_parser<bhttp::string_body>> parser;
    parser.emplace();
    parser->header_limit(static_cast<std::uint32_t>(kb::http::kMaxHeaderBytes));
    parser->body_limit(kb::http::kMaxBodyBytes);
    parser->eager(true);
    boost::beast::error_code ec;
    while (!ec && !parser->is_done()) {
      if (rest.size() == 0) {
        parser->put_eof(ec);  // the client closed the connection (a body read to the end)
        break;
      }
      const size_t used = parser->put(rest, ec);
      rest += used;
      if (ec == bhttp::error::need_more) {
        // The bytes so far end inside a head or a body: the client closed the connection there.
        ec = {};
        parser->put_eof(ec);
        break;
      }
    }
    if (ec || !parser->is_done()) return 0;  // answered 400, 413 or 431, or the connection closes
    Examine(parser->release());
  }
  return 0;
}
