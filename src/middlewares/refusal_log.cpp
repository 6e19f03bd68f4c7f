#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <tuple>

#include "middlewares/middlewares.hpp"

namespace kb::middlewares {

namespace {

using RefusalKey = std::tuple<std::string, int, std::string>;  // route, status, message

// The process's file and the refusals already in it. Many servers of one test run write into one
// folder, each into a file of its own, so that no two processes append to one file.
struct RefusalFile {
  std::mutex mutex;
  int fd = -1;
  std::set<RefusalKey> written;
};

RefusalFile& TheRefusalFile() {
  static RefusalFile* file = new RefusalFile();  // never destroyed: a request may outlive main()
  return *file;
}

constexpr std::string_view kRefusalFilePrefix = "refusals-";

// The text of an error envelope's meta.message; empty for any other answer (a success, a file, a
// body that is not the envelope).
std::string RefusalMessage(const http::Response& res) {
  if (res.status >= 200 && res.status < 300) return {};
  if (res.file || res.body.empty() || res.body.front() != '{') return {};
  const nlohmann::json doc = nlohmann::json::parse(res.body, nullptr, false);
  if (!doc.is_object()) return {};
  auto meta = doc.find("meta");
  if (meta == doc.end() || !meta->is_object()) return {};
  auto message = meta->find("message");
  if (message == meta->end() || !message->is_string()) return {};
  return message->get<std::string>();
}

}  // namespace

bool OpenRefusalLog(const std::string& dir) {
  const std::string path = dir + "/" + std::string(kRefusalFilePrefix) + std::to_string(::getpid()) + ".jsonl";
  RefusalFile& file = TheRefusalFile();
  std::lock_guard lock(file.mutex);
  if (file.fd >= 0) ::close(file.fd);
  file.fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  file.written.clear();
  return file.fd >= 0;
}

void RefusalLog(http::Context& c) {
  c.Next();
  if (c.RoutePath().empty()) return;
  std::string message = RefusalMessage(c.MutableResponse());
  if (message.empty()) return;
  RefusalKey key{c.Method() + " " + std::string(c.RoutePath()), c.Status(), std::move(message)};
  RefusalFile& file = TheRefusalFile();
  std::lock_guard lock(file.mutex);
  if (file.fd < 0 || file.written.contains(key)) return;
  const nlohmann::json record = {
      {"route", std::get<0>(key)}, {"status", std::get<1>(key)}, {"message", std::get<2>(key)}};
  // One write of the whole line, on a file opened for appending: a line is never split.
  const std::string line = record.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
  if (::write(file.fd, line.data(), line.size()) == static_cast<ssize_t>(line.size())) {
    file.written.insert(std::move(key));
  }
}

Result<std::vector<LoggedRefusal>> ReadRefusalLogs(const std::string& dir) {
  std::vector<LoggedRefusal> out;
  std::error_code ec;
  std::filesystem::directory_iterator files(dir, ec);
  if (ec) return Fail<std::vector<LoggedRefusal>>("cannot read " + dir + ": " + ec.message());
  std::set<RefusalKey> seen;
  for (const auto& entry : files) {
    const std::string name = entry.path().filename().string();
    if (!name.starts_with(kRefusalFilePrefix) || !name.ends_with(".jsonl")) continue;
    std::ifstream in(entry.path());
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
      const nlohmann::json record = nlohmann::json::parse(line, nullptr, false);
      if (!record.is_object() || !record.contains("route") || !record["route"].is_string() ||
          !record.contains("status") || !record["status"].is_number_integer() || !record.contains("message") ||
          !record["message"].is_string()) {
        return Fail<std::vector<LoggedRefusal>>(name + ":" + std::to_string(number) + ": not a refusal record");
      }
      RefusalKey key{record["route"].get<std::string>(), record["status"].get<int>(),
                     record["message"].get<std::string>()};
      if (!seen.insert(key).second) continue;
      out.push_back({std::get<0>(key), std::get<1>(key), std::get<2>(key)});
    }
  }
  std::sort(out.begin(), out.end(), [](const LoggedRefusal& a, const LoggedRefusal& b) {
    return std::tie(a.route, a.status, a.message) < std::tie(b.route, b.status, b.message);
  });
  return Ok(std::move(out));
}

}  // namespace kb::middlewares
