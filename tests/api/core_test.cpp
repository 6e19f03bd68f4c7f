// The HTTP engine over real connections: greeting, cross-origin rules, redirects, 404s, static files,
// the request log and recovery (the limits are in connection_test.cpp).
#include <sched.h>

#include <gtest/gtest.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "auth/scope.hpp"
#include "http/engine.hpp"
#include "http/limits.hpp"
#include "http/server.hpp"
#include "middlewares/middlewares.hpp"
#include "support.hpp"

using kbtest::HttpResult;
using kbtest::ServerProcess;

namespace {

// 6 MiB of numbered lines: far more than a socket takes at once.
std::string BigText() {
  std::string text;
  // Whole lines are added until the text has reached 6 << 20 bytes, so it ends a little above that
  // size and never in the middle of a line. Each call gives the same text, which lets
  // AnswersOfAnySizeOnOneConnection build it again to compare with the served file.
  for (int i = 0; text.size() < (6u << 20); ++i) text += "line " + std::to_string(i) + " of the big file\n";
  return text;
}

// The server of this suite starts once and is shared by the tests that go through server_. Its
// files and its output stay from one test to the next, so a test that needs other settings or a
// log of its own starts its own ServerProcess.
class CoreApi : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_ = new ServerProcess({"ROUTER_MODE=release", "MAIN_PATH_PUBLIC=public", "GCS_SERVICE_ACCOUNT_FILE_PATH=sa",
                                 "MAIN_WEB_HOST=shop.example.com"});
    // The directory is known only from the ServerProcess object, so the files can be written only
    // after it has been made.
    const std::string t = server_->dir() + "/public/template/";
    kbtest::WriteFile(t + "app.js", "console.log(1)");
    // Differs from app.js only by case and has its own content, so the file system must tell the
    // two names apart. TemplateFiles expects each under its own content type.
    kbtest::WriteFile(t + "APP.JS", "console.log(2)");
    kbtest::WriteFile(t + "page.php", "<?php echo 1; ?>");
    kbtest::WriteFile(t + "style.css", "a{}");
    kbtest::WriteFile(t + "sa.json", "{\"private_key\":\"secret\"}");
    kbtest::WriteFile(t + "docs/readme.txt", "hello");
    kbtest::WriteFile(t + "big.txt", BigText());
    // Lies two levels above public/template, just where template/../../secret.css would lead. The
    // word "outside" in an answer would mean that a path had climbed out of the public directory.
    kbtest::WriteFile(server_->dir() + "/secret.css", "outside");
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  // Static because gtest calls SetUpTestSuite before any fixture object exists, while each test
  // gets a new object.
  static ServerProcess* server_;
};
ServerProcess* CoreApi::server_ = nullptr;

TEST_F(CoreApi, GreetingExactBytes) {
  HttpResult r = server_->Request("GET", "/api/v1/");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.Header("content-type"), "application/json; charset=utf-8");
  // Compared as text, not as parsed JSON, so the order of the keys and the spacing count too. Here
  // pagination is an empty array, while the error envelope carries null.
  EXPECT_EQ(r.body,
            R"({"meta":{"code":200,"status":"Success","message":"Welcome to kiravbooks","is_paginated":false},)"
            R"("pagination":[],"data":null})");
}

TEST_F(CoreApi, CrossOriginPreflightAndHeaders) {
  // No route has this path, and the answer is still 204: for a preflight the origin decides, not
  // the route.
  HttpResult ok = server_->Request("OPTIONS", "/no/such/path", "", {{"Origin", "http://localhost:3001"}});
  EXPECT_EQ(ok.status, 204);
  EXPECT_EQ(ok.body, "");
  EXPECT_EQ(ok.Header("access-control-allow-origin"), "http://localhost:3001");
  EXPECT_EQ(ok.Header("access-control-allow-credentials"), "true");
  EXPECT_EQ(ok.Header("access-control-allow-methods"), "GET, POST, PUT, DELETE, OPTIONS, PATCH");
  EXPECT_EQ(ok.Header("access-control-allow-headers"), "Authorization, Content-Type, Accept, Origin, X-Requested-With");
  EXPECT_EQ(ok.Header("access-control-expose-headers"), "Content-Length, Content-Type");

  HttpResult deployed = server_->Request("OPTIONS", "/api/v1/", "", {{"Origin", "https://shop.example.com"}});
  EXPECT_EQ(deployed.status, 204);

  // Each of these misses an allowed origin by one detail: another port, the scheme in capitals, a
  // closing slash. Origins must therefore match exactly, and a refused preflight looks like an
  // unknown path.
  for (const char* origin : {"http://localhost:3000", "HTTP://localhost:3001", "http://localhost:3001/"}) {
    HttpResult bad = server_->Request("OPTIONS", "/api/v1/", "", {{"Origin", origin}});
    EXPECT_EQ(bad.status, 404) << origin;
    EXPECT_EQ(bad.body, "404 page not found") << origin;
    EXPECT_FALSE(bad.Has("access-control-allow-origin")) << origin;
  }

  HttpResult get = server_->Request("GET", "/api/v1/", "", {{"Origin", "http://localhost:53926"}});
  EXPECT_EQ(get.Header("access-control-allow-origin"), "http://localhost:53926");
  HttpResult plain = server_->Request("GET", "/api/v1/");
  EXPECT_FALSE(plain.Has("access-control-allow-origin"));
  // The origin changes only headers; the body is the same with and without it.
  EXPECT_EQ(get.body, plain.body);
}

TEST_F(CoreApi, TrailingSlashRedirectsAndNotFound) {
  HttpResult get = server_->Request("GET", "/api/v1/brand");
  EXPECT_EQ(get.status, 301);
  EXPECT_EQ(get.Header("location"), "/api/v1/brand/");
  // The opposite case: here the route has no closing slash and the redirect takes it away. A 307
  // makes the client repeat the same method and body, whereas after a 301 many clients turn a POST
  // into a GET.
  HttpResult post = server_->Request("POST", "/api/v1/auth/login/", "{}");
  EXPECT_EQ(post.status, 307);
  EXPECT_EQ(post.Header("location"), "/api/v1/auth/login");
  // A redirect runs no middleware: no cross-origin headers even from an allowed origin.
  HttpResult cors = server_->Request("GET", "/api/v1/brand", "", {{"Origin", "http://localhost:3001"}});
  EXPECT_EQ(cors.status, 301);
  EXPECT_FALSE(cors.Has("access-control-allow-origin"));

  // A decoded line break in a redirected path stays escaped in the Location header and its body.
  HttpResult split = server_->Request("PUT", "/api/v1/user/a%0D%0ASet-Cookie:%20x=1%3Cb%3E/5/", "{}");
  EXPECT_EQ(split.status, 307);
  // Were %0D%0A written out decoded, the Location line would end there and the rest would be read
  // as a Set-Cookie header of its own.
  EXPECT_FALSE(split.Has("set-cookie"));
  EXPECT_EQ(split.Header("location"), "/api/v1/user/a%0D%0ASet-Cookie:%20x=1%3Cb%3E/5");
  HttpResult tag = server_->Request("GET", "/api/v1/brand?x=%22%3E%3Cscript%3E");
  // The query decodes to "><script>, which would be live markup if the redirect's body repeated it
  // unescaped.
  EXPECT_EQ(tag.body.find("<script>"), std::string::npos);

  // Some of these paths do exist under another method, such as /api/v1/ for GET, so a wrong method
  // gives 404 and not 405. The first element spells out std::pair, which fixes the type that the
  // other braces convert to.
  for (auto [method, path] : {std::pair{"POST", "/api/v1/settings/"}, {"GET", "/api/v1/roles/general/1"},
                              {"GET", "/nothing"}, {"HEAD", "/api/v1/"}, {"PATCH", "/api/v1/brand/1"}}) {
    HttpResult r = server_->Request(method, path);
    EXPECT_EQ(r.status, 404) << method << " " << path;
    EXPECT_EQ(r.Header("content-type"), "text/plain") << method << " " << path;
    // An answer to HEAD carries no body. The method is a const char*, so it is wrapped in a string
    // to compare the text and not the addresses.
    if (std::string(method) != "HEAD") {
      EXPECT_EQ(r.body, "404 page not found") << path;
    }
  }
  // A 404 still passes the cross-origin middleware.
  HttpResult nf = server_->Request("GET", "/nothing", "", {{"Origin", "http://localhost:3001"}});
  EXPECT_EQ(nf.Header("access-control-allow-origin"), "http://localhost:3001");
}

TEST_F(CoreApi, TemplateFiles) {
  // The refusal given before routing is a JSON envelope, unlike the plain texts that the other
  // refused paths in this table get.
  const char* kMalformed =
      R"({"meta":{"code":400,"status":"Error","message":"malformed request","is_paginated":false},)"
      R"("pagination":null,"data":null})";
  struct Case {
    const char* path;
    int status;
    // Null where the content type is not checked, as in the rows that expect a refusal.
    const char* type;
    const char* body;
  } cases[] = {
      {"/api/v1/public/template/app.js", 200, "application/javascript", "console.log(1)"},
      {"/api/v1/public/template/APP.JS", 200, "text/plain", "console.log(2)"},
      {"/api/v1/public/template/page.php", 200, "text/php", "<?php echo 1; ?>"},
      {"/api/v1/public/template/style.css", 200, "text/css", "a{}"},
      {"/api/v1/public/template/docs/readme.txt", 200, "text/plain", "hello"},
      {"/api/v1/public/template/../../secret.css", 400, nullptr, "invalid URL path"},
      {"/api/v1/public/template/%2e%2e/%2e%2e/secret.css", 400, nullptr, "invalid URL path"},
      {"/api/v1/public/template/docs/%2e%2e/%2e%2e/%2e%2e/secret.css", 400, nullptr, "invalid URL path"},
      {"/api/v1/public/template/sa.json", 404, nullptr, "404 page not found"},
      {"/api/v1/public/template/missing.css", 404, nullptr, "404 page not found"},
      // A control byte in the decoded name opens nothing (a NUL would cut the name to style.css); a
      // NUL is refused before any route.
      {"/api/v1/public/template/style.css%00.html", 400, nullptr, kMalformed},
      {"/api/v1/public/template/style.css%00", 400, nullptr, kMalformed},
      {"/api/v1/public/template/docs%00/readme.txt", 400, nullptr, kMalformed},
      {"/api/v1/public/template/style%01.css", 404, nullptr, "404 page not found"},
      {"/api/v1/public/template/style.css%7f", 404, nullptr, "404 page not found"},
  };
  for (const auto& c : cases) {
    HttpResult r = server_->Request("GET", c.path);
    EXPECT_EQ(r.status, c.status) << c.path;
    if (c.type) {
      EXPECT_EQ(r.Header("content-type"), c.type) << c.path;
    }
    EXPECT_EQ(r.body, c.body) << c.path;
  }
  // The directory listing leaves the credentials file out.
  HttpResult listing = server_->Request("GET", "/api/v1/public/template/");
  EXPECT_EQ(listing.status, 200);
  // Shows that the body really is a listing; an empty body would pass the check for sa.json as
  // well.
  EXPECT_NE(listing.body.find("app.js"), std::string::npos);
  EXPECT_EQ(listing.body.find("sa.json"), std::string::npos);
  // A directory named without its closing slash is redirected, not listed.
  HttpResult dir = server_->Request("GET", "/api/v1/public/template/docs");
  EXPECT_EQ(dir.status, 301);
}

TEST_F(CoreApi, RequestLogLeavesOutTheQuery) {
  server_->Request("GET", "/api/v1/?token=very-secret-token");
  std::string log;
  // The log line can arrive after the answer, so the output is polled for up to 50 times 20 ms,
  // one second. The closing quote belongs to the pattern: a path logged with its query would not
  // match.
  for (int i = 0; i < 50 && log.find("\"/api/v1/\"") == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    log = server_->Stdout();
  }
  EXPECT_NE(log.find("\"/api/v1/\""), std::string::npos);
  EXPECT_EQ(log.find("very-secret-token"), std::string::npos);
}

// One kept-alive connection: an answer too large for the socket, read only after a pause, comes
// whole and the connection goes on; pipelined requests are answered in order; a request asking to
// close is answered and the connection then closed.
// With REFUSAL_LOG_DIR the server writes down each refusal that a route answered once, under the
// route's own path; successes, unknown paths and refusals before routing are not refusals of a route.
TEST_F(CoreApi, RefusalLogWritesEachRoutedRefusalOnce) {
  // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
  // pointer to a literal.
  char tmpl[] = "/tmp/kb-refusals-XXXXXX";
  ASSERT_NE(::mkdtemp(tmpl), nullptr);
  const std::string dir = tmpl;
  {
    // The inner block ends the server's life before the directory is read and removed below.
    ServerProcess server({"ROUTER_MODE=release", "REFUSAL_LOG_DIR=" + dir});
    std::vector<std::thread> callers;
    for (int i = 0; i < 6; ++i) {
      // Six threads send four requests each, without a token, to ids such as 0 to 3 and 50 to 53.
      // That makes 24 refusals with 24 different paths but one route, arriving at the same time.
      callers.emplace_back([&server, i] {
        for (int j = 0; j < 4; ++j) server.Request("GET", "/api/v1/toko/" + std::to_string(i * 10 + j));
      });
    }
    for (auto& caller : callers) caller.join();
    EXPECT_EQ(server.Request("GET", "/api/v1/").status, 200);
    EXPECT_EQ(server.Request("GET", "/api/v1/no/such/route").status, 404);
    EXPECT_EQ(server.Request("POST", "/api/v1/auth/login", "{", {{"Content-Type", "application/json"}}).status, 400);
    // This has no valid request line, so it is refused before any route is chosen and must leave
    // no entry.
    EXPECT_NE(server.Raw("NOT HTTP\r\n\r\n").find(" 400 "), std::string::npos);
  }
  const auto logged = kb::middlewares::ReadRefusalLogs(dir);
  std::filesystem::remove_all(dir);
  ASSERT_TRUE(logged.ok()) << logged.error;
  // The 24 refusals of the toko route count as one entry and the login refusal is the other. This
  // is an ASSERT because the lines below index both entries.
  ASSERT_EQ(logged.value->size(), 2u);
  EXPECT_EQ((*logged.value)[0].route, "GET /api/v1/toko/:id");
  EXPECT_EQ((*logged.value)[0].status, 401);
  EXPECT_EQ((*logged.value)[0].message, kb::auth::kNotAuthorized);
  EXPECT_EQ((*logged.value)[1].route, "POST /api/v1/auth/login");
  EXPECT_EQ((*logged.value)[1].status, 400);
  EXPECT_EQ((*logged.value)[1].message, "Invalid format");
}

TEST_F(CoreApi, AnswersOfAnySizeOnOneConnection) {
  namespace net = boost::asio;
  namespace bhttp = boost::beast::http;
  using tcp = net::ip::tcp;
  net::io_context ioc;
  tcp::socket socket(ioc);
  socket.open(tcp::v4());
  // Set before connecting, so that the small receive window holds from the start. The server then
  // cannot hand over the 6 MiB answer in one go.
  socket.set_option(net::socket_base::receive_buffer_size(4096));
  socket.connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), static_cast<unsigned short>(server_->port())));
  // Shared by all the reads: one read may already take in the start of the next pipelined answer,
  // and those bytes would be lost with a buffer per call.
  boost::beast::flat_buffer buffer;
  auto read_answer = [&] {
    bhttp::response_parser<bhttp::string_body> parser;
    parser.body_limit(64u << 20);
    bhttp::read(socket, buffer, parser);
    return parser.release();
  };
  // Ends after the Host line without the blank line that closes a head, so each use can add more
  // header lines or just the final line break.
  const std::string head = " HTTP/1.1\r\nHost: x\r\n";

  net::write(socket, net::buffer("GET /api/v1/public/template/big.txt" + head + "\r\n"));
  // While nothing is read the socket buffers fill up, and the server has to keep the rest of the
  // answer and resume later.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  auto big = read_answer();
  EXPECT_EQ(big.result_int(), 200u);
  // Compared inside EXPECT_TRUE so that a failure prints only the size, not two texts of 6 MiB.
  EXPECT_TRUE(big.body() == BigText()) << big.body().size() << " bytes";

  // Three requests in one write. The 404 in the middle shows that an error answer does not end the
  // connection; only the last request asks for that.
  net::write(socket, net::buffer("GET /api/v1/" + head + "\r\nGET /api/v1/nowhere" + head + "\r\nGET /api/v1/" + head +
                                 "Connection: close\r\n\r\n"));
  auto first = read_answer();
  auto second = read_answer();
  auto last = read_answer();
  EXPECT_EQ(first.result_int(), 200u);
  EXPECT_NE(first.body().find("Welcome to kiravbooks"), std::string::npos) << first.body();
  EXPECT_EQ(second.result_int(), 404u);
  EXPECT_EQ(second.body(), "404 page not found");
  EXPECT_EQ(last.result_int(), 200u);
  EXPECT_FALSE(last.keep_alive());
  char byte;
  boost::system::error_code ec;
  // Zero bytes with eof means the server closed its side in order and sent nothing after the last
  // answer.
  EXPECT_EQ(socket.read_some(net::buffer(&byte, 1), ec), 0u);
  EXPECT_EQ(ec, net::error::eof);
}

// An in-process engine with a handler that throws: the answer is 500 with an empty body and the
// server goes on serving.
void Throwing(kb::http::Context&) { throw std::runtime_error("boom"); }
void Fine(kb::http::Context& c) { c.Answer(200, "text/plain", "fine"); }

TEST(Recovery, CrashingHandlerAnswers500AndServingGoesOn) {
  // Static because the detached thread below goes on using the engine after this test has
  // returned.
  static kb::http::Engine engine;
  engine.SetDebug(false);
  // The order matters: CORSMiddleware runs inside Recovery and sets its headers before the handler
  // throws, which is why the 500 can still carry them.
  engine.Use(&kb::middlewares::RequestLogger);
  engine.Use(&kb::middlewares::Recovery);
  kb::middlewares::InitAllowedOrigins("");
  engine.Use(&kb::middlewares::CORSMiddleware);
  engine.Handle("GET", "/crash", "test.Throwing", {&Throwing});
  engine.Handle("GET", "/fine", "test.Fine", {&Fine});
  int port = kbtest::FreePort();
  // The thread is detached, as nothing here stops the server. The port is captured by value
  // because the thread outlives this function's locals.
  std::thread([port] { kb::http::ListenAndServe(std::to_string(port), engine, kb::http::ThreadCounts{}); }).detach();

  HttpResult r;
  // The new thread may not be listening yet, so a failed request is tried again for up to 100
  // times 20 ms. If none succeeds, r keeps its initial values and the checks below fail.
  for (int i = 0; i < 100; ++i) {
    try {
      r = kbtest::ServerProcess::RequestTo(port, "GET", "/crash", "", {{"Origin", "http://localhost:3001"}});
      break;
    } catch (...) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  EXPECT_EQ(r.status, 500);
  EXPECT_EQ(r.body, "");
  EXPECT_EQ(r.Header("access-control-allow-origin"), "http://localhost:3001");
  HttpResult after = kbtest::ServerProcess::RequestTo(port, "GET", "/fine");
  EXPECT_EQ(after.status, 200);
  EXPECT_EQ(after.body, "fine");
}

}  // namespace

// The server's threads by name ("kb-io", "kb-work", ...), from /proc.
std::map<std::string, int> ThreadNames(int pid) {
  std::map<std::string, int> names;
  // Linux keeps one directory per thread here, and the comm file in it holds the thread's name.
  for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    // A thread that ends between the listing and this read gives no line and is left out of the
    // count.
    if (std::getline(comm, name)) ++names[name];
  }
  return names;
}

// The I/O threads follow the CPUs the process may use (its affinity, inherited from the test's
// thread here), not the host's count; the settings name other counts, and a setting that is no
// count is warned about and left.
TEST(Threads, CountsFollowTheUsableCpusUnlessSet) {
  const int host = static_cast<int>(std::thread::hardware_concurrency());
  {
    ServerProcess server({"ROUTER_MODE=release", "IO_THREADS=3", "WORKER_THREADS=5"});
    auto names = ThreadNames(server.pid());
    // A name that was not found reads as 0 from the map, so a missing group of threads fails the
    // comparison.
    EXPECT_EQ(names["kb-io"], 3);
    EXPECT_EQ(names["kb-work"], 5);
  }
  {
    ServerProcess server({"ROUTER_MODE=release", "IO_THREADS=many"});
    auto names = ThreadNames(server.pid());
    EXPECT_EQ(names["kb-work"], kb::http::kWorkerThreads);
    EXPECT_NE(server.Stderr().find("warning: IO_THREADS is not a whole number"), std::string::npos) << server.Stderr();
  }
  // Started from a thread narrowed to at most four CPUs: one I/O thread per two of them, at least two.
  const int narrowed = std::min(4, host);
  std::map<std::string, int> names;
  // Affinity belongs to a thread and is passed on to the processes it starts. Narrowing a thread
  // of its own leaves the test runner's CPUs as they were.
  std::thread starter([&] {
    cpu_set_t some;
    CPU_ZERO(&some);
    // Takes the first CPUs this thread may really use, which need not begin at 0: with 4 to 9
    // allowed and narrowed at 4, it picks 4, 5, 6 and 7.
    for (int cpu = 0, set = 0; cpu < CPU_SETSIZE && set < narrowed; ++cpu) {
      cpu_set_t mine;
      if (sched_getaffinity(0, sizeof mine, &mine) == 0 && CPU_ISSET(cpu, &mine)) {
        CPU_SET(cpu, &some);
        ++set;
      }
    }
    // A failed ASSERT leaves only this lambda; names then stays empty and the last check fails
    // too.
    ASSERT_EQ(sched_setaffinity(0, sizeof some, &some), 0);
    ServerProcess server({"ROUTER_MODE=release"});
    names = ThreadNames(server.pid());
  });
  // The join must come before names is read, since the other thread fills it.
  starter.join();
  // With four CPUs 4 / 2 gives 2; with two the quotient is 1 and the lower bound raises it to 2. A
  // count taken from a host of 16 CPUs at the same rate would be 8.
  EXPECT_EQ(names["kb-io"], std::max(2, narrowed / 2));
}
