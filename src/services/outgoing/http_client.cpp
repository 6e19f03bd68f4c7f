/*
 * Runs one blocking HTTP exchange per call through libcurl and gives back an Outcome: a Response,
 * or an error text with its failure kind. Send sets up a fresh handle, and during the transfer the
 * two callbacks fill its local Response. Each way out of Send goes through LogRequest, which masks
 * secret header values, drops the URL's query and prints nothing in release mode.
 */
#include "services/outgoing/http_client.hpp"

#include <curl/curl.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

#include "common/settings.hpp"

namespace kb::services::outgoing {
namespace {

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& ch : out) {
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  }
  return out;
}

// Headers whose values are credentials or signatures.
bool IsSecretHeader(std::string_view lower_name) {
  return lower_name == "authorization" || lower_name == "api-key" || lower_name == "cookie" ||
         lower_name == "proxy-authorization" || lower_name.substr(0, 6) == "x-amz-";
}

void InitCurlOnce() {
  // The global set-up must finish before the first handle is made; call_once also holds back other
  // threads that arrive while it runs.
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// libcurl may deliver the body in several pieces, so each is appended. Returning anything but the
// full byte count would abort the transfer.
size_t CollectBody(char* data, size_t size, size_t count, void* user) {
  static_cast<std::string*>(user)->append(data, size * count);
  return size * count;
}

// One header line of the answer. libcurl hands every answer of the exchange (a 100 Continue, a
// redirect) to this callback; a status line starts the list afresh so only the last answer's
// headers remain.
size_t CollectHeader(char* data, size_t size, size_t count, void* user) {
  auto* headers = static_cast<std::vector<std::pair<std::string, std::string>>*>(user);
  std::string_view line(data, size * count);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  if (line.substr(0, 5) == "HTTP/") {
    headers->clear();
    return size * count;
  }
  // Only the first colon splits the line: "X-Time: 10:20" is stored as "x-time" and "10:20". The
  // blank line that ends the headers has no colon and is skipped, still reporting its full size.
  const auto colon = line.find(':');
  if (colon == std::string_view::npos) return size * count;
  std::string_view value = line.substr(colon + 1);
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
  headers->emplace_back(Lower(line.substr(0, colon)), std::string(value));
  return size * count;
}

struct CurlDeleter {
  void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
struct SlistDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

void LogRequest(const Request& request, const Outcome& outcome, double millis) {
  if (common::Routermode == "release") return;
  std::string url = request.url.substr(0, request.url.find('?'));
  std::string headers;
  for (const auto& [name, value] : request.headers) {
    if (!headers.empty()) headers += ", ";
    headers += name;
    headers += ": ";
    headers += IsSecretHeader(Lower(name)) ? std::string("***") : value;
  }
  if (!request.userpwd.empty()) headers += headers.empty() ? "credentials: ***" : ", credentials: ***";
  std::string result = outcome.result.ok() ? std::to_string(outcome.result.value->status) : outcome.result.error;
  std::printf("[outgoing] %s %s -> %s (%.1f ms) [%s]\n", request.method.c_str(), url.c_str(), result.c_str(),
              millis, headers.c_str());
  std::fflush(stdout);
}

}  // namespace

std::string Response::Header(std::string_view lower_name) const {
  // An exact comparison is enough because CollectHeader stores names in lower case. A repeated
  // header gives its first value, and an absent one looks the same as an empty one.
  for (const auto& [name, value] : headers) {
    if (name == lower_name) return value;
  }
  return {};
}

std::string PercentEncode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  // The unsigned type keeps bytes from 0x80 up positive, so the shift below gives a valid index:
  // 0xE9 becomes "%E9".
  for (const unsigned char ch : text) {
    const bool unreserved = (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') ||
                            ch == '-' || ch == '.' || ch == '_' || ch == '~';
    if (unreserved) {
      out += static_cast<char>(ch);
    } else {
      out += '%';
      out += kHex[ch >> 4];
      out += kHex[ch & 0x0F];
    }
  }
  return out;
}

Outcome Send(const Request& request) {
  InitCurlOnce();
  const auto started = std::chrono::steady_clock::now();
  // Preset failure that the early returns below hand back when libcurl cannot allocate.
  Outcome outcome{Fail<Response>("could not start the request"), FailureKind::kTransport};

  std::unique_ptr<CURL, CurlDeleter> handle(curl_easy_init());
  if (!handle) {
    LogRequest(request, outcome, 0);
    return outcome;
  }
  CURL* h = handle.get();
  Response response;
  char error_buffer[CURL_ERROR_SIZE] = {0};

  std::unique_ptr<curl_slist, SlistDeleter> header_list;
  for (const auto& [name, value] : request.headers) {
    // "Name;" sends a header with an empty value; "Name:" alone would remove it.
    std::string line = value.empty() ? name + ";" : name + ": " + value;
    curl_slist* next = curl_slist_append(header_list.get(), line.c_str());
    if (next == nullptr) {
      LogRequest(request, outcome, 0);
      return outcome;
    }
    // Appending to a non-empty list returns the same head, so ownership is released first; a plain
    // reset would free the list just extended. When the append fails, the old list is still owned
    // and gets freed.
    header_list.release();
    header_list.reset(next);
  }
  // No "Expect: 100-continue" round trip before a body.
  if (curl_slist* next = curl_slist_append(header_list.get(), "Expect:")) {
    header_list.release();
    header_list.reset(next);
  }

  curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_buffer);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  // Redirects are not followed: a 3xx answer reaches the caller as an ordinary status.
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, request.connect_timeout_ms);
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, request.total_timeout_ms);
  // libcurl keeps only the pointer, so header_list must live until the transfer is over.
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, header_list.get());
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &CollectBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &response.body);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &CollectHeader);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &response.headers);
  if (request.method == "GET") {
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  } else {
    if (request.method != "POST") curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    // A DELETE without a body skips the POST options and goes out with just its method name; other
    // non-GET methods send a body even when it is empty.
    if (request.method != "DELETE" || !request.body.empty()) {
      curl_easy_setopt(h, CURLOPT_POST, 1L);
      curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body.data());
      // The explicit size lets a body contain NUL bytes, where libcurl would otherwise stop at the
      // first one.
      curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    }
  }
  if (!request.aws_sigv4.empty()) {
    curl_easy_setopt(h, CURLOPT_AWS_SIGV4, request.aws_sigv4.c_str());
    curl_easy_setopt(h, CURLOPT_USERPWD, request.userpwd.c_str());
  }

  const CURLcode code = curl_easy_perform(h);
  const double millis =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
  // Only transport problems land here; a 404 or 500 answer is still CURLE_OK and returns as a
  // Response with that status.
  if (code != CURLE_OK) {
    std::string text = error_buffer[0] != '\0' ? std::string(error_buffer) : std::string(curl_easy_strerror(code));
    outcome = Outcome{Fail<Response>(std::move(text)),
                      code == CURLE_OPERATION_TIMEDOUT ? FailureKind::kTimeout : FailureKind::kTransport};
    LogRequest(request, outcome, millis);
    return outcome;
  }
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &response.status);
  outcome = Outcome{Ok(std::move(response)), FailureKind::kNone};
  LogRequest(request, outcome, millis);
  return outcome;
}

}  // namespace kb::services::outgoing
