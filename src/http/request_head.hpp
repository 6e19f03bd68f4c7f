#pragma once
// The engine's view of a request Beast has parsed: method, decoded path, raw query, headers and the
// client. Kept apart from the connection code so that it can be driven without a socket.
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>
#include <string>

#include "http/context.hpp"

namespace kb::http {

// Fills `request` from the parsed head (the body is left to the caller). False when the path's
// percent-encoding is broken (the path is then left as it came), or when the decoded path or a
// decoded query key or value holds a NUL or malformed UTF-8: handlers pass path and query text to
// the database, which would cut it at the NUL (a code "X%00junk" naming document X) or refuse it on
// one database and store it on the other.
bool FillRequest(const boost::beast::http::request<boost::beast::http::string_body>& req,
                 const std::string& client_ip, Request& request);

}  // namespace kb::http
