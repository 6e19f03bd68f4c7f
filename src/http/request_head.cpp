/*
 * Builds the engine's request from Beast's parsed one: target, headers and client address are
 * copied first and the text checks come last, so a refused request still carries them for its
 * error answer.
 */
#include "http/request_head.hpp"

#include <string_view>

#include "http/url.hpp"
#include "utils/utf8.hpp"

namespace kb::http {

bool FillRequest(const boost::beast::http::request<boost::beast::http::string_body>& req,
                 const std::string& client_ip, Request& request) {
  request.method = std::string(req.method_string());
  std::string_view target = req.target();
  // An absolute-form target carries the scheme and host in front of the path.
  if (target.size() > 0 && target[0] != '/') {
    auto scheme = target.find("://");
    if (scheme != std::string_view::npos) {
      auto slash = target.find('/', scheme + 3);
      target = slash == std::string_view::npos ? std::string_view("/") : target.substr(slash);
    }
  }
  auto question = target.find('?');
  // Without a '?', question is npos and this takes the whole target.
  std::string_view raw_path = target.substr(0, question);
  if (question != std::string_view::npos) request.raw_query = std::string(target.substr(question + 1));
  request.headers.reserve(16);
  for (const auto& field : req) {
    request.headers.push_back({std::string(field.name_string()), std::string(field.value())});
  }
  request.client_ip = client_ip;
  auto path = PercentDecode(raw_path, false);
  request.path = path ? std::move(*path) : std::string(raw_path);
  // Moving out of *path leaves the optional engaged, so !path still means the decoding failed.
  if (!path || !utils::IsStorableText(request.path)) return false;
  // The decoded pairs serve only this check; the request keeps raw_query undecoded.
  for (const auto& [key, value] : ParseQuery(request.raw_query)) {
    if (!utils::IsStorableText(key) || !utils::IsStorableText(value)) return false;
  }
  return true;
}

}  // namespace kb::http
