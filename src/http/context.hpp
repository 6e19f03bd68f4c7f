#pragma once
// The one interface handlers and middleware see of a request. It carries no HTTP library types so
// that handler files stay cheap to compile; the server fills it from the parsed request.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "auth/caller_record.hpp"
#include "utils/open_file.hpp"
#include "utils/owned.hpp"

namespace kb::http {

class Context;
struct ParsedRequestBody;  // http/binding.hpp
using HandlerFunc = void (*)(Context&);

struct Header {
  std::string name;
  std::string value;
};

// What the server hands over from the parsed request.
struct Request {
  std::string method;
  std::string path;       // percent-decoded path, without the query
  std::string raw_query;  // the text after '?', still encoded
  std::vector<Header> headers;
  std::string body;
  std::string client_ip;
};

// First value of a request's header, compared without letter case; empty when absent.
std::string_view HeaderOf(const Request& request, std::string_view name);

struct Response {
  int status = 200;
  std::vector<Header> headers;
  std::string body;
  utils::OpenFile file;  // when open, the body instead of `body`: sent from the file in pieces
  bool written = false;  // a handler or middleware has answered
};

// Values a request loads once and keeps for its later steps.
struct RequestCache {
  std::optional<auth::Caller> caller;  // the session's account and its memberships
};

class Context {
 public:
  // Out of line: they need the parsed body's type (http/binding.hpp).
  explicit Context(Request request);
  Context(Context&&) noexcept;
  Context& operator=(Context&&) noexcept;
  ~Context();

  // Request side.
  const std::string& Method() const { return req_.method; }
  const std::string& Path() const { return req_.path; }
  const std::string& RawQuery() const { return req_.raw_query; }
  const std::string& Body() const { return req_.body; }
  const std::string& ClientIP() const { return req_.client_ip; }
  // The path of the route serving the request as registered ("/api/v1/toko/:id"); empty when no
  // route serves it (an unknown path, a refusal before routing).
  std::string_view RoutePath() const { return route_path_; }
  // Who the request is to the worker pools (Engine::CallerKey): its account, or 0.
  std::uint64_t CallerKey() const { return caller_key_; }
  // First value of a header, compared without letter case; empty when absent.
  std::string_view GetHeader(std::string_view name) const;
  // Path parameter by name (":id" is "id"); empty when the route has none of that name.
  std::string_view Param(std::string_view name) const;
  // First value of a query key, decoded; empty when absent.
  std::string Query(std::string_view key) const;
  // First value of a query key, or nothing when the key is absent.
  std::optional<std::string> GetQuery(std::string_view key) const;
  // Every key and value of the query string, decoded, in order.
  const std::vector<std::pair<std::string, std::string>>& QueryPairs() const;

  // Answer side.
  void SetHeader(std::string_view name, std::string_view value);
  void Answer(int status, std::string_view content_type, std::string body);
  // The body is the file's content, sent from the file (never read into memory whole); the file
  // closes, and so disappears, when the answer is sent or replaced.
  void AnswerFile(int status, std::string_view content_type, utils::OpenFile file);
  // Status only: keeps the headers set so far, drops any body.
  void AnswerEmpty(int status);
  int Status() const { return res_.status; }
  bool Written() const { return res_.written; }
  Response& MutableResponse() { return res_; }

  // Middleware chain.
  void Next();
  void Abort() { aborted_ = true; }
  bool IsAborted() const { return aborted_; }

  // A note for the request log (for example why an answer has no body).
  void Note(std::string text) { note_ = std::move(text); }
  const std::string& GetNote() const { return note_; }

  RequestCache& Cache() { return cache_; }

  // The body as the binding parsed it (http::ParsedBody in http/binding.hpp), kept on the request
  // so that its readers share one parse.
  utils::Owned<ParsedRequestBody>& ParsedBodySlot() const { return parsed_body_; }

  // Used by the router when it dispatches.
  void SetChain(const std::vector<HandlerFunc>* chain) { chain_ = chain; index_ = -1; }
  void SetRoutePath(std::string_view path) { route_path_ = path; }
  void SetCallerKey(std::uint64_t key) { caller_key_ = key; }
  std::vector<std::pair<std::string, std::string>>& MutableParams() { return params_; }

 private:
  Request req_;
  Response res_;
  std::vector<std::pair<std::string, std::string>> params_;
  mutable std::optional<std::vector<std::pair<std::string, std::string>>> query_;
  const std::vector<HandlerFunc>* chain_ = nullptr;
  std::string_view route_path_;  // the engine's own text, kept as long as the engine
  std::uint64_t caller_key_ = 0;
  long index_ = -1;
  bool aborted_ = false;
  std::string note_;
  RequestCache cache_;
  mutable utils::Owned<ParsedRequestBody> parsed_body_;
};

}  // namespace kb::http
