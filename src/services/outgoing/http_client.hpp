#pragma once
// Outgoing HTTP requests (mail service, object stores, Google's key set and token endpoint), one
// libcurl easy handle per request. Every request has a connect and a total time limit, so a peer
// that accepts and never answers cannot hold a worker for ever (the total limits are settings: see
// common::TimeLimit). Requests run on the outside-call pools' workers, never on those that hash
// passwords, and never inside a database transaction.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "utils/result.hpp"

namespace kb::services::outgoing {

struct Request {
  std::string method = "GET";  // "GET", "POST", "PUT", "DELETE"
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;  // sent as given
  std::string body;
  long connect_timeout_ms = 5000;
  long total_timeout_ms = 15000;
  // AWS Signature V4 provider string for libcurl, e.g. "aws:amz:<region>:s3"; empty: no signing.
  std::string aws_sigv4;
  std::string userpwd;  // "key:secret" for aws_sigv4
};

struct Response {
  long status = 0;
  std::vector<std::pair<std::string, std::string>> headers;  // names lower-cased, in arrival order
  std::string body;
  // The first header of that (lower-case) name, "" when absent.
  std::string Header(std::string_view lower_name) const;
};

enum class FailureKind { kNone, kTimeout, kTransport };

struct Outcome {
  Result<Response> result;
  FailureKind kind = FailureKind::kNone;
};

// Sends one request and reads the whole answer. Any HTTP status is a Response; the failure text is
// libcurl's detailed message (e.g. "Could not resolve host: x", "Failed to connect to 127.0.0.1
// port 1 after 0 ms: Couldn't connect to server", "URL using bad/illegal format or missing URL"),
// with kind kTimeout when a time limit was reached.
//
// In debug mode (ROUTER_MODE not "release") one line per request goes to standard output: method,
// URL without its query, status or failure, time, and the header names, with the values of
// credentials headers shown as ***. Bodies are never logged.
Outcome Send(const Request& request);

// Percent-encodes every byte outside A-Z a-z 0-9 and "-._~" (RFC 3986 unreserved).
std::string PercentEncode(std::string_view text);

}  // namespace kb::services::outgoing
