/*
 * Runs the server binary as a child process in its own temporary folder and talks to it over
 * loopback. The constructor writes the input files, spawns the child with its output sent to two
 * log files, and polls the first log until the server names its port. Later calls either re-read
 * those logs or open a fresh connection to the stored port. The process id is shared state:
 * running() collects an ended child and clears the id, and signalling, waiting and destruction all
 * go through it first.
 */
#include "support.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace kbtest {

namespace beast = boost::beast;
namespace http = boost::beast::http;
namespace net = boost::asio;
using tcp = net::ip::tcp;

// Binding to port 0 lets the kernel pick an unused port, and getsockname reads back which one. The
// socket is closed before returning, so the number is not reserved; the constructor copes with
// losing it by trying again.
int FreePort() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  int port = ntohs(addr.sin_port);
  ::close(fd);
  return port;
}

// An existing file is truncated, so each start attempt replaces .env instead of adding a second
// MAIN_PORT line.
void WriteFile(const std::string& path, const std::string& content) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream out(path, std::ios::binary);
  out << content;
}

// A file that cannot be opened reads as "", so polling a log that does not exist yet is harmless.
static std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

namespace {

// Whether the server said that it listens on the port: it prints (and flushes) that line once its
// own socket listens. Ports picked by one test can be taken by another test's server in between,
// and a connection alone would then reach the wrong one; the line names the port this process
// bound. Reading the small log file is cheap, unlike the system's socket tables, which hold every
// socket of the machine and cost a busy test run more than the servers it waits for.
bool SaysItListens(const std::string& dir, int port) {
  const std::string out = ReadAll(dir + "/stdout.log");
  // The colon and the " (" fence the number on both sides: port 808 gives ":808 (", which does not
  // match a line with ":8080 (".
  const std::string port_text = ":" + std::to_string(port) + " (";
  for (size_t at = out.find("listening on "); at != std::string::npos; at = out.find("listening on ", at + 1)) {
    const size_t end = out.find('\n', at);
    if (end == std::string::npos) return false;  // the line is still being written
    if ((at == 0 || out[at - 1] == '\n') && out.substr(at, end - at).find(port_text) != std::string::npos) {
      return true;
    }
  }
  return false;
}

}  // namespace

ServerProcess::ServerProcess(std::vector<std::string> env_lines, bool write_env, std::vector<std::string> args,
                             const Files& files) {
  // mkdtemp overwrites the X characters in place, so this must be a writable array and not a
  // string literal.
  char tmpl[] = "/tmp/kbtest-XXXXXX";
  if (::mkdtemp(tmpl) == nullptr) throw std::runtime_error("mkdtemp failed");
  dir_ = tmpl;
  for (const auto& [path, content] : files) WriteFile(dir_ + "/" + path, content);
  bool has_port = false;
  for (const auto& line : env_lines) has_port = has_port || line.rfind("MAIN_PORT=", 0) == 0;
  // Each attempt takes a new port, rewrites .env and truncates both logs, so the check for a taken
  // port reads this attempt's errors only.
  for (int attempt = 0; attempt < 5; ++attempt) {
    std::vector<std::string> lines = env_lines;
    port_ = FreePort();
    if (!has_port) lines.push_back("MAIN_PORT=" + std::to_string(port_));
    if (write_env) {
      std::string text;
      for (const auto& line : lines) text += line + "\n";
      WriteFile(dir_ + "/.env", text);
    }
    // posix_spawn and not fork: a fork copies the page tables of this sanitizer-instrumented
    // process (its shadow memory among them) only for the child to replace them at once, which
    // cost the test run more CPU than the starts of the servers themselves.
    const std::string binary = KB_SERVER_BINARY;
    const std::string out = dir_ + "/stdout.log", err = dir_ + "/stderr.log";
    // All words must be in place before the pointers below are taken, since growing the vector
    // could move the strings that argv points into.
    std::vector<std::string> words = {binary};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, dir_.c_str());
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, binary.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns the error instead of setting errno. With pid_ at -1, WaitExit gives 127
    // at once.
    if (spawned != 0) {
      pid_ = -1;
      exit_status_ = 127;  // as a shell reports a program it could not run
      return;
    }
    pid_ = pid;
    // A start with arguments is not awaited: the caller gets the object at once, whether or not
    // the server listens.
    if (!args.empty()) return;
    // A sanitizer build on a busy (or two-core) machine can take long to connect its pool.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
      if (SaysItListens(dir_, port_)) return;
      // A child that has ended can no longer print the line, so waiting out the deadline would be
      // pointless.
      if (!running()) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Another test's server took the port in between: start again on another one.
    if (has_port || running() || Stderr().find("address already in use") == std::string::npos) return;
  }
}

// More than a query: when the child has ended, this reaps it, keeps its status and sets pid_ to
// -1. Later calls then cannot wait for or signal an id that the system may have given to another
// process.
bool ServerProcess::running() {
  if (pid_ <= 0) return false;
  int status = 0;
  pid_t r = ::waitpid(pid_, &status, WNOHANG);
  if (r == pid_) {
    // An exit with 3 is stored as 3, a death by SIGKILL (9) as 137, as shells report it.
    exit_status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    pid_ = -1;
    return false;
  }
  return true;
}

void ServerProcess::Signal(int signal) {
  if (running()) ::kill(pid_, signal);
}

// A time-out leaves the process running, so the call can be repeated. If the child was already
// reaped, the stored status comes back at once.
int ServerProcess::WaitExit(int timeout_ms) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (running()) {
    if (std::chrono::steady_clock::now() > deadline) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return exit_status_;
}

// The child is waited for before its folder is removed, so it cannot write there during the
// removal. The error_code overload keeps a failed removal from throwing out of the destructor.
ServerProcess::~ServerProcess() {
  if (running()) {
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

std::string ServerProcess::Stdout() const { return ReadAll(dir_ + "/stdout.log"); }
std::string ServerProcess::Stderr() const { return ReadAll(dir_ + "/stderr.log"); }

std::string ServerProcess::RequestLogLine(const std::string& method, const std::string& path, int timeout_ms) const {
  // The closing quote ends the path, so a search for "/api/v1/brand/" does not find
  // "/api/v1/brand/7".
  const std::string needle = "| " + method + " \"" + path + "\"";
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    std::string found;
    std::istringstream lines(Stdout());
    for (std::string line; std::getline(lines, line);) {
      // Overwriting found on each match leaves the last one, the most recent request.
      if (line.rfind("[kiravbooks] ", 0) == 0 && line.find(needle) != std::string::npos) found = line;
    }
    if (!found.empty() || std::chrono::steady_clock::now() > deadline) return found;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

HttpResult ServerProcess::RequestTo(int port, const std::string& method, const std::string& target,
                                    const std::string& body, const std::map<std::string, std::string>& headers,
                                    std::chrono::seconds timeout) {
  net::io_context ioc;
  beast::tcp_stream stream(ioc);
  stream.connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port)));
  stream.expires_after(timeout);
  http::request<http::string_body> req;
  req.method_string(method);
  req.target(target);
  req.version(11);
  req.set(http::field::host, "127.0.0.1");
  // set replaces a field of the same name, so a caller's header can override the Host above.
  for (const auto& [k, v] : headers) req.set(k, v);
  req.body() = body;
  // Gives an empty POST or PUT a Content-Length of 0, so the server knows that no body follows.
  if (!body.empty() || method == "POST" || method == "PUT") req.prepare_payload();
  http::write(stream, req);
  beast::flat_buffer buffer;
  http::response_parser<http::string_body> parser;
  parser.body_limit(boost::none);
  // A HEAD answer may announce a length but carries no body; without this the read would wait for
  // bytes that never come.
  parser.skip(method == "HEAD");
  http::read(stream, buffer, parser);
  auto res = parser.release();
  HttpResult out;
  out.status = static_cast<int>(res.result_int());
  for (const auto& f : res) {
    std::string name(f.name_string());
    for (auto& ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    // A header sent more than once keeps its last value only.
    out.headers[name] = std::string(f.value());
  }
  out.body = res.body();
  beast::error_code ec;
  stream.socket().shutdown(tcp::socket::shutdown_both, ec);
  return out;
}

// Returns what arrived before the peer closed or the time ran out, and "" when it cannot connect.
// A connection the server keeps open takes the full timeout_ms.
std::string ServerProcess::Raw(const std::string& bytes, int timeout_ms) const {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(port_));
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return {};
  }
  size_t sent = 0;
  while (sent < bytes.size()) {
    // send may accept only part of the bytes, hence the loop. MSG_NOSIGNAL turns a closed peer
    // into an error instead of a SIGPIPE that would end the test process. After a failure, any
    // answer already sent is still read below.
    ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += static_cast<size_t>(n);
  }
  std::string out;
  char buf[8192];
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    // Recomputed each round, so timeout_ms limits the whole reading and not each single wait.
    int left = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count());
    if (left <= 0) break;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, left) <= 0) break;
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return out;
}

namespace {
const std::string kBoundary = "----kbtestboundary7MA4YWxk";
}  // namespace

// Must stay below kBoundary: objects in one source file are initialised in the order they are
// defined.
const std::string kMultipartType = "multipart/form-data; boundary=" + kBoundary;

// Each part opens with the boundary after two dashes, and the last boundary has two more at its
// end; no parts give just that closing line. Names and values go in unescaped, so a value must not
// contain the boundary.
std::string Multipart(const std::vector<Part>& parts) {
  std::string body;
  for (const auto& p : parts) {
    body += "--" + kBoundary + "\r\n";
    body += "Content-Disposition: form-data; name=\"" + p.name + "\"";
    if (!p.filename.empty()) body += "; filename=\"" + p.filename + "\"\r\nContent-Type: application/octet-stream";
    body += "\r\n\r\n" + p.value + "\r\n";
  }
  body += "--" + kBoundary + "--\r\n";
  return body;
}

}  // namespace kbtest
