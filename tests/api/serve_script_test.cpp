// scripts/serve checks its ports before it installs, builds, starts or writes anything: a server's
// port that is taken (a second scripts/serve in the same checkout), a database port that another
// program holds (the one a development .env names, or --db-port), and a database port equal to the
// server's each stop it at once with a line saying so. The script runs from a copy in a folder of
// its own, so the checkout's .env and .local/ are never touched.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

namespace {

namespace fs = std::filesystem;

// A socket listening on a loopback port until it goes.
class HeldPort {
 public:
  HeldPort() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd_, 4) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
      throw std::runtime_error("cannot listen on a loopback port");
    }
    port_ = ntohs(addr.sin_port);
  }
  ~HeldPort() { ::close(fd_); }
  HeldPort(const HeldPort&) = delete;
  HeldPort& operator=(const HeldPort&) = delete;
  std::string port() const { return std::to_string(port_); }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// A port that nothing listens on (held for a moment, then let go).
std::string UnusedPort() { return HeldPort().port(); }

struct ServeRun {
  int status = -1;
  std::string output;  // standard output and error
};

// Runs a copy of scripts/serve (with its libraries) in a new folder holding the given .env.
ServeRun RunServeCopy(const std::string& env, const std::string& args) {
  std::string pattern = (fs::temp_directory_path() / "kb-serve.XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no temporary folder");
  const fs::path root = pattern;
  fs::create_directories(root / "scripts/lib");
  const fs::path source = KB_SOURCE_DIR;
  for (const char* file : {"scripts/serve", "scripts/lib/common.sh", "scripts/lib/databases.sh"}) {
    fs::copy_file(source / file, root / file);
  }
  if (!env.empty()) std::ofstream(root / ".env") << env;
  ServeRun run;
  FILE* pipe = ::popen(("bash '" + (root / "scripts/serve").string() + "' " + args + " 2>&1 </dev/null").c_str(), "r");
  if (pipe != nullptr) {
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;) run.output.append(buf, n);
    const int status = ::pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  fs::remove_all(root);
  return run;
}

// The .env that scripts/serve writes for its local PostgreSQL, with the ports given.
std::string LocalEnv(const std::string& server_port, const std::string& db_port) {
  return "MAIN_DB_DRIVER=postgres\nMAIN_DB_USER=postgres\nMAIN_DB_PASSWORD=\nMAIN_DB_HOST=127.0.0.1\nMAIN_DB_PORT=" +
         db_port + "\nMAIN_DB_NAME=kiravbooks\nMAIN_DB_IS_PORT=true\nMAIN_PORT=" + server_port + "\n";
}

TEST(ServeScript, StopsOnItsPortsBeforeAnythingElse) {
  HeldPort server, other;
  const std::string free_server = UnusedPort(), free_db = UnusedPort();
  struct Case {
    const char* name;
    std::string env, args;
    std::string refusal;  // a part of the line it stops with
  } cases[] = {
      {"server port taken", LocalEnv(server.port(), free_db), "",
       "port " + server.port() + " (MAIN_PORT) is in use"},
      {"database port of .env held by another program", LocalEnv(free_server, other.port()), "",
       "port " + other.port() + " is in use by another program"},
      {"--db-port held by another program", LocalEnv(free_server, free_db), "--db-port " + other.port(),
       "port " + other.port() + " is in use by another program"},
      {"--db-port of the server", LocalEnv(free_server, free_db), "--db-port=" + free_server,
       "cannot share port " + free_server},
      {"--db-port not a port", LocalEnv(free_server, free_db), "--db-port 70000", "--db-port takes a port number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ServeRun run = RunServeCopy(c.env, c.args);
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find(c.refusal), std::string::npos) << run.output;
    // Nothing ran before it: no package check, build, database, migrate or password.
    EXPECT_EQ(run.output.find("==>"), std::string::npos) << run.output;
  }
}

}  // namespace
