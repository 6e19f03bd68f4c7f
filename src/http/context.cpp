/*
 * Holds one request together with the answer being built for it, and runs the chain of handlers
 * over both. Lookups read the request in place and return views or copies. The answering methods
 * replace one another's status and body, while headers set earlier remain. Next and Abort steer
 * the chain through the shared index_ and aborted_.
 */
#include "http/context.hpp"

#include <strings.h>

#include "http/binding.hpp"
#include "http/url.hpp"

namespace kb::http {

namespace {
bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}
}  // namespace

Context::Context(Request request) : req_(std::move(request)) {}
Context::Context(Context&&) noexcept = default;
Context& Context::operator=(Context&&) noexcept = default;
Context::~Context() = default;

std::string_view HeaderOf(const Request& request, std::string_view name) {
  for (const auto& h : request.headers) {
    if (SameName(h.name, name)) return h.value;
  }
  return {};
}

std::string_view Context::GetHeader(std::string_view name) const { return HeaderOf(req_, name); }

std::string_view Context::Param(std::string_view name) const {
  for (const auto& [key, value] : params_) {
    if (key == name) return value;
  }
  return {};
}

const std::vector<std::pair<std::string, std::string>>& Context::QueryPairs() const {
  // Parsed on first use and then kept, so the returned reference stays good for later calls.
  if (!query_) query_ = ParseQuery(req_.raw_query);
  return *query_;
}

std::optional<std::string> Context::GetQuery(std::string_view key) const {
  for (const auto& [k, v] : QueryPairs()) {
    if (k == key) return v;
  }
  return std::nullopt;
}

std::string Context::Query(std::string_view key) const { return GetQuery(key).value_or(std::string{}); }

void Context::SetHeader(std::string_view name, std::string_view value) {
  for (auto& h : res_.headers) {
    if (SameName(h.name, name)) {
      h.value = std::string(value);
      return;
    }
  }
  res_.headers.push_back({std::string(name), std::string(value)});
}

void Context::Answer(int status, std::string_view content_type, std::string body) {
  res_.status = status;
  if (!content_type.empty()) SetHeader("Content-Type", content_type);
  res_.body = std::move(body);
  // Dropping the file matters because an open one would be sent instead of body.
  res_.file = {};
  res_.written = true;
}

void Context::AnswerFile(int status, std::string_view content_type, utils::OpenFile file) {
  res_.status = status;
  if (!content_type.empty()) SetHeader("Content-Type", content_type);
  res_.body.clear();
  res_.file = std::move(file);
  res_.written = true;
}

void Context::AnswerEmpty(int status) {
  res_.status = status;
  res_.body.clear();
  res_.file = {};
  res_.written = true;
}

// A handler may call this itself to run the rest before it goes on. With three handlers, a call
// from the first moves index_ through 1 and 2 to 3; the outer loop then steps to 4 and ends, so
// none runs twice.
void Context::Next() {
  if (chain_ == nullptr) return;
  ++index_;
  while (!aborted_ && index_ < static_cast<long>(chain_->size())) {
    (*chain_)[static_cast<size_t>(index_)](*this);
    ++index_;
  }
}

}  // namespace kb::http
